#include "kavelo/app/board/element_style_actions.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace kavelo::app {

namespace {

using nlohmann::json;

// The change to every selected element through one plug-in; none without a selection.
std::optional<PropertyChange> whole_selection(const AppState& state, std::string kind, json properties) {
  const auto& selection = state.panel.selection;
  if (!selection) return std::nullopt;
  return PropertyChange{std::move(kind), selection_entity_ids(*selection), JsonValue(std::move(properties))};
}

// Whether the kind's rules claim the selection for their style kind: every element of the kind, or any
// element of it or tagged with it.
bool claims(const ElementKindRules& rules, std::span<const SelectionItem> selection) {
  if (rules.style_all_of_kind) {
    return !selection.empty() && std::all_of(selection.begin(), selection.end(), [&](const SelectionItem& item) {
      return item.entity_type == rules.kind;
    });
  }
  return selection_has_kind(selection, rules.kind) || selection_has_type_tag(selection, rules.kind);
}

// The kind whose plug-in applies the shape controls' changes to the selection: the first kind with a style
// kind of its own that claims it (frames keep their title bar, file cards their badge and outline apart),
// else the first kind with the shape controls.
std::string shape_style_kind(std::span<const SelectionItem> selection) {
  std::string fallback;
  for (const ElementKindRules& rules : builtin_element_rules()->kinds()) {
    if (rules.style_kind.empty()) {
      if (rules.shape_controls && fallback.empty()) fallback = rules.kind;
    } else if (claims(rules, selection)) {
      return rules.style_kind;
    }
  }
  return fallback;
}

// The first kind whose rules the test picks; empty for none.
std::string kind_where(bool (*picked)(const ElementKindRules& rules)) {
  for (const ElementKindRules& rules : builtin_element_rules()->kinds()) {
    if (picked(rules)) return rules.kind;
  }
  return {};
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
  return whole_selection(state, shape_style_kind(*selection), std::move(properties));
}

std::optional<PropertyChange> text_property_change(const AppState& state, json properties) {
  // The text kind: the one whose own elements take the text controls.
  static const std::string text_kind = kind_where([](const ElementKindRules& rules) {
    return std::ranges::find(rules.text_kinds, rules.kind) != rules.text_kinds.end();
  });
  return whole_selection(state, text_kind, std::move(properties));
}

std::optional<PropertyChange> layout_property_change(const AppState& state, json properties) {
  static const std::string layout_kind = kind_where([](const ElementKindRules& rules) { return rules.arranges_items; });
  return whole_selection(state, layout_kind, std::move(properties));
}

std::optional<PropertyChange> drawing_property_change(const AppState& state, json properties) {
  const auto& selection = state.panel.selection;
  if (!selection) return std::nullopt;
  const auto kinds = selected_drawing_kinds(*selection);
  if (!kinds) return std::nullopt;
  return whole_selection(state, kinds->element_kind, std::move(properties));
}

std::optional<PropertyChange> task_card_property_change(const AppState& state, json properties) {
  return whole_selection(state, std::string(quillmere::plugins::task_card::task_card_kind), std::move(properties));
}

std::optional<PropertyChange> mindmap_property_change(const AppState& state, json properties) {
  return whole_selection(state, std::string(quillmere::plugins::mindmap_node::node_kind), std::move(properties));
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
  // A connector's colour popup, or the style popup of a drawing tool (named by the tool, whose bar has swatches).
  const KindTool* drawing_tool = kind_tool(target);
  if (target == "line-color" || (drawing_tool && drawing_tool->layout.swatches.current)) {
    return drawing_property_change(state, json{{"color", text}});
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
