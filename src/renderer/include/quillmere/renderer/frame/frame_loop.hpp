#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "quillmere/core/ecs/entity_set.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::gpu {
class TextureView;
}

namespace quillmere::renderer {

// Adds to the set, pass by pass, every entity whose Parent or whose Follower leader is in it, until a pass
// adds nothing or 16 passes have run: children and followers move with what they hang on.
void close_under_attachment(const core::WorldContext& world, core::EntitySet& entities);

// One frame of a board engine, on the engine's thread: decides what moves (and keeps the drag cache ready
// for it), runs the renderers' world updates that concern them and the late world systems, each timed,
// prepares the frame, draws it into the target (whole, or as the cached background with the moving
// entities on top) and empties the world's change tracker when the context had GPU state.
//
// The output is render_frame's, with the composition time (end of preparation to end of drawing, ms) in
// its statistics and the draw counter of the frame's last board pass.
FrameRenderOutput run_frame(RenderRuntime& runtime, core::WorldContext& world, const Camera& camera,
                            core::InteractionState& interaction, float scale_factor,
                            const std::shared_ptr<gpu::TextureView>& target, std::uint32_t target_width,
                            std::uint32_t target_height);

// Whether the host must keep frames coming: forced full frames are pending, a renderer asked for another
// prepare, or a renderer animates on every frame (one that gives a redraw delay is paced instead).
bool runtime_needs_redraw(const RenderRuntime& runtime);

// The least redraw delay of the renderers that animate at a pace of their own (ms after the frame that
// asked); none when no renderer does.
std::optional<double> runtime_redraw_delay_ms(const RenderRuntime& runtime);

// The engine host's frame entry: writes the camera's view resource into the world, then runs the frame on a
// target of at least 1 × 1 pixels.
FrameRenderOutput host_frame(RenderRuntime& runtime, core::WorldContext& world, const Camera& camera,
                             core::InteractionState& interaction, float scale_factor,
                             const std::shared_ptr<gpu::TextureView>& target, std::uint32_t target_width,
                             std::uint32_t target_height);

}  // namespace quillmere::renderer
