#include "kavelo/app/board/tool_settings.hpp"

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/selection_readers.hpp"

namespace kavelo::app {

namespace {

// The tools read fractions; the state keeps percent. Divided in 32 bits, as the tools compute, then widened.
double fraction_of(std::int32_t percent) { return static_cast<double>(static_cast<float>(percent) / 100.0f); }

}  // namespace

nlohmann::json tool_preset_settings(const AppState& state) {
  const ToolPresets& presets = state.tool_presets;
  const std::string& tool = state.board.current_tool;
  if (tool == "select") {
    return {{"selectionMode", presets.selection_model}, {"authorUserId", ""}, {"authorDisplayName", ""}};
  }
  if (tool == "pen") return {{"color", presets.pen_color}, {"thickness", presets.pen_thickness}, {"opacity", 1.0}};
  if (tool == "highlighter") {
    return {{"color", presets.highlighter_color},
            {"thickness", presets.highlighter_thickness},
            {"opacity", fraction_of(presets.highlighter_opacity)}};
  }
  if (tool == "freedraw") {
    return {{"color", presets.freedraw_color},
            {"size", presets.freedraw_size},
            {"thinning", fraction_of(presets.freedraw_thinning)},
            {"smoothing", fraction_of(presets.freedraw_smoothing)}};
  }
  if (tool == "shape") return {{"shapeType", presets.shape_type}};
  if (tool == "line") return {{"lineType", presets.line_type}, {"arrow", presets.line_arrow}};
  if (tool == "sticker") return {{"color", presets.sticker_color}, {"authorUserId", ""}, {"authorDisplayName", ""}};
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
    if (selection_is_layout(Selection(&item, 1))) ids.push_back(item.id);
  }
  if (!ids.empty()) set_entities_property(slots, "layout", ids, props);
}

}  // namespace kavelo::app
