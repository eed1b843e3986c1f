/*
 * Places a new element where the pointer is pressed or at the centre of the view, then hands over
 * to the "select" tool. Nothing is spawned here: the response carries the spawn request and the
 * name of the next tool. A "spawn" setting only raises a flag, which the next update consumes,
 * taking the view centre from its own context.
 */
#include "quillmere/core/interaction/placement_tool.hpp"

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::core {

namespace {

constexpr std::string_view tool_after_placement = "select";

ToolResponse handed_to_select() {
  ToolResponse response = ToolResponse::handled();
  response.activate_tool = std::string(tool_after_placement);
  return response;
}

}  // namespace

ToolResponse PlacementTool::place_at(Vec2 center) const {
  ToolResponse response = handed_to_select();
  SpawnRequest spawn;
  spawn.components = placed_components(center);
  spawn.select = placement_.select;
  spawn.begin_editing = placement_.begin_editing;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

ToolResponse PlacementTool::handle_event(const ToolEvent& event, ToolCallContext& context) {
  if (const auto* down = std::get_if<tool_event::PointerDown>(&event)) {
    if (down->button != 0) return ToolResponse::ignored();
    // When can_place() refuses, the press is still consumed and no tool change is requested.
    if (!can_place()) return ToolResponse::handled();
    return place_at(context.input.world_position);
  }
  if (const auto* key = std::get_if<tool_event::KeyDown>(&event)) {
    // Either field naming Escape is enough to leave without placing; other keys are ignored.
    if (key->key != "Escape" && key->code != "Escape") return ToolResponse::ignored();
    return handed_to_select();
  }
  return ToolResponse::ignored();
}

ToolResponse PlacementTool::update(ToolCallContext& context) {
  if (!spawn_pending_) return ToolResponse::ignored();
  // Cleared before can_place() is asked, so a request that cannot be met now is dropped, not
  // retried by a later update.
  spawn_pending_ = false;
  if (!can_place()) return ToolResponse::ignored();
  return place_at(context.input.view_center);
}

void PlacementTool::activate(ToolCallContext& context) { context.interaction.set_cursor(CursorKind::Named::Crosshair); }

void PlacementTool::deactivate(ToolCallContext& context) { context.interaction.set_cursor(CursorKind::Named::Default); }

void PlacementTool::read_spawn_setting(const nlohmann::json& settings) {
  const nlohmann::json* spawn = json_member(settings, "spawn");
  // Only a boolean true counts; false or a missing member does not cancel a request that is
  // already pending.
  if (spawn != nullptr && spawn->is_boolean() && spawn->get<bool>()) spawn_pending_ = true;
}

void PlacementTool::read_uploaded_file(const nlohmann::json& settings, std::optional<std::string>& url,
                                       std::string& object_key) {
  if (const nlohmann::json* value = json_member(settings, "url"); value != nullptr && value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    // A blank address leaves url as it was, whereas the object key below is taken even when it is
    // empty.
    if (!utils::is_blank(text)) url = text;
  }
  if (const nlohmann::json* key = json_member(settings, "object_key"); key != nullptr && key->is_string()) {
    object_key = key->get<std::string>();
  }
}

}  // namespace quillmere::core
