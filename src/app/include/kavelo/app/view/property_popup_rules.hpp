#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kavelo/app/service/list_readers.hpp"
#include "kavelo/app/state/records.hpp"
#include "kavelo/app/view/popup_records.hpp"
#include "kavelo/app/view/property_toolbar_rules.hpp"

// What the property popups decide without a window: the card's frame of each popup, whether a popup is
// built for the selection, titles, slider ranges and option lists, and the structure key that tells a
// popup to be rebuilt rather than refreshed. The popup widgets only draw what this gives.
namespace kavelo::app {

struct AppState;

// Lists (task labels, assignees, sort keys, fonts) sit tighter than control popups; unknown ids get the
// control popups' frame.
PopupFrame popup_frame(std::string_view popup_id);

// Whether popup `popup_id` is built for a selection whose drawing tool kind is `tool_kind` (empty when the
// selection has none): a line's popups need a line, a drawing popup its own tool; others need nothing.
bool popup_offered(std::string_view popup_id, std::string_view tool_kind);

// The title over a popup's controls; none for popups without one.
std::optional<std::string_view> popup_title(std::string_view popup_id);

// What the popup of drawing tool `tool_kind` offers, as the kind with that tool gives it; the stroke width
// range without opacity over the pen palette when it gives none.
DrawingPopupRule drawing_popup_rule(std::string_view tool_kind);

// The head styles are offered while the line has a head at either end ("start", "end", "both").
bool offers_arrow_styles(std::string_view arrow);

// Distributing needs a middle: offered for three selected items or more.
bool offers_distribute(std::size_t selected_items);

// A value the popup offers with the text its button shows.
struct LabelledOption {
  std::string_view value;
  std::string_view label;
};
// The mind-map node shapes, in their order.
std::span<const LabelledOption> mindmap_shape_options();

// The sort popup's entry for a key: "● " before the current one.
std::string sort_key_entry_label(const SortKeyOption& option, std::string_view current_key);

// What a task card's label list ("status" or "tag") shows and sends.
struct TaskLabelListRule {
  std::string_view add_text;          // the button that opens the add form
  std::string_view name_placeholder;  // the add form's name field
  std::string_view empty_hint;        // shown while the list is empty
};
// `answered`: the board's lists came back (or cannot come: a board without a project). Until then an empty
// status list is loading; after, it is empty.
TaskLabelListRule task_label_list_rule(std::string_view label_kind, bool answered = false);
// Picking a label: a status replaces the card's status, a tag toggles in or out of its tags.
MessageMaker task_label_choice(std::string_view label_kind, const std::string& label_id);
// The key of a label's "•••" menu: "{kind}:{id}", as `open_label_menu` holds it.
std::string task_label_menu_key(std::string_view label_kind, std::string_view label_id);

// The structure of popup `popup_id` for the selection: the id, the selected items, and whatever else
// changes which widgets the popup holds. While it stays the same the popup is only refreshed, keeping its
// inputs' focus and its sliders' drags.
std::string popup_structure(std::string_view popup_id, const AppState& state, const PropertyToolbarInputs& inputs,
                            std::span<const SelectionItem> items);

}  // namespace kavelo::app
