/*
 * Builds the JSON of a new task card from fixed sizes and the one colour the tool remembers, which
 * configure may replace between placements.
 */
#include "tool/task_card_tool.hpp"

#include <utility>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/scene/plugin_identifiers.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::task_card {

using nlohmann::json;

TaskCardTool::TaskCardTool() : PlacementTool({.select = true, .begin_editing = true}), color_(task_card_default_color()) {}

std::string_view TaskCardTool::id() const { return scene::tools::task_card.id; }

std::string_view TaskCardTool::icon() const { return scene::tools::task_card.icon; }

std::optional<std::string_view> TaskCardTool::shortcut() const { return scene::tools::task_card.shortcut; }

std::vector<json> TaskCardTool::new_element_json(core::Vec2 center) const {
  // The point goes in as x and y unchanged, with no half size taken off: a click at (500, 300)
  // gives x 500 and y 300 for the 340 by 168 card.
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

void TaskCardTool::configure(const json& settings) {
  if (!settings.is_object()) return;
  if (const json* color = core::json_member(settings, "color"); color != nullptr && color->is_string()) {
    const std::string& text = color->get_ref<const std::string&>();
    // A blank colour leaves the earlier one in force, so later cards still get a usable value.
    if (!utils::is_blank(text)) color_ = text;
  }
  // Runs whether or not a colour was taken, so settings holding only a spawn entry still work.
  read_spawn_setting(settings);
}

}  // namespace quillmere::plugins::task_card
