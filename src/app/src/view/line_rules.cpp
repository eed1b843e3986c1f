/*
 * Supplies the rules for lines: their toolbar section, tool, palette entry, list entry and popups.
 * The names "line-arrow", "line-style" and "line-color" tie the parts together, so a name changed
 * in the toolbar section must change in the rules as well.
 */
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

// Lines in the property toolbar: the arrow ends, the style popup and the colour.
namespace kavelo::app {

namespace {

void line_stroke_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  const std::optional<DrawingKinds> kinds = selected_drawing_kinds(items);
  // Tests the optional before reading it; a selection with no drawing kinds, or with another tool
  // kind, gets none of these controls.
  if (!kinds || kinds->tool_kind != "line") return;
  const StrokeProps props = read_stroke_props(items, "line");
  // Read before the control is built, so the button carries the popup's present state along with
  // the message that toggles it.
  const bool open = out.is_open("line-arrow");
  out.add({ToolbarControl::TextButton, 52.0F, std::string("line-arrow"), {},
           std::string(line_arrow_label(props.arrow)), open, true, toggle_popup("line-arrow")});
  out.popup_icon(icons::kLineStyleIcon, "line-style");
  out.swatch(props.color, "line-color");
}

}  // namespace

ElementKindRules line_rules() {
  ElementKindRules rules = toolbar_section_rules("line", ToolbarStage::BeforeText, line_stroke_section);
  rules.drawing = {"line", "line"};
  // The function reads the presets it is handed when called, so the line type and arrow are not
  // fixed when the rules are built.
  rules.tools.push_back({"line", {}, ToolOptions::Line, {}, [](const ToolPresets& presets) {
                           return nlohmann::json{{"lineType", presets.line_type}, {"arrow", presets.line_arrow}};
                         }});
  rules.palette = PaletteEntry{.tool = "line",
                               .tooltip = texts::tools::kLines,
                               .icon = tool_icons::kLine,
                               .flyout = ToolFlyout::Opens,
                               .order = 20};
  rules.stroke_color_menu = "line-color";
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kLine), std::string(tool_icons::kLine)}};
  // Gives each of the three toolbar popups its row; a popup added to the section above needs its
  // name here too.
  for (const char* popup : {"line-arrow", "line-style", "line-color"}) rules.popup_rows.push_back({popup, {}, "line", {}});
  return rules;
}

}  // namespace kavelo::app
