#include "kavelo/app/board/element_style_actions.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/app_state.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

// The change to every selected element through one plug-in; none without a selection.
std::optional<PropertyChange> whole_selection(const AppState& state, std::string kind, json properties) {
  const auto& selection = state.panel.selection;
  if (!selection) return std::nullopt;
  return PropertyChange{std::move(kind), selection_entity_ids(*selection), JsonValue(std::move(properties))};
}

void apply_change(UiThreadSlots& slots, const std::optional<PropertyChange>& change) {
  if (!change) return;
  set_entities_property(slots, change->kind, change->ids, change->properties.get());
}

json text_format(const char* format, std::string_view colour) {
  return json{{"format", format}, {"value", color_value_json(colour)}};
}

}  // namespace

json color_value_json(std::string_view colour) {
  if (colour == "none") return nullptr;
  const quillmere::utils::Color channels = parse_hex_color(colour);
  return json{{"color", json::array({channels.r, channels.g, channels.b, channels.a})}};
}

std::optional<PropertyChange> shape_property_change(const AppState& state, json properties) {
  const auto& selection = state.panel.selection;
  if (!selection) return std::nullopt;
  const bool frame = selection_has_kind(*selection, "frame") || selection_has_type_tag(*selection, "frame");
  // File cards recolour through their own plug-in, which keeps their badge and outline apart.
  const bool files = !selection->empty() && std::all_of(selection->begin(), selection->end(), [](const SelectionItem& item) {
    return item.entity_type == "file";
  });
  return whole_selection(state, frame ? "frame" : files ? "file" : "shape", std::move(properties));
}

std::optional<PropertyChange> text_property_change(const AppState& state, json properties) {
  return whole_selection(state, "text", std::move(properties));
}

std::optional<PropertyChange> layout_property_change(const AppState& state, json properties) {
  return whole_selection(state, "layout", std::move(properties));
}

std::optional<PropertyChange> drawing_property_change(const AppState& state, json properties) {
  const auto& selection = state.panel.selection;
  if (!selection) return std::nullopt;
  const auto kinds = selected_drawing_kinds(*selection);
  if (!kinds) return std::nullopt;
  return whole_selection(state, kinds->element_kind, std::move(properties));
}

std::optional<PropertyChange> task_card_property_change(const AppState& state, json properties) {
  return whole_selection(state, "task-card", std::move(properties));
}

std::optional<PropertyChange> mindmap_property_change(const AppState& state, json properties) {
  return whole_selection(state, "mindmap-node", std::move(properties));
}

std::optional<PropertyChange> style_change_for(const AppState& state, std::string_view colour) {
  const auto& target_text = state.panel.open_menu;
  if (!target_text) return std::nullopt;
  const std::string_view target = *target_text;
  const std::string text(colour);
  if (target == "fill") return shape_property_change(state, json{{"fillColor", text}});
  if (target == "stroke") return shape_property_change(state, json{{"strokeColor", text}});
  if (target == "text-color") return text_property_change(state, text_format("textColor", colour));
  if (target == "text-bg") return text_property_change(state, text_format("bgColor", colour));
  if (target == "text-fill") return text_property_change(state, text_format("fillColor", colour));
  for (const std::string_view stroke : std::array<std::string_view, 4>{"line-color", "pen", "highlighter", "freedraw"}) {
    if (target == stroke) return drawing_property_change(state, json{{"color", text}});
  }
  if (target == "tc-color") return task_card_property_change(state, json{{"color", text}});
  return std::nullopt;
}

void set_shape_property(const AppState& state, UiThreadSlots& slots, json properties) {
  apply_change(slots, shape_property_change(state, std::move(properties)));
}

void set_text_property(const AppState& state, UiThreadSlots& slots, json properties) {
  apply_change(slots, text_property_change(state, std::move(properties)));
}

void set_layout_property(const AppState& state, UiThreadSlots& slots, json properties) {
  apply_change(slots, layout_property_change(state, std::move(properties)));
}

void set_drawing_property(const AppState& state, UiThreadSlots& slots, json properties) {
  apply_change(slots, drawing_property_change(state, std::move(properties)));
}

void set_task_card_property(const AppState& state, UiThreadSlots& slots, json properties) {
  apply_change(slots, task_card_property_change(state, std::move(properties)));
}

void apply_props_to_selected_mindmap_nodes(const AppState& state, UiThreadSlots& slots, json properties) {
  apply_change(slots, mindmap_property_change(state, std::move(properties)));
}

void apply_style_change(const AppState& state, UiThreadSlots& slots, std::string_view colour) {
  apply_change(slots, style_change_for(state, colour));
}

}  // namespace kavelo::app
