/*
 * Builds the settings of the current tool from the saved presets and sends them to the board, and
 * changes properties of selected layouts. Both kinds of change reach the board through the board
 * operations.
 */
#include "kavelo/app/board/tool_settings.hpp"

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/selection_readers.hpp"

namespace kavelo::app {

nlohmann::json tool_preset_settings(const AppState& state) {
  const ToolPresets& presets = state.tool_presets;
  const std::string& tool = state.board.current_tool;
  if (tool == "select") {
    return {{"selectionMode", presets.selection_model}, {"authorUserId", ""}, {"authorDisplayName", ""}};
  }
  const KindTool* kind_tool = app::kind_tool(tool);
  // A tool that is unknown or has no settings function gets an empty object.
  if (kind_tool && kind_tool->settings) return kind_tool->settings(presets);
  return nlohmann::json::object();
}

void apply_tool_preset(const AppState& state, UiThreadSlots& slots) {
  const nlohmann::json settings = tool_preset_settings(state);
  block_on_board_task(slots, state.board.current_tool, settings);
}

void set_selected_layout_property(const AppState& state, UiThreadSlots& slots, const nlohmann::json& props) {
  if (!state.panel.selection) return;
  std::vector<std::uint64_t> ids;
  for (const SelectionItem& item : *state.panel.selection) {
    // selection_is_layout accepts only a selection of one, so each item is wrapped alone; layouts
    // in a mixed selection are still found.
    if (selection_is_layout(Selection(&item, 1))) ids.push_back(item.id);
  }
  if (ids.empty()) return;
  // The layout kind's plug-in applies the change: the kind whose rules arrange items.
  for (const ElementKindRules& rules : builtin_element_rules()->kinds()) {
    // Returns at the first such kind, which receives all the ids.
    if (rules.arranges_items) return set_entities_property(slots, rules.kind, ids, props);
  }
}

}  // namespace kavelo::app
