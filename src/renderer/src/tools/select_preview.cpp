// The "preview" other users see of the select tool: the pointer, what the user is doing and where the
// dragged elements are now, at most every 33 ms and always on release.

#include "quillmere/renderer/tools/select_preview.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/tools/select_state.hpp"

namespace quillmere::renderer {

namespace {

using nlohmann::json;

// Tests run in order of precedence and the first match wins: a move, resize or rotate outranks a
// handle edit, which outranks an area selection. A marquee counts only once the pointer has passed
// the threshold, so a press that has barely moved still reports "cursor".
std::string_view preview_mode(const SelectState& state) {
  if (std::holds_alternative<drag_mode::Move>(state.drag_mode)) return "move";
  if (std::holds_alternative<drag_mode::Resize>(state.drag_mode)) return "resize";
  if (std::holds_alternative<drag_mode::Rotate>(state.drag_mode)) return "rotate";
  if (state.handle_edit) return "handle";
  if (state.moved_past_threshold && state.marquee != MarqueeKind::none) return "select";
  return "cursor";
}

json point_json(core::Vec2 point) { return json{{"x", core::f32_to_json(point.x)}, {"y", core::f32_to_json(point.y)}}; }

}  // namespace

// The keys "cursor" and "mode" are present in each payload; the others are added only when there
// is something to report, so an absent key means that part does not apply at this moment.
json collaboration_preview_payload(const core::ToolCallContext& context, const SelectState& state) {
  const core::WorldContext& world = context.world;
  const core::InteractionState& interaction = context.interaction;
  const std::string_view mode = preview_mode(state);
  json payload = json::object();
  payload["cursor"] = point_json(context.input.world_position);
  payload["mode"] = mode;

  if (!std::holds_alternative<drag_mode::None>(state.drag_mode)) {
    json transforms = json::array();
    for (const auto& [entity, transform] : interaction.transform_overrides) {
      // An element with a parent is left out even if it has an override, so the list carries
      // parentless elements only.
      if (world.world.has<core::Parent>(entity)) continue;
      json entry = json::object();
      entry["entity"] = world.wire_id(entity);
      entry["position"] = core::f32_pair_to_json(transform.position);
      entry["rotation"] = core::f32_to_json(transform.rotation);
      entry["scale"] = core::f32_pair_to_json(transform.scale);
      // The size is sent only for elements whose starting size was recorded, and it comes from the
      // bounding box in the world, not from the override. A box from x 10 to x 60 gives width 50.
      if (state.start_sizes.contains(entity)) {
        if (const auto bounds = world.get<core::BoundingBox>(entity)) {
          entry["width"] = core::f32_to_json(bounds->max.x - bounds->min.x);
          entry["height"] = core::f32_to_json(bounds->max.y - bounds->min.y);
        }
      }
      transforms.push_back(std::move(entry));
    }
    if (!transforms.empty()) payload["transforms"] = std::move(transforms);
    if (!state.drag_start_records.empty()) {
      json primary = json::array();
      for (const DragStartRecord& record : state.drag_start_records) primary.push_back(world.wire_id(record.entity));
      payload["primary"] = std::move(primary);
    }
  }

  // The edited element may be gone from the world while its preview state remains, so its presence
  // is checked before its wire id is asked for.
  if (const HandleEditPreview* handle = handle_edit_preview(interaction); handle != nullptr && world.world.contains(handle->entity)) {
    payload["handle_edit"] = json{{"entity", world.wire_id(handle->entity)},
                                  {"handle_id", handle->handle_id},
                                  {"position", core::f32_pair_to_json(handle->position)}};
  }

  // The angle is that of the first selected element alone, and the emptiness test must come first
  // because front() on an empty selection is undefined.
  if (mode == "rotate" && !interaction.selection.empty()) {
    if (const auto transform = core::world_transform(interaction, world, interaction.selection.front())) {
      payload["editor_rotation"] = core::f32_to_json(transform->rotation);
    }
  }
  return payload;
}

void push_collaboration_preview(const core::ToolCallContext& context, SelectState& state, core::ToolResponse& out,
                                double now_ms) {
  // A refused call leaves the time stamp alone, so the interval runs from the last preview sent,
  // not the last one tried. With 33 ms, after a preview at 100 a call at 120 is dropped and one at
  // 133 goes out.
  if (now_ms - state.last_preview_ms < preview_interval_ms) return;
  state.last_preview_ms = now_ms;
  out.events.push_back(core::UiEvent{"preview", collaboration_preview_payload(context, state)});
}

// Searches from the back so that the newest preview in the response gets the mark, then stops;
// earlier previews stay unmarked. A response without a preview is left as it is.
void mark_drag_end(core::ToolResponse& out) {
  for (auto event = out.events.rbegin(); event != out.events.rend(); ++event) {
    if (event->name != "preview") continue;
    if (event->payload && event->payload->is_object()) (*event->payload)["drag_end"] = true;
    return;
  }
}

}  // namespace quillmere::renderer
