/*
 * Answers what a property popup looks like and when it must be rebuilt, mostly from small tables
 * searched by popup id. Frames, titles and tool limits come from popup_row, which reads the fixed
 * table here and then the rows of the built-in element kinds. popup_structure turns a popup's id,
 * the selected items and the state its widgets depend on into one text key, so equal keys stand
 * for the same set of widgets. The remaining functions are stateless choices of texts, options and
 * messages for the popups' contents. A popup id without a row is valid throughout and gets the
 * defaults.
 */
#include "kavelo/app/view/property_popup_rules.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include <fmt/format.h>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"

namespace kavelo::app {
namespace {

namespace popup_text = texts::popup;

constexpr PopupFrame kControlFrame{10, 8};
constexpr PopupFrame kMenuFrame{6, 8};
constexpr PopupFrame kLabelListFrame{6, 2};
constexpr PopupFrame kTightFrame{10, 4};

// The popups every selection may be offered; the kinds add those only their drawing tools are offered.
struct PopupRow {
  std::string_view id;
  PopupFrame frame = kControlFrame;
  std::string_view title;  // empty: none
};

// A popup that needs neither its own frame nor a title can be left out, since popup_frame and
// popup_title have defaults for unknown ids. Rows here carry no tool, so a popup limited to one
// drawing tool belongs in its kind's popup_rows instead.
constexpr PopupRow kPopupRows[] = {
    {"font", kMenuFrame, {}},
    {"stroke", kControlFrame, popup_text::kStrokeTitle},
    {"fill", kControlFrame, popup_text::kFillTitle},
    {"title-color", kControlFrame, popup_text::kTitleColorTitle},
    {"title-fill", kControlFrame, popup_text::kTitleFillTitle},
    {"mm-shape", kTightFrame, popup_text::kNodeShapeTitle},
    {"mm-color", kControlFrame, popup_text::kBranchColorTitle},
    {"tc-color", kControlFrame, popup_text::kTaskColorTitle},
    {"tc-status", kLabelListFrame, {}},
    {"tc-assignee", kLabelListFrame, {}},
    {"tc-tags", kLabelListFrame, {}},
    {"layout-sort", kMenuFrame, {}},
    {"layout-dir", kMenuFrame, {}},
    {"align", kTightFrame, {}},
};

// Brings the two row types to one shape, so that the callers need not know which table an id came
// from.
struct FoundRow {
  PopupFrame frame;
  std::string_view tool;   // empty: offered for any selection
  std::string_view title;  // empty: none
};

// The fixed table is searched first, so its row wins over a kind's row with the same id. Among the
// kinds the first match in their order counts. nullopt means that neither has the id, which the
// callers treat as a plain popup, not as an error.
std::optional<FoundRow> popup_row(std::string_view id) {
  const auto found = std::find_if(std::begin(kPopupRows), std::end(kPopupRows),
                                  [id](const PopupRow& row) { return row.id == id; });
  if (found != std::end(kPopupRows)) return FoundRow{found->frame, {}, found->title};
  for (const ElementKindRules& kind : builtin_element_rules()->kinds()) {
    for (const KindPopupRow& row : kind.popup_rows) {
      if (row.id == id) return FoundRow{row.frame, row.offered_for_tool, row.title};
    }
  }
  return std::nullopt;
}

constexpr LabelledOption kMindmapShapes[] = {{"rounded", popup_text::kShapeRounded},
                                             {"rect", popup_text::kShapeRect},
                                             {"square", popup_text::kShapeSquare},
                                             {"none", popup_text::kShapeNone}};

// ---- Structure keys: what each popup's widgets depend on beyond the selected items ----

struct StructureInputs {
  const AppState& state;
  const PropertyToolbarInputs& inputs;
  std::span<const SelectionItem> items;
};
using StructureKey = void (*)(const StructureInputs&, std::string& key);

// Empty when the selection has no drawing kinds to report; the stroke readers are then asked with
// an empty tool name.
std::string selection_tool(std::span<const SelectionItem> items) {
  const auto kinds = selected_drawing_kinds(items);
  return kinds ? kinds->tool_kind : std::string();
}

// The unit separator \x1f keeps neighbouring fields apart: without it id "ab" with label "c" would
// read the same as id "a" with label "bc". A label t1, Bug, #f00 adds "|t1", "Bug" and "#f00" with
// \x1f between them. Renaming or recolouring a label therefore changes the key too.
void task_labels_key(const std::vector<TaskLabel>& list, std::string& key) {
  for (const TaskLabel& l : list) key += fmt::format("|{}\x1f{}\x1f{}", l.id, l.label, l.color);
}

// Shared by the status and tag popups, which differ in the list passed in. The card's status and
// tag ids both go in for either popup, so picking a status also changes the key of the tag popup.
void task_label_list_key(const StructureInputs& in, const std::vector<TaskLabel>& list, std::string& key) {
  const TaskCardFields f = read_task_card_fields(in.items);
  key += "|" + f.status;
  for (const TaskLabel& t : f.tags) key += "|" + t.id;
  task_labels_key(list, key);
  const PropertyPanelState& panel = in.state.panel;
  key += "|" + panel.open_label_menu.value_or("") + "|" + panel.adding_label_kind.value_or("");
  // The add row's swatches mark the colour picked for the new label.
  if (panel.adding_label_kind) key += "|" + panel.new_label_color;
  // The add row is offered once the board's project is known.
  key += panel.task_project_id ? "|project" : "|no project";
}

// Serves both layout popups, so a new sort direction changes the key of the sort popup as well,
// and a new sort key that of the direction popup.
void layout_key(const StructureInputs& in, std::string& key) {
  const LayoutProps p = read_layout_props(in.items);
  key += "|" + p.sort_key + "|" + p.sort_direction;
  for (const SortKeyOption& o : p.available_sort_keys) key += "|" + o.key + "\x1f" + o.label;
}

struct StructureRow {
  std::string_view id;
  StructureKey key;
};

// A popup whose widgets show more than the selected items needs a row here, or its key stays the
// same when that state changes. The lambdas must stay without captures to convert to the
// StructureKey function pointer; what they read comes in through StructureInputs.
const StructureRow kStructureRows[] = {
    {"font",
     [](const StructureInputs& in, std::string& key) {
       key += "|" + read_text_props(in.items).font_id;
       for (const std::string& f : in.inputs.loading_fonts) key += "|" + f;
     }},
    {"text-deco",
     [](const StructureInputs& in, std::string& key) {
       const TextProps p = read_text_props(in.items);
       // An unset value counts as false, so the two give the same key. Bold alone adds
       // "|truefalsefalsefalsefalse".
       key += fmt::format("|{}{}{}{}{}", p.bold.value_or(false), p.italic.value_or(false), p.underline.value_or(false),
                          p.strikethrough.value_or(false), p.error.value_or(false));
     }},
    {"text-halign", [](const StructureInputs& in, std::string& key) { key += "|" + read_text_props(in.items).alignment; }},
    {"text-valign",
     [](const StructureInputs& in, std::string& key) { key += "|" + read_text_props(in.items).vertical_align; }},
    {"text-rotation",
     [](const StructureInputs& in, std::string& key) {
       // The presets are 0, -90 and 90, so 1 is free to stand for an angle that matches none of
       // them. Text turned by 0.785 radians adds "|1", a quarter turn "|90".
       key += fmt::format("|{}", active_text_rotation(read_text_props(in.items).text_rotation).value_or(1));
     }},
    {"line-arrow",
     [](const StructureInputs& in, std::string& key) {
       const StrokeProps p = read_stroke_props(in.items, selection_tool(in.items));
       key += "|" + p.arrow + "|" + p.arrow_style;
     }},
    {"mm-shape", [](const StructureInputs& in, std::string& key) { key += "|" + read_mindmap_props(in.items).shape; }},
    {"mm-color",
     [](const StructureInputs& in, std::string& key) { key += "|" + read_mindmap_props(in.items).branch_color; }},
    {"tc-status",
     [](const StructureInputs& in, std::string& key) { task_label_list_key(in, in.state.panel.task_statuses, key); }},
    {"tc-tags", [](const StructureInputs& in, std::string& key) { task_label_list_key(in, in.state.panel.task_tags, key); }},
    {"tc-assignee",
     [](const StructureInputs& in, std::string& key) {
       key += "|" + read_task_card_fields(in.items).assignee;
       for (const AssigneeCandidate& m : in.state.panel.assignee_candidates) {
         key += fmt::format("|{}\x1f{}\x1f{}\x1f{}", m.user_id, m.name, m.color, m.avatar_url.value_or(""));
         if (m.avatar_url) {
           // The picture arriving swaps the initials for it.
           const auto found = in.state.board.avatar_images.find(*m.avatar_url);
           // A URL whose entry exists but holds no picture yet still counts as "-", so the key
           // changes when the picture is there and not when the entry is made.
           key += found != in.state.board.avatar_images.end() && found->second ? "+" : "-";
         }
       }
     }},
    {"layout-sort", layout_key},
    {"layout-dir", layout_key},
};

}  // namespace

// Unknown ids, and rows that name no frame, get the control frame.
PopupFrame popup_frame(std::string_view popup_id) {
  const std::optional<FoundRow> row = popup_row(popup_id);
  return row ? row->frame : kControlFrame;
}

// Only a row that names a tool can refuse; an unknown id or a row without a tool is offered
// whatever tool_kind is, even when that is empty.
bool popup_offered(std::string_view popup_id, std::string_view tool_kind) {
  const std::optional<FoundRow> row = popup_row(popup_id);
  if (!row || row->tool.empty()) return true;
  return tool_kind == row->tool;
}

std::optional<std::string_view> popup_title(std::string_view popup_id) {
  const std::optional<FoundRow> row = popup_row(popup_id);
  if (!row || row->title.empty()) return std::nullopt;
  return row->title;
}

// Finds the kind that owns the tool and returns its rule. Kinds without a drawing popup are
// skipped before their tools are looked at, so a tool of such a kind ends at the pen rule below,
// as does an unknown name.
DrawingPopupRule drawing_popup_rule(std::string_view tool_kind) {
  for (const ElementKindRules& kind : builtin_element_rules()->kinds()) {
    if (!kind.drawing_popup) continue;
    for (const KindTool& tool : kind.tools) {
      if (tool.id == tool_kind) return *kind.drawing_popup;
    }
  }
  return {kStrokeWidthRange, false, kPenPalette};
}

// Any text but exactly "none" counts as having an arrow, an empty one included.
bool offers_arrow_styles(std::string_view arrow) { return arrow != "none"; }

// Distributing evens out the gaps between items, and two items have just one gap, so three is the
// least that makes sense.
bool offers_distribute(std::size_t selected_items) { return selected_items >= 3; }

std::span<const LabelledOption> mindmap_shape_options() { return kMindmapShapes; }

std::string sort_key_entry_label(const SortKeyOption& option, std::string_view current_key) {
  return option.key == current_key ? std::string(popup_text::kCurrentSortMark) + option.label : option.label;
}

// Every kind but "tag" gets the status texts. The answered flag matters for statuses alone: their
// empty list reads as loading until an answer is in, while an empty tag list shows its text at
// once.
TaskLabelListRule task_label_list_rule(std::string_view label_kind, bool answered) {
  if (label_kind == "tag") return {popup_text::kAddTag, popup_text::kTagNamePlaceholder, popup_text::kNoTags};
  return {popup_text::kAddStatus, popup_text::kStatusNamePlaceholder,
          answered ? popup_text::kNoStatuses : popup_text::kLoading};
}

// The makers hold their own copy of the id, so they can be called after the label list has changed
// or gone. Picking a status sets it, while any other kind toggles a tag.
MessageMaker task_label_choice(std::string_view label_kind, const std::string& label_id) {
  if (label_kind == "status") {
    return [label_id] { return Message(std::in_place_type<msg::TaskCardStatusPicked>, msg::TaskCardStatusPicked{label_id}); };
  }
  return [label_id] { return Message(std::in_place_type<msg::TaskCardTagToggled>, msg::TaskCardTagToggled{label_id}); };
}

// The kind prefix keeps a status and a tag with the same id apart: "status:7" and "tag:7".
std::string task_label_menu_key(std::string_view label_kind, std::string_view label_id) {
  return fmt::format("{}:{}", label_kind, label_id);
}

// Starts with the popup id and adds each item's id and type in selection order, so the same items
// in another order give another key. For "align" with a shape a and a shape b the key is
// "align|a:shape|b:shape". A popup without a structure row ends there.
std::string popup_structure(std::string_view popup_id, const AppState& state, const PropertyToolbarInputs& inputs,
                            std::span<const SelectionItem> items) {
  std::string key(popup_id);
  for (const SelectionItem& item : items) key += fmt::format("|{}:{}", item.id, item.entity_type);
  const auto found = std::find_if(std::begin(kStructureRows), std::end(kStructureRows),
                                  [popup_id](const StructureRow& row) { return row.id == popup_id; });
  if (found != std::end(kStructureRows)) found->key(StructureInputs{state, inputs, items}, key);
  return key;
}

}  // namespace kavelo::app
