#include <string_view>
#include <type_traits>
#include <utility>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/tool_settings.hpp"
#include "kavelo/app/update/icon_catalogue.hpp"
#include "kavelo/app/view/tool_options_rules.hpp"
#include "kavelo/app/view/tool_palette_rules.hpp"
#include "update/handlers.hpp"

// The tool palette, its flyouts and the per-tool settings. Every tool keeps its own settings in the state,
// so switching tools and back restores them; whenever the tool or one of its settings changes, the current
// tool is activated again on the active board with its settings (nothing happens there without a board).
namespace kavelo::app {

namespace {

// A setting changed: the current tool is activated again with its settings, so a setting of another tool
// is only kept until that tool is next chosen.
Task store_and_apply(HandlerContext& context) {
  apply_tool_preset(context.state, context.slots);
  return Task::none();
}

// One setting of the presets takes the message's value, and the current tool is activated again.
template <typename Value>
Task set_preset(HandlerContext& context, Value ToolPresets::*setting, std::type_identity_t<Value> value) {
  context.state.tool_presets.*setting = std::move(value);
  return store_and_apply(context);
}

}  // namespace

Task handle(HandlerContext& context, msg::ToolSelected&& message) {
  BoardScreenState& board = context.state.board;
  const std::string& id = message.tool;
  // What the palette entry of that id does; an id of no entry (a shortcut's tool) only becomes current.
  const PaletteEntry* entry = palette_entry(id, kind_rules(context.slots));
  const ToolFlyout flyout = entry ? entry->flyout : ToolFlyout::None;
  const bool opening_icons = entry && entry->icon_picker && board.open_tool_menu != id;
  if (flyout != ToolFlyout::None) {
    if (board.open_tool_menu == id) {
      board.open_tool_menu.reset();
    } else {
      board.open_tool_menu = id;
    }
  } else {
    board.open_tool_menu.reset();
  }
  board.current_tool = id;
  if (flyout != ToolFlyout::Only) apply_tool_preset(context.state, context.slots);
  // Opening the icon flyout loads the chosen set's catalogue, once.
  if (opening_icons) return ensure_icon_catalogue(context.state, board.icon_set_emoji);
  return Task::none();
}

// The drawing flyout stays open while one of its tools is chosen.
Task handle(HandlerContext& context, msg::DrawingToolSelected&& message) {
  context.state.board.current_tool = std::move(message.tool);
  apply_tool_preset(context.state, context.slots);
  context.state.board.open_tool_menu = "draw";
  return Task::none();
}

Task handle(HandlerContext& context, msg::PointerToolSelected&&) {
  BoardScreenState& board = context.state.board;
  board.open_tool_menu.reset();
  board.reaction_target.reset();
  board.current_tool = "select";
  apply_tool_preset(context.state, context.slots);
  return Task::none();
}

// A swatch colours the tool it belongs to: the current tool when its bar has swatches, else the pen.
Task handle(HandlerContext& context, msg::ToolColorPicked&& message) {
  ToolPresets& presets = context.state.tool_presets;
  const KindTool* tool = kind_tool(context.state.board.current_tool, kind_rules(context.slots));
  if (tool && tool->layout.swatches.pick) {
    tool->layout.swatches.pick(presets, std::move(message.color));
  } else {
    presets.pen_color = std::move(message.color);
  }
  return store_and_apply(context);
}

Task handle(HandlerContext& context, msg::PenThicknessSet&& message) {
  return set_preset(context, &ToolPresets::pen_thickness, message.value);
}

Task handle(HandlerContext& context, msg::HighlighterThicknessSet&& message) {
  return set_preset(context, &ToolPresets::highlighter_thickness, message.value);
}

Task handle(HandlerContext& context, msg::HighlighterOpacitySet&& message) {
  return set_preset(context, &ToolPresets::highlighter_opacity, message.value);
}

Task handle(HandlerContext& context, msg::FreedrawSizeSet&& message) {
  return set_preset(context, &ToolPresets::freedraw_size, message.value);
}

Task handle(HandlerContext& context, msg::FreedrawThinningSet&& message) {
  return set_preset(context, &ToolPresets::freedraw_thinning, message.value);
}

Task handle(HandlerContext& context, msg::FreedrawSmoothingSet&& message) {
  return set_preset(context, &ToolPresets::freedraw_smoothing, message.value);
}

// A pick closes the shapes' flyout: the next press on the board, also where the flyout lay, draws the shape.
Task handle(HandlerContext& context, msg::ShapeTypePicked&& message) {
  std::optional<std::string>& open = context.state.board.open_tool_menu;
  if (open && tool_options_of(*open, kind_rules(context.slots)) == ToolOptions::Shape) open.reset();
  return set_preset(context, &ToolPresets::shape_type, std::move(message.shape_type));
}

Task handle(HandlerContext& context, msg::LineToolTypePicked&& message) {
  context.state.tool_presets.line_type = std::move(message.line_type);
  context.state.tool_presets.line_arrow = message.arrow;
  return store_and_apply(context);
}

Task handle(HandlerContext& context, msg::SelectionModelPicked&& message) {
  return set_preset(context, &ToolPresets::selection_model, std::move(message.model));
}

// The sticky-note settings go to their own tool, the plain or the stacking one, not through the presets.
Task handle(HandlerContext& context, msg::StickerColorPicked&& message) {
  context.state.tool_presets.sticker_color = std::move(message.color);
  activate_sticker_tool(context.state, context.slots);
  return Task::none();
}

Task handle(HandlerContext& context, msg::StickerStackToggled&&) {
  context.state.tool_presets.sticker_stack_mode = !context.state.tool_presets.sticker_stack_mode;
  activate_sticker_tool(context.state, context.slots);
  return Task::none();
}

}  // namespace kavelo::app
