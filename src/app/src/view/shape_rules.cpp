/*
 * Registers the shape kind with its toolbar section, tool and palette entry, and reads the shape
 * properties of a selection. shape_rules only hands over callbacks: shape_paint_section decides
 * for itself whether the selection qualifies, and the tool's lambda builds settings from the
 * presets it is given.
 */
#include <algorithm>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "quillmere/core/json/json_fields.hpp"

// Shapes (and everything shaped like one, frames included) in the property toolbar: stroke and fill.
namespace kavelo::app {

namespace {

void shape_paint_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  // Returning before anything is added leaves the toolbar without this section for other
  // selections.
  if (!selection_is_shape_like(items)) return;
  out.popup_icon(icons::kStrokeIcon, "stroke");
  out.popup_icon(icons::kFillIcon, "fill");
}

}  // namespace

// The stroke and fill controls read the shape section of the properties (frames give one too).
ShapeProps read_shape_props(Selection items) {
  namespace json_fields = quillmere::core::json_fields;
  const nlohmann::json& props = first_props(items, "shape");
  // Starts from the struct's defaults, and each read passes the field's current value as its
  // fallback, so a property that is missing keeps its default.
  ShapeProps out;
  out.fill_color = json_fields::string_or(props, "fillColor", out.fill_color);
  out.fill_opacity = whole_number_or(props, "fillOpacity", out.fill_opacity);
  out.stroke_color = json_fields::string_or(props, "strokeColor", out.stroke_color);
  out.stroke_opacity = whole_number_or(props, "strokeOpacity", out.stroke_opacity);
  // The clamp covers the fallback as well as the stored number: 0 becomes 1, 50 becomes 20, and 7
  // stays 7.
  out.stroke_width = std::clamp(whole_number_or(props, "strokeWidth", out.stroke_width), 1, 20);
  out.stroke_style = json_fields::string_or(props, "strokeStyle", out.stroke_style);
  out.title_color = json_fields::string_or(props, "titleColor", out.title_color);
  out.title_fill_color = json_fields::string_or(props, "titleFillColor", out.title_fill_color);
  out.title_fill_opacity = whole_number_or(props, "titleFillOpacity", out.title_fill_opacity);
  return out;
}

ElementKindRules shape_rules() {
  ElementKindRules rules = toolbar_section_rules("shape", ToolbarStage::AfterText, shape_paint_section);
  rules.shape_controls = true;
  // The lambda captures nothing and takes the shape type from the presets at the time of the call,
  // so a later choice of shape needs no new registration.
  rules.tools.push_back({"shape", {}, ToolOptions::Shape, {}, [](const ToolPresets& presets) {
                           return nlohmann::json{{"shapeType", presets.shape_type}};
                         }});
  // The palette sorts by order, so 30 puts shapes after text at 10 and before tables at 60.
  rules.palette = PaletteEntry{.tool = "shape",
                               .tooltip = texts::tools::kShapes,
                               .icon = tool_icons::kShape,
                               .flyout = ToolFlyout::Opens,
                               .order = 30};
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kShape), std::string(tool_icons::kShape)}};
  return rules;
}

}  // namespace kavelo::app
