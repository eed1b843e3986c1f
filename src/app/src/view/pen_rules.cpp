#include <string>
#include <utility>

#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/element_kind_rules.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"

// Free-hand strokes in the property toolbar: the pen, and the highlighter and free drawing built on it,
// each open the style popup of their own tool.
namespace kavelo::app {

ElementKindRules pen_rules(std::string kind) {
  ElementKindRules rules;
  rules.kind = std::move(kind);
  rules.toolbar.push_back({ToolbarStage::BeforeText, [kind = rules.kind](ToolbarBuilder& out,
                                                                           std::span<const SelectionItem> items,
                                                                           const PropertyToolbarInputs&) {
                             const std::optional<DrawingKinds> kinds = selected_drawing_kinds(items);
                             if (!kinds || kinds->tool_kind != kind) return;
                             out.popup_icon(icons::kStyleIcon, kinds->tool_kind);
                           }});
  return rules;
}

}  // namespace kavelo::app
