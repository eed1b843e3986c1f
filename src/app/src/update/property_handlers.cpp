/*
 * Turns messages from the property panel into edits of the selected elements, and keeps track of
 * which popover is open. An edit flows one way: the handler moves the value out of its message,
 * wraps it with `one_key` and hands it to one of three setters, for mind-map nodes, for shapes and
 * frames, or for connectors and strokes. The edit is finished when the handler returns, so these
 * handlers start no task; only opening a menu can. The open menu in the shared panel state is also
 * cleared by two of the mind-map picks.
 */
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/element_style_actions.hpp"
#include "update/handlers.hpp"
#include "update/task_card_menus.hpp"

// The property panel's popovers and its element rows: each edit names one property, becomes a one-key
// property object and goes to the setter of the selection's element kind, which applies it as one edit.
// Nothing is remembered here: the panel reads the values back from the selection.
namespace kavelo::app {

namespace {

using nlohmann::json;

// The doubled braces matter: nlohmann reads a list of pairs whose first item is a string as an
// object, so `one_key("fillOpacity", 0.5)` gives `{"fillOpacity": 0.5}`, while single braces would
// make an object of neither shape but the array `["fillOpacity", 0.5]`.
json one_key(const char* key, json value) { return json{{key, std::move(value)}}; }

}  // namespace

// One field holds the open menu, so at most one is open: with A open, toggling A leaves none and
// toggling B replaces A with B.
Task handle(HandlerContext& context, msg::ToggleMenu&& message) {
  PropertyPanelState& panel = context.state.panel;
  if (panel.open_menu == message.menu) {
    panel.open_menu.reset();
  } else {
    panel.open_menu = std::move(message.menu);
  }
  // Runs on both paths, so the link editor and the colour picker never stay up over a menu that
  // was just closed or swapped.
  panel.link_editor_open = false;
  context.state.colors.color_picker_open = false;
  if (!panel.open_menu) return Task::none();
  // Read from the panel because `message.menu` has been moved from; the return above guarantees
  // that there is a value here.
  return open_task_card_menu(context, *panel.open_menu);
}

// ---- Mind-map nodes ----

Task handle(HandlerContext& context, msg::MindMapShapePicked&& message) {
  apply_props_to_selected_mindmap_nodes(context.state, context.slots, one_key("shape", std::move(message.shape)));
  // A shape pick ends the popover's work, and the reset is unconditional: it closes whichever menu
  // is open.
  context.state.panel.open_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::MindMapBranchColorPicked&& message) {
  apply_props_to_selected_mindmap_nodes(context.state, context.slots, one_key("branchColor", std::move(message.color)));
  context.state.panel.open_menu.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::MindMapDirectionPicked&& message) {
  // Unlike a shape or branch colour pick, this leaves the open menu alone, so several choices can
  // follow one another.
  apply_props_to_selected_mindmap_nodes(context.state, context.slots, one_key("direction", std::move(message.direction)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::MindMapAutoSet&& message) {
  apply_props_to_selected_mindmap_nodes(context.state, context.slots, one_key("auto", message.value));
  return Task::none();
}

Task handle(HandlerContext& context, msg::MindMapConnectorStylePicked&& message) {
  apply_props_to_selected_mindmap_nodes(context.state, context.slots, one_key("connectorStyle", std::move(message.style)));
  return Task::none();
}

// ---- Shapes and frames ----

Task handle(HandlerContext& context, msg::ShapeFillColorPicked&& message) {
  set_shape_property(context.state, context.slots, one_key("fillColor", std::move(message.color)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::ShapeFillOpacitySet&& message) {
  // The number goes on exactly as the message carries it; its scale is a matter between the sender
  // and the setter.
  set_shape_property(context.state, context.slots, one_key("fillOpacity", message.value));
  return Task::none();
}

Task handle(HandlerContext& context, msg::ShapeStrokeColorPicked&& message) {
  set_shape_property(context.state, context.slots, one_key("strokeColor", std::move(message.color)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::ShapeStrokeWidthSet&& message) {
  set_shape_property(context.state, context.slots, one_key("strokeWidth", message.value));
  return Task::none();
}

Task handle(HandlerContext& context, msg::ShapeStrokeOpacitySet&& message) {
  set_shape_property(context.state, context.slots, one_key("strokeOpacity", message.value));
  return Task::none();
}

Task handle(HandlerContext& context, msg::ShapeStrokeStylePicked&& message) {
  set_shape_property(context.state, context.slots, one_key("strokeStyle", std::move(message.style)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::FrameTitleColorPicked&& message) {
  // Frame titles share the shapes' setter, so the `title` prefix in the key is what keeps this
  // colour apart from `fillColor`.
  set_shape_property(context.state, context.slots, one_key("titleColor", std::move(message.color)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::FrameTitleFillColorPicked&& message) {
  set_shape_property(context.state, context.slots, one_key("titleFillColor", std::move(message.color)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::FrameTitleFillOpacitySet&& message) {
  set_shape_property(context.state, context.slots, one_key("titleFillOpacity", message.value));
  return Task::none();
}

// ---- Connectors and strokes ----

Task handle(HandlerContext& context, msg::StrokeColorPicked&& message) {
  set_drawing_property(context.state, context.slots, one_key("color", std::move(message.color)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::StrokeThicknessSet&& message) {
  // Strokes use their own key names: width is `thickness` here but `strokeWidth` for shapes, so
  // keys can't be swapped between the two setters.
  set_drawing_property(context.state, context.slots, one_key("thickness", message.value));
  return Task::none();
}

Task handle(HandlerContext& context, msg::StrokeOpacitySet&& message) {
  set_drawing_property(context.state, context.slots, one_key("opacity", message.value));
  return Task::none();
}

Task handle(HandlerContext& context, msg::LinePatternPicked&& message) {
  set_drawing_property(context.state, context.slots, one_key("pattern", std::move(message.pattern)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::LineArrowPicked&& message) {
  set_drawing_property(context.state, context.slots, one_key("arrow", std::move(message.arrow)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::LineArrowStylePicked&& message) {
  // Sent apart from `arrow`, so changing the style doesn't resend which arrow was picked.
  set_drawing_property(context.state, context.slots, one_key("arrowStyle", std::move(message.style)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::LineTypePicked&& message) {
  set_drawing_property(context.state, context.slots, one_key("lineType", std::move(message.line_type)));
  return Task::none();
}

Task handle(HandlerContext& context, msg::LineJointPicked&& message) {
  set_drawing_property(context.state, context.slots, one_key("joint", std::move(message.joint)));
  return Task::none();
}

}  // namespace kavelo::app
