#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/json_value.hpp"

// Style choices of the property panel and the colour picker turned into one property change on the
// selected elements of the active board. Each setter first decides the change (plug-in kind, entity ids,
// property object) as a plain value, then hands it to `set_entities_property`; without a selection, or for
// a drawing selection of other than one element, the object is dropped.
namespace kavelo::app {

struct AppState;
struct UiThreadSlots;

// One change as the board's property path takes it.
struct PropertyChange {
  std::string kind;  // the element plug-in that applies it
  std::vector<std::uint64_t> ids;
  JsonValue properties;
  friend bool operator==(const PropertyChange&, const PropertyChange&) = default;
};

// The plans: what each setter would send for the state's selection, or none.
// "frame" as soon as one selected element is a frame or carries the type tag "frame", else "shape".
std::optional<PropertyChange> shape_property_change(const AppState& state, nlohmann::json properties);
std::optional<PropertyChange> text_property_change(const AppState& state, nlohmann::json properties);
std::optional<PropertyChange> layout_property_change(const AppState& state, nlohmann::json properties);
// Only for exactly one line, pen, highlighter or brush stroke, through its own plug-in.
std::optional<PropertyChange> drawing_property_change(const AppState& state, nlohmann::json properties);
std::optional<PropertyChange> task_card_property_change(const AppState& state, nlohmann::json properties);
std::optional<PropertyChange> mindmap_property_change(const AppState& state, nlohmann::json properties);
// The change a picked colour makes to the control whose popover is open (`open_menu`): "fill", "stroke",
// the three text targets, the four stroke targets and "tc-color"; none for any other target or none open.
std::optional<PropertyChange> style_change_for(const AppState& state, std::string_view colour);

// The setters: the plan above applied to the active board.
void set_shape_property(const AppState& state, UiThreadSlots& slots, nlohmann::json properties);
void set_text_property(const AppState& state, UiThreadSlots& slots, nlohmann::json properties);
void set_layout_property(const AppState& state, UiThreadSlots& slots, nlohmann::json properties);
void set_drawing_property(const AppState& state, UiThreadSlots& slots, nlohmann::json properties);
void set_task_card_property(const AppState& state, UiThreadSlots& slots, nlohmann::json properties);
void apply_props_to_selected_mindmap_nodes(const AppState& state, UiThreadSlots& slots, nlohmann::json properties);
void apply_style_change(const AppState& state, UiThreadSlots& slots, std::string_view colour);

// A text colour as the text plug-in takes it: null for "none" (no highlight, no fill), else
// {"color": [r, g, b, 1]} from the "#RRGGBB" text, an unreadable pair counting as 0.
nlohmann::json color_value_json(std::string_view colour);

}  // namespace kavelo::app
