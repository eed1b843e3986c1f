#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"

// Shapes (and everything shaped like one, frames included) in the property toolbar: stroke and fill.
namespace kavelo::app {

namespace {

void shape_paint_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  if (!selection_is_shape_like(items)) return;
  out.popup_icon(icons::kStrokeIcon, "stroke");
  out.popup_icon(icons::kFillIcon, "fill");
}

}  // namespace

ElementKindRules shape_rules() {
  ElementKindRules rules = toolbar_section_rules("shape", ToolbarStage::AfterText, shape_paint_section);
  rules.shape_controls = true;
  rules.tools.push_back({"shape", {}, ToolOptions::Shape, {}, [](const ToolPresets& presets) {
                           return nlohmann::json{{"shapeType", presets.shape_type}};
                         }});
  rules.palette = PaletteEntry{.tool = "shape",
                               .tooltip = texts::tools::kShapes,
                               .icon = tool_icons::kShape,
                               .flyout = ToolFlyout::Opens,
                               .order = 30};
  return rules;
}

}  // namespace kavelo::app
