/*
 * Registers the task card kind and supplies its section of the property toolbar. The section is
 * handed over as a callback that reads the card's fields from the selection on each run, so no
 * state is kept between selections.
 */
#include <string>
#include <utility>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "kavelo/app/view/texts/board_bar_texts.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"

// Task cards in the property toolbar: colour, status, dates, assignee and labels.
namespace kavelo::app {

namespace {

void task_card_section(ToolbarBuilder& out, std::span<const SelectionItem> items, const PropertyToolbarInputs&) {
  // Tested before the fields are read, so read_task_card_fields is only called here for task card
  // selections.
  if (!selection_is_task_card(items)) return;
  const TaskCardFields fields = read_task_card_fields(items);
  // Colour is the one control that shows a current value; the four after it have fixed icons and
  // pass only a popup id.
  out.swatch(fields.color, "tc-color");
  out.popup_icon(icons::kCheckIcon, "tc-status");
  out.popup_icon(icons::kClockIcon, "tc-date");
  out.popup_icon(icons::kPersonIcon, "tc-assignee");
  out.popup_icon(icons::kListIcon, "tc-tags");
}

}  // namespace

ElementKindRules task_card_rules() {
  ElementKindRules rules = toolbar_section_rules("task-card", ToolbarStage::AfterText, task_card_section);
  rules.tools.push_back({"task-card", {}, std::nullopt, {}, {}});
  // Order 120 sorts the entry after stickers at 110. No flyout is named, so the default of
  // PaletteEntry applies.
  rules.palette =
      PaletteEntry{.tool = "task-card", .tooltip = texts::tools::kTask, .icon = tool_icons::kTaskCard, .order = 120};
  rules.list_entries = {{rules.kind, std::string(texts::board_bar::kTaskCard), std::string(tool_icons::kTaskCard)}};
  return rules;
}

}  // namespace kavelo::app
