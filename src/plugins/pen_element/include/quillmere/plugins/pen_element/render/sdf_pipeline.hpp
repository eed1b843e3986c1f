#pragma once

// The programs, pipelines and camera objects of the two distance-field stroke renderers.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"
#include "quillmere/renderer/runtime/camera.hpp"

namespace quillmere::renderer {
struct DrawContext;
}

namespace quillmere::plugins::pen_element {

enum class SdfShading : std::uint8_t { pen, highlighter };

// GLSL 3.30 texts. The vertex stage expands the piece's box into one quad from gl_VertexID (no vertex
// buffer); the fragment stage is a header (camera and `StrokeInfo` blocks), the data-texture accessors and
// the kind's body.
std::string sdf_vertex_glsl();
std::string sdf_fragment_glsl(SdfShading shading);
// The fragment stage of the highlighter's stencil-only pass, which writes no colour.
std::string sdf_stencil_clear_glsl();

// Builds the shader modules, the group-1 layout, the pipeline layout (camera group 0, stroke group 1) and
// the render pipeline(s) of a renderer. The data-texture variant is chosen when the device has no storage
// buffers. Compile and link failures come back as errors.
gpu::Result<std::shared_ptr<const SdfPipeline>> create_sdf_pipeline(gpu::Device& device, SdfShading shading,
                                                                     std::shared_ptr<gpu::BindGroupLayout> camera_layout,
                                                                     gpu::TextureFormat format,
                                                                     std::uint32_t sample_count);

// A renderer's own camera: layout, buffer and bind group. The buffer starts as an 800 × 600 view of the
// origin at zoom 1 and follows the frame's camera, since the board's shared camera group is made for
// another layout and cannot be bound with these pipelines.
struct SdfCamera {
  std::shared_ptr<gpu::BindGroupLayout> layout;
  std::shared_ptr<gpu::Buffer> buffer;
  std::shared_ptr<gpu::BindGroup> bind_group;
  std::optional<renderer::Camera> written;

  // `prefix`: "pen_element" or "highlighter_element".
  static gpu::Result<SdfCamera> create(gpu::Device& device, std::string_view prefix);
  // Writes the camera when it differs from the one last written.
  void follow(gpu::Queue& queue, const renderer::Camera& camera);
  // The draw context's shared group when it fits the layout, else the own one.
  const std::shared_ptr<gpu::BindGroup>& choose(const renderer::DrawContext& context) const;
};

}  // namespace quillmere::plugins::pen_element
