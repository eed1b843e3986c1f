#include "tool/task_card_tool.hpp"

#include <utility>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/interaction/cursor_kind.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::task_card {

namespace {

namespace te = core::tool_event;
using nlohmann::json;

constexpr std::string_view tool_after_placement = "select";

core::ToolResponse handed_to_select() {
  core::ToolResponse response = core::ToolResponse::handled();
  response.activate_tool = std::string(tool_after_placement);
  return response;
}

}  // namespace

TaskCardTool::TaskCardTool() : color_(task_card_default_color()) {}

std::string_view TaskCardTool::id() const { return scene::tools::task_card.id; }

std::string_view TaskCardTool::icon() const { return scene::tools::task_card.icon; }

std::optional<std::string_view> TaskCardTool::shortcut() const { return scene::tools::task_card.shortcut; }

std::vector<json> TaskCardTool::new_element_json(core::Vec2 center) const {
  json card{{"type", std::string(TaskCard::registry_key)},
            {"title", ""},
            {"color", color_},
            {"width", core::f32_to_json(new_card_width)},
            {"height", core::f32_to_json(new_card_height)},
            {"x", core::f32_to_json(center.x)},
            {"y", core::f32_to_json(center.y)},
            {"zIndex", new_card_z_index}};
  return {std::move(card)};
}

core::ToolResponse TaskCardTool::place_at(core::Vec2 center) const {
  core::ToolResponse response = handed_to_select();
  core::SpawnRequest spawn;
  spawn.components = new_element_json(center);
  spawn.select = true;
  spawn.begin_editing = true;
  response.spawn_requests.push_back(std::move(spawn));
  return response;
}

core::ToolResponse TaskCardTool::handle_event(const core::ToolEvent& event, core::ToolCallContext& context) {
  if (const auto* down = std::get_if<te::PointerDown>(&event)) {
    if (down->button != 0) return core::ToolResponse::ignored();
    return place_at(context.input.world_position);
  }
  if (const auto* key = std::get_if<te::KeyDown>(&event)) {
    if (key->key != "Escape" && key->code != "Escape") return core::ToolResponse::ignored();
    return handed_to_select();
  }
  return core::ToolResponse::ignored();
}

core::ToolResponse TaskCardTool::update(core::ToolCallContext& context) {
  if (!spawn_pending_) return core::ToolResponse::ignored();
  spawn_pending_ = false;
  return place_at(context.input.view_center);
}

void TaskCardTool::activate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Crosshair);
}

void TaskCardTool::deactivate(core::ToolCallContext& context) {
  context.interaction.set_cursor(core::CursorKind::Named::Default);
}

void TaskCardTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const json* color = core::json_member(settings, "color"); color != nullptr && color->is_string()) {
    const std::string& text = color->get_ref<const std::string&>();
    if (!utils::is_blank(text)) color_ = text;
  }
  if (const json* spawn = core::json_member(settings, "spawn"); spawn != nullptr && spawn->is_boolean() && spawn->get<bool>()) {
    spawn_pending_ = true;
  }
}

}  // namespace quillmere::plugins::task_card
