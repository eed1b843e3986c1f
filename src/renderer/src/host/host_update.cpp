/*
 * Runs one frame of the host: time and view first, then the active tool, the world systems,
 * drawing, and last the commits and events that go out. The frame's view and time reach the tool
 * and the systems as world resources, while the interaction state is borrowed for one scope around
 * systems and drawing. Remote previews are applied before that scope and undone after it, so they
 * are drawn but not committed. Z order is brought up to date between the systems and the draw.
 * World output is queued just before the event flush.
 */
#include <algorithm>
#include <utility>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/components/z_layer.hpp"
#include "quillmere/core/ecs/world_system.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/frame/frame_loop.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::renderer {

FrameRenderOutput Host::update(const std::shared_ptr<gpu::TextureView>& target, std::uint32_t target_width,
                               std::uint32_t target_height) {
  const double now = static_cast<double>(clock->now_unix_ms());
  // A clock that steps backwards gives 0 instead of a negative step; going from 1000 to 1016 ms
  // gives 0.016 seconds.
  const double elapsed_ms = std::max(now - last_frame_ms, 0.0);
  last_frame_ms = now;
  const float seconds = static_cast<float>(elapsed_ms / 1000.0);

  step_view_animation(seconds);
  release_toolbar_after_stillness(now);
  publish_frame_resources(seconds);
  maintain_groups();
  run_active_tool();
  apply_remote_previews(now);

  FrameRenderOutput output;
  {
    // Systems and renderers get the state as an argument and must not borrow it again.
    auto state = interaction.borrow_mut();
    // Remembers the length so that the tail added below can be cut off again: with 2 items now and
    // 5 after the draw, the last 3 go. This relies on systems and run_frame appending at the end.
    const std::size_t previews_before = state->preview_items.size();
    for (auto& system : world_systems) system->run(world, &*state);
    maintain_z_orders();
    // A target size of 0 is raised to 1, so run_frame is not handed an empty extent.
    output = run_frame(runtime, world, view_.camera(), *state, scale_factor, target, std::max(target_width, 1u),
                       std::max(target_height, 1u));
    // What systems and the frame previewed lives for this frame only.
    if (state->preview_items.size() > previews_before) state->preview_items.resize(previews_before);
  }

  // Before anything is committed, so that no collaborator's preview reaches a commit.
  undo_remote_previews();
  report_interactive_changes();
  commit_coalesced_edits(false);
  send_held_back_cursors(now);
  queue_pending_world_output();
  flush_events();
  return output;
}

void Host::step_view_animation(float seconds) {
  // Without a change in the view, the input keeps the centre, size and zoom it already has.
  if (!view_.step(seconds)) return;
  const Camera& camera = view_.camera();
  input.view_center = {camera.x, camera.y};
  input.viewport_size = {camera.width, camera.height};
  input.zoom = camera.zoom;
}

namespace {

// Overwrites the resource in place once it exists: a frame on an idle board allocates nothing for it.
template <typename T>
void publish(core::WorldContext& world, T value) {
  if (T* existing = world.resource_mut<T>()) {
    *existing = std::move(value);
  } else {
    world.insert_resource(std::move(value));
  }
}

}  // namespace

// Has to follow step_view_animation, or the tool and the systems would work with the previous
// frame's camera.
void Host::publish_frame_resources(float seconds) {
  publish(world, core::ViewZoom{camera().zoom});
  publish(world, ViewResource::from_camera(camera()));
  publish(world, core::FrameDelta::from_seconds(seconds));
}

void Host::run_active_tool() {
  if (read_only || view_.panning()) return;
  core::ToolResponse response;
  // With no active tool, the default-built response is still applied below. The borrow ends with
  // this block, so apply_tool_response runs while the state is free to be borrowed again.
  if (core::Tool* tool = tools.tool(tools.active())) {
    auto state = interaction.borrow_mut();
    auto context = tool_context(*state);
    response = tool->update(context);
  }
  apply_tool_response(std::move(response));
}

// Runs after the systems so that their changes count in the frame being drawn. Spawns, despawns
// and changes to structure, bounds or z index take the full update; a frame in which only layer
// components changed gets the cheaper layer sync.
void Host::maintain_z_orders() {
  const core::ChangeTracker& changes = world.changes;
  if (changes.is_clean()) return;
  const bool bounds_moved = !changes.changed_entities_of<core::BoundingBox, core::Transform>().empty();
  const bool stacking_changed = !changes.changed_entities_of<core::ZIndex>().empty();
  if (changes.structure_changed || !changes.spawned.empty() || !changes.despawned.empty() || bounds_moved ||
      stacking_changed) {
    core::update_z_orders(z_order_index, runtime.z_order_layers, world, core::transformed_aabb);
    return;
  }
  if (!changes.changed_entities_of<core::BackLayer, core::OverlayLayer>().empty()) core::sync_changed_z_layers(world);
}

void Host::queue_pending_world_output() {
  if (auto* pending = world.resource_mut<core::PendingCommitActions>(); pending && !pending->actions.empty()) {
    // The exchange empties the pending list, so the same actions are not sent again next frame.
    // Parentheses matter here, since braces can make nlohmann::json wrap the value in another
    // array.
    nlohmann::json actions(std::exchange(pending->actions, {}));
    queue_event(core::UiEvent{"world_commit", nlohmann::json{{"actions", std::move(actions)}}});
  }
  if (auto* pending = world.resource_mut<core::PendingUiEvents>(); pending && !pending->events.empty()) {
    // Takes the list out of the resource before the loop, so that names and payloads can be moved
    // and nothing is left for the next frame.
    auto events = std::exchange(pending->events, {});
    for (auto& [name, payload] : events) queue_event(core::UiEvent{std::move(name), std::move(payload)});
  }
}

}  // namespace quillmere::renderer
