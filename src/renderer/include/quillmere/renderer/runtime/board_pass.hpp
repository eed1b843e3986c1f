#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <vector>

#include "quillmere/gpu/device.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/draw_item.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"

namespace quillmere::core {
struct InteractionState;
}

namespace quillmere::renderer {

struct RenderRuntime;

// One offscreen frame: its encoder, the target and the frame's own depth-stencil texture.
struct TextureFrame {
  std::unique_ptr<gpu::CommandEncoder> encoder;
  std::shared_ptr<gpu::TextureView> target;
  DepthTarget depth;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t draw_count = 0;
  std::shared_ptr<gpu::TextureView> resolve_target;  // always absent for frames made here
};

// The depth-stencil state of element pipelines in the board pass: they fit its attachment without
// testing or writing depth or stencil.
gpu::DepthStencilState board_pass_depth_stencil();

// The text of the error a context without GPU state gives.
inline constexpr std::string_view no_gpu_state_error = "render context has no GPU state";

// Opens a frame on the target and records "texture_clear_pass", which clears it to the context's clear
// colour (depth 1, stencil 0). Without GPU state nothing is created.
std::expected<TextureFrame, std::string> texture_frame_encoder(RenderContext& context,
                                                               std::shared_ptr<gpu::TextureView> target,
                                                               std::uint32_t width, std::uint32_t height);

// Records one pass "merged_board_pass" that hands each group to its renderer's `draw` (skipping unknown and
// unsupported renderers, resetting the scissor before each), then, when asked, every renderer's previews.
// Returns the frame's draw counter.
std::uint32_t merged_board_pass(RenderRuntime& runtime, RenderContext& context, TextureFrame& frame,
                                const std::vector<DrawGroup>& groups, const Camera& camera,
                                core::InteractionState* interaction, float scale_factor, bool draw_previews);

// Finishes the encoder and submits it when there is a queue; the frame's resources are released either way.
// A recording error is returned (nothing is submitted then).
gpu::Result<void> finish_texture_frame(gpu::Queue* queue, TextureFrame frame);

// Releases the frame without submitting anything.
void drop_texture_frame(TextureFrame frame);

}  // namespace quillmere::renderer
