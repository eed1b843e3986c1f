/*
 * Decides which controls the property toolbar shows for a selection and where it and its popups
 * go. property_toolbar drives this: it builds the entries, splits them into lines, measures the
 * wrapped result, places it by the selection and then finds the button an open popup hangs from.
 * Each step needs the result of the one before, and the same entries and line starts must be used
 * throughout, or popups end up under the wrong button. ToolbarBuilder collects the entries and
 * marks the button of the open menu from the state. The functions after the layout are small pure
 * rules for the popups: font sizes, labels, initials and colours.
 */
#include "kavelo/app/view/property_toolbar_rules.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/board/selection_readers.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/labels.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/placement_rules.hpp"
#include "kavelo/app/view/property_icons.hpp"
#include "kavelo/app/view/texts/property_toolbar_texts.hpp"
#include "kavelo/app/view/toolbar_builder.hpp"
#include "quillmere/utils/text.hpp"
#include "quillmere/utils/utf8.hpp"

namespace kavelo::app {
namespace {

namespace property_texts = texts::property_toolbar;
namespace ic = icons;

// Both the gap between entries and the padding at each end of a line. The 12.0F in toolbar_width
// and toolbar_line_starts is twice this value, so they must change together.
constexpr float kSpacing = 6.0F;

template <typename T, typename... Args>
MessageMaker make(Args... args) {
  return toolbar_message<T>(std::move(args)...);
}

bool any_locked(Selection items) {
  return std::any_of(items.begin(), items.end(), [](const SelectionItem& item) { return item.locked; });
}

bool has_tag(const SelectionItem& item, std::string_view tag) {
  return std::find(item.capabilities.begin(), item.capabilities.end(), tag) != item.capabilities.end();
}

// The rules the toolbar's own sections follow: those it is given, else the built-in ones.
const ElementRules& toolbar_rules(const PropertyToolbarInputs& inputs) {
  // The pointer is optional and null means the built-in rules, so callers get a usable reference
  // either way.
  return inputs.element_rules ? *inputs.element_rules : *builtin_element_rules();
}

// A single selected element of a kind (its type or one of its type tags) that is offered no z-order steps.
bool single_without_z_order_steps(Selection items, const ElementRules& rules) {
  if (items.size() != 1) return false;
  const SelectionItem& item = items.front();
  return std::any_of(rules.kinds().begin(), rules.kinds().end(), [&item](const ElementKindRules& kind) {
    return !kind.single_steps_z_order && (item.entity_type == kind.kind || has_tag(item, kind.kind));
  });
}

// Looks at the element's own type, not at its type tags, unlike the z-order check above.
bool single_gets_text_fill(Selection items, const ElementRules& rules) {
  if (items.size() != 1) return false;
  const ElementKindRules* kind = rules.find(items.front().entity_type);
  return kind != nullptr && kind->single_gets_text_fill;
}

bool font_loading(const PropertyToolbarInputs& inputs, std::string_view font_id) {
  return std::find(inputs.loading_fonts.begin(), inputs.loading_fonts.end(), font_id) != inputs.loading_fonts.end();
}

// Adds nothing, not even a separator, when the selection has no text. The entries go out in
// display order.
void text_section(ToolbarBuilder& out, Selection items, const PropertyToolbarInputs& inputs) {
  if (!selection_has_text(items)) return;
  const TextProps props = read_text_props(items);
  out.dropdown(std::string(font_family_label(props.font_id)), 116.0F, "font");
  if (font_loading(inputs, props.font_id)) {
    // Takes 22 plus a gap of 6, so the entries after it shift by 28 while the font loads, and
    // popup anchors with them.
    out.add({ToolbarControl::LoadingIndicator, 22.0F, std::nullopt, {}, {}, false, true, {}});
  }
  // The target size is fixed when the entry is built, not when the button is clicked: at size 16
  // this button sends 14 and the plus button 18. The entries must be rebuilt after a size change
  // for the next click to step further.
  out.add({ToolbarControl::GlyphButton, 28.0F, std::nullopt, {}, "−", false, true,
           make<msg::FontSizeSet>(smaller_font_size(props.font_size))});
  out.add({ToolbarControl::FontSizeField, 40.0F, std::nullopt, {}, {}, false, true, {}});
  out.add({ToolbarControl::GlyphButton, 28.0F, std::nullopt, {}, "+", false, true,
           make<msg::FontSizeSet>(larger_font_size(props.font_size))});
  out.separator();
  out.popup_icon(ic::kTypefaceIcon, "text-deco");
  out.popup_icon(ic::kAlignmentIcon, "text-halign");
  out.popup_icon(ic::kVerticalAlignIcon, "text-valign");
  out.popup_icon(ic::kTextUpIcon, "text-rotation");
  out.popup_icon(ic::kLineSpacingIcon, "text-lh");
  out.separator();
  out.popup_icon(ic::kTextColorIcon, "text-color");
  out.popup_icon(ic::kHighlightIcon, "text-bg");
  if (single_gets_text_fill(items, toolbar_rules(inputs))) out.popup_icon(ic::kTextBackgroundIcon, "text-fill");
  out.separator();
  out.icon(ic::kBulletListIcon, make<msg::TextListToggled>(std::string("bulletList")));
  out.icon(ic::kNumberedListIcon, make<msg::TextListToggled>(std::string("numberedList")));
}

void common_actions(ToolbarBuilder& out, Selection items, const PropertyToolbarInputs& inputs) {
  if (items.size() == 1) {
    out.icon(ic::kCopyLinkIcon, make<msg::CopyElementLink>());
    const std::optional<std::string> url = selected_link_url(items);
    // Added by hand because the link editor has its own message and open flag rather than the open
    // menu's. The id "__link" is there for property_toolbar to find this button as the editor's
    // anchor. The button is marked active when the element has a non-empty link.
    out.add({ToolbarControl::IconButton, kToolbarIconWidth, std::string("__link"), ic::kLinkIcon, {},
             url.has_value() && !url->empty(), true, make<msg::ToggleLinkEditor>()});
  }
  out.icon(ic::kDeleteIcon, make<msg::DeleteSelection>());
  out.icon(ic::kLockIcon, make<msg::SetSelectionLocked>(true));
  if (!single_without_z_order_steps(items, toolbar_rules(inputs))) {
    out.icon(ic::kSendBackwardIcon, make<msg::ZOrderStep>(-1));
    out.icon(ic::kBringForwardIcon, make<msg::ZOrderStep>(1));
  }
  // Aligning and grouping both need a second item to act on.
  if (items.size() >= 2) {
    out.popup_icon(ic::kAlignLeftIcon, "align");
    out.icon(ic::kGroupIcon, make<msg::GroupSelection>());
  }
  // One group among the selected items is enough to offer ungrouping, whatever else is selected.
  const bool group = std::any_of(items.begin(), items.end(),
                                 [](const SelectionItem& item) { return item.entity_type == "group"; });
  if (group) out.icon(ic::kUngroupIcon, make<msg::UngroupSelection>());
}

// Returns a reference, so the empty answer has to be a static that outlives the call. An index
// past the last tab, such as 0 with no tabs open, counts as no board.
const std::optional<std::string>& active_board_id(const AppState& state) {
  static const std::optional<std::string> none;
  const auto& tabs = state.session.tabs;
  if (state.session.active_tab >= tabs.size()) return none;
  return tabs[state.session.active_tab].board_id;
}

// The length of the UTF-8 sequence that starts with `lead` (1 for a stray continuation byte).
std::size_t utf8_length(unsigned char lead) {
  return std::max<std::size_t>(quillmere::utils::utf8_lead_length(lead), 1);
}

// The word must not be empty, since its first byte is read unchecked. The length is capped at the
// word's size in case a multi-byte sequence is cut short at the end. Only a to z are raised to
// capitals; other characters are copied whole and unchanged, so "émile" gives "é".
void append_initial(std::string& out, std::string_view word) {
  const std::size_t length = std::min(utf8_length(static_cast<unsigned char>(word.front())), word.size());
  if (length == 1 && word.front() >= 'a' && word.front() <= 'z') {
    out.push_back(static_cast<char>(word.front() - 'a' + 'A'));
  } else {
    out.append(word.substr(0, length));
  }
}

}  // namespace

bool ToolbarBuilder::is_open(std::string_view popup) const {
  return state_.panel.open_menu.has_value() && *state_.panel.open_menu == popup;
}

void ToolbarBuilder::icon(std::string_view document, MessageMaker message, bool active) {
  list_.push_back({ToolbarControl::IconButton, kToolbarIconWidth, std::nullopt, document, {}, active, true,
                   std::move(message)});
}

// The id goes into both the entry and its message: the entry's copy lets popup_anchor_offset find
// the button, the message's copy says which menu to toggle. It is copied rather than moved because
// both need it.
void ToolbarBuilder::popup_icon(std::string_view document, std::string popup) {
  const bool active = is_open(popup);
  list_.push_back(
      {ToolbarControl::IconButton, kToolbarIconWidth, popup, document, {}, active, true, toggle_popup(popup)});
}

void ToolbarBuilder::swatch(std::string color, std::string popup) {
  const bool active = is_open(popup);
  list_.push_back({ToolbarControl::SwatchButton, kToolbarSwatchWidth, popup, {}, std::move(color), active, true,
                   toggle_popup(popup)});
}

void ToolbarBuilder::dropdown(std::string label, float width, std::string popup) {
  const bool active = is_open(popup);
  list_.push_back({ToolbarControl::Dropdown, width, popup, {}, std::move(label), active, true, toggle_popup(popup)});
}

void ToolbarBuilder::separator() {
  list_.push_back({ToolbarControl::Separator, 1.0F, std::nullopt, {}, {}, false, true, {}});
}

MessageMaker toggle_popup(std::string popup) { return toolbar_message<msg::ToggleMenu>(std::move(popup)); }

namespace {

void kind_sections(ToolbarBuilder& out, ToolbarStage stage, Selection items, const PropertyToolbarInputs& inputs) {
  // There is no fallback to the built-in rules here, unlike in toolbar_rules: without given rules
  // the toolbar has just the text section and the common actions.
  if (!inputs.element_rules) return;
  for (const ElementKindRules& kind : inputs.element_rules->kinds()) {
    for (const ToolbarSection& section : kind.toolbar) {
      // Sections keep the order of the kinds and, within a kind, their own order. Each one decides
      // from the items whether it adds anything, as it is called for any selection.
      if (section.stage == stage && section.add) section.add(out, items, inputs);
    }
  }
}

}  // namespace

std::vector<ToolbarEntry> toolbar_entries(Selection items, const AppState& state, const PropertyToolbarInputs& inputs) {
  ToolbarBuilder out(state);
  // One locked item is enough to reduce the whole toolbar to the unlock button, so no other action
  // is offered on a partly locked selection.
  if (any_locked(items)) {
    out.icon(ic::kUnlockIcon, make<msg::SetSelectionLocked>(false));
    return out.take();
  }
  // The kinds' own sections frame the text section, which every kind with text shares.
  kind_sections(out, ToolbarStage::BeforeText, items, inputs);
  text_section(out, items, inputs);
  kind_sections(out, ToolbarStage::AfterText, items, inputs);
  // Keeps the toolbar from starting with a separator when no section applied.
  if (!out.empty()) out.separator();
  common_actions(out, items, inputs);
  return out.take();
}

// Measures the entries as a single line: three icons of 28 take 84, two gaps of 6 and 12 of
// padding, 108 in all. An empty list still has its padding of 12.
float toolbar_width(std::span<const ToolbarEntry> entries) {
  float sum = 0.0F;
  for (const ToolbarEntry& entry : entries) sum += entry.width;
  const float gaps = entries.empty() ? 0.0F : kSpacing * static_cast<float>(entries.size() - 1);
  return sum + gaps + 12.0F;
}

// Fills lines greedily and returns the index of each line's first item, starting with 0 even for
// an empty list. A line that overflows is cut after its last separator if it has one, else right
// before the item that did not fit. Widths 28, 28, a separator of 1, 28, 28 at max_width 100 leave
// room for 88: the fourth item would reach 103, so the result is 0 and 3, and the separator ends
// the first line.
std::vector<std::size_t> toolbar_line_starts(std::span<const ToolbarItemWidth> items, float max_width) {
  std::vector<std::size_t> starts{0};
  const float room = max_width - 12.0F;
  float used = 0.0F;                           // the current line's width so far, without padding
  std::optional<std::size_t> after_separator;  // where the line could end, keeping its groups whole
  for (std::size_t i = 0; i < items.size(); ++i) {
    const bool first = i == starts.back();
    const float wanted = first ? items[i].width : used + kSpacing + items[i].width;
    // The first item of a line stays even if it is wider than the room; breaking before it would
    // leave an empty line and make no progress.
    if (!first && wanted > room) {
      const std::size_t start = after_separator.value_or(i);
      starts.push_back(start);
      // The remembered break was after the last separator, so none lies between the new start and
      // item i, and nothing is lost by forgetting it.
      after_separator.reset();
      used = 0.0F;
      // Items after the separator were already counted on the old line and move down with item i,
      // so the new line's width is summed again from its start.
      for (std::size_t j = start; j <= i; ++j) used += (j == start ? 0.0F : kSpacing) + items[j].width;
      // Item i may itself be a separator, and the continue skips the same check below. A separator
      // at the very end sets no break, as no item would follow it on the new line.
      if (items[i].separator && i + 1 < items.size()) after_separator = i + 1;
      continue;
    }
    used = wanted;
    if (items[i].separator && i + 1 < items.size()) after_separator = i + 1;
  }
  return starts;
}

std::vector<std::size_t> toolbar_line_starts(std::span<const ToolbarEntry> entries, float max_width) {
  std::vector<ToolbarItemWidth> items;
  items.reserve(entries.size());
  for (const ToolbarEntry& entry : entries) items.push_back({entry.width, entry.control == ToolbarControl::Separator});
  return toolbar_line_starts(items, max_width);
}

// The width is that of the widest line. The first line has the full toolbar height and each
// further one adds a line height and a line gap, so three lines add two of each. Without line
// starts the width is 0 and the height that of one line.
Size wrapped_toolbar_size(std::span<const ToolbarEntry> entries, std::span<const std::size_t> line_starts) {
  float widest = 0.0F;
  for (std::size_t line = 0; line < line_starts.size(); ++line) {
    // Starts are capped at the number of entries, so a start past the end gives an empty line
    // rather than an invalid subspan.
    const std::size_t from = std::min(line_starts[line], entries.size());
    const std::size_t to = line + 1 < line_starts.size() ? std::min(line_starts[line + 1], entries.size()) : entries.size();
    widest = std::max(widest, toolbar_width(entries.subspan(from, to - from)));
  }
  const float lines = static_cast<float>(std::max<std::size_t>(line_starts.size(), 1));
  return {widest, kPropertyToolbarHeight + (lines - 1.0F) * (kPropertyToolbarLineHeight + kPropertyToolbarLineGap)};
}

// Places a toolbar of one line within the window's margins; property_toolbar places the wrapped
// one itself, within the free area.
Placement toolbar_placement(const ScreenRect& selection, float width, float vw, float vh, bool* below) {
  const Point at = toolbar_in_area(selection, width, kPropertyToolbarHeight, margin_area(Size{vw, vh}), below);
  return {at.x, at.y};
}

// Gives the left edge of the button that carries the popup's id, measured from the toolbar's left
// edge. After a dropdown of 116 and an icon of 28 on the same line, the next button is at 6 + 116
// + 6 + 28 + 6 = 162. nullopt means that no entry has this id.
std::optional<float> popup_anchor_offset(std::span<const ToolbarEntry> entries, std::string_view popup,
                                         std::span<const std::size_t> line_starts) {
  float offset = kSpacing;
  std::size_t next_line = 1;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A wrapped line begins again at the left padding. The search starts with the second line
    // because the offset already holds the first line's start.
    if (next_line < line_starts.size() && line_starts[next_line] == i) {
      offset = kSpacing;
      ++next_line;
    }
    const ToolbarEntry& entry = entries[i];
    if (entry.popup && *entry.popup == popup) return offset;
    offset += entry.width + kSpacing;
  }
  return std::nullopt;
}

// There is no toolbar without an open board that is ready and a selection with at least one item.
// The selection's bounds are taken from the panel state as they are.
std::optional<PropertyToolbarLayout> property_toolbar(const AppState& state, const PropertyToolbarInputs& inputs) {
  if (!active_board_id(state) || !inputs.board_ready) return std::nullopt;
  if (!state.panel.selection || state.panel.selection->empty()) return std::nullopt;
  const Selection items(*state.panel.selection);
  PropertyToolbarLayout layout;
  layout.entries = toolbar_entries(items, state, inputs);
  layout.area = inputs.free_area.value_or(margin_area(Size{inputs.viewport_width, inputs.viewport_height}));
  // Wider than the free area, the toolbar wraps onto more lines instead of running out of the window.
  layout.line_starts = toolbar_line_starts(layout.entries, layout.area.max_x - layout.area.min_x);
  const Size size = wrapped_toolbar_size(layout.entries, layout.line_starts);
  layout.width = size.width;
  layout.height = size.height;
  layout.selection = state.panel.selection_bounds;
  // Must come after the wrapping, since the height that decides between above and below the
  // selection depends on the number of lines.
  const Point corner = toolbar_in_area(layout.selection, layout.width, layout.height, layout.area, &layout.below);
  layout.toolbar = {corner.x, corner.y};
  const ScreenRect toolbar = rect_at(corner, size);
  // Until the widget knows a popup's size, the popup is taken as 240 wide with no height: under the toolbar.
  const auto assumed_at = [&](float anchor) {
    const Point at = popup_in_area(anchor, toolbar, Size{}, layout.area);
    return Placement{std::max(popup_left(inputs.viewport_width, anchor), layout.area.min_x), at.y};
  };
  if (state.panel.open_menu) {
    // An open menu whose button is not in this toolbar, as when the selection is locked, is left
    // out of the layout; the state itself is not changed.
    if (const std::optional<float> offset =
            popup_anchor_offset(layout.entries, *state.panel.open_menu, layout.line_starts)) {
      layout.popup = state.panel.open_menu;
      layout.popup_anchor = corner.x + *offset;
      layout.popup_at = assumed_at(layout.popup_anchor);
    }
  }
  if (items.size() == 1 && state.panel.link_editor_open) {
    layout.link_editor = true;
    // A locked element has no link button, so the editor then falls back to the toolbar's left
    // padding.
    layout.link_editor_anchor = corner.x + popup_anchor_offset(layout.entries, "__link", layout.line_starts).value_or(kSpacing);
    layout.link_editor_at = assumed_at(layout.link_editor_anchor);
    const std::optional<std::string> url = selected_link_url(items);
    layout.link_removable = url.has_value() && !url->empty();
  }
  return layout;
}

// Steps by 2 but stops at 4: 5 and 4 both give 4. There is no matching upper limit below.
std::int32_t smaller_font_size(std::int32_t size) { return std::max(size - 2, 4); }
std::int32_t larger_font_size(std::int32_t size) { return size + 2; }

// Turns radians into the preset in degrees, with a tolerance of 0.01 radians, a little over half a
// degree, for rounding in stored angles. Full turns are not folded, so three quarters of a turn
// gives nullopt and not -90.
std::optional<std::int32_t> active_text_rotation(float radians) {
  constexpr float half_pi = std::numbers::pi_v<float> / 2.0F;
  if (std::fabs(radians) < 0.01F) return 0;
  if (std::fabs(radians + half_pi) <= 0.01F) return -90;
  if (std::fabs(radians - half_pi) <= 0.01F) return 90;
  return std::nullopt;
}

// The presets lie further apart than twice the tolerance, so at most one can match: 1.23 gives
// 1.2, while 1.3 gives nullopt.
std::optional<float> active_line_height(float line_height) {
  for (const float preset : {1.2F, 1.5F, 2.0F}) {
    if (std::fabs(line_height - preset) <= 0.05F) return preset;
  }
  return std::nullopt;
}

// The current mark goes on before the loading text is applied, so a font that is both has its mark
// inside the loading text.
std::string font_menu_label(std::string_view font_id, bool current, bool loading) {
  std::string label(font_family_label(font_id));
  if (current) label = "● " + label;
  if (loading) label = fmt::format(property_texts::kFontMenuLoading, label);
  return label;
}

std::string_view line_arrow_label(std::string_view arrow) {
  if (arrow == "both") return property_texts::kArrowsBoth;
  if (arrow == "end") return property_texts::kArrowEnd;
  if (arrow == "start") return property_texts::kArrowStart;
  return property_texts::kNoArrows;
}

// A key that is not in the list, or has an empty label, is shown as it is, so the text after
// "Sort:" is not lost.
std::string layout_sort_label(std::string_view key, std::span<const SortKeyOption> keys) {
  for (const SortKeyOption& option : keys) {
    if (option.key == key && !option.label.empty()) return fmt::format("Sort: {}", option.label);
  }
  return fmt::format("Sort: {}", key);
}

// Takes one initial for every word, with no limit on their number: "anna maria" gives "AM".
// Leading and repeated white space is skipped.
std::string member_initials(std::string_view name) {
  std::string out;
  std::size_t i = 0;
  while (i < name.size()) {
    while (i < name.size() && quillmere::utils::is_ascii_white_space(name[i])) ++i;
    if (i >= name.size()) break;
    std::size_t end = i;
    while (end < name.size() && !quillmere::utils::is_ascii_white_space(name[end])) ++end;
    append_initial(out, name.substr(i, end - i));
    i = end;
  }
  // A name made up of white space yields no words, so its first character is used and the result
  // is empty for an empty name alone.
  if (out.empty() && !name.empty()) append_initial(out, name);
  return out;
}

// std::clamp requires that the lower bound is not above the upper one, so a reversed range shrinks
// to its lowest value: a range from 5 to 3 shows 5.
std::int32_t slider_shown_value(std::int32_t value, std::int32_t lowest, std::int32_t highest) {
  return std::clamp(value, lowest, std::max(lowest, highest));
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (quillmere::utils::ascii_lower(a[i]) != quillmere::utils::ascii_lower(b[i])) return false;
  }
  return true;
}

// Ten colours at four per row give rows of 4, 4 and 2. The cells are views of the palette's texts,
// which must outlive the rows.
std::vector<std::vector<std::string_view>> palette_rows(std::span<const std::string_view> palette,
                                                        std::size_t per_row) {
  std::vector<std::vector<std::string_view>> rows;
  // A step of 0 would keep the loop below from ever advancing.
  if (per_row == 0) return rows;
  for (std::size_t start = 0; start < palette.size(); start += per_row) {
    const std::size_t end = std::min(palette.size(), start + per_row);
    rows.emplace_back(palette.begin() + static_cast<std::ptrdiff_t>(start),
                      palette.begin() + static_cast<std::ptrdiff_t>(end));
  }
  return rows;
}

// Recent colours come before custom ones, and the first spelling of a colour is kept: recent
// "#FF0000" and custom "#ff0000" give one "#FF0000". Colours the palette already offers are
// dropped.
std::vector<std::string> own_colors(std::span<const std::string> recent, std::span<const std::string> custom,
                                    std::span<const std::string_view> palette) {
  std::vector<std::string> shown;
  const auto take = [&](const std::string& color) {
    const auto same = [&](std::string_view other) { return equal_ignoring_ascii_case(color, other); };
    if (std::any_of(palette.begin(), palette.end(), same)) return;
    if (std::any_of(shown.begin(), shown.end(), same)) return;
    shown.push_back(color);
  };
  for (const std::string& color : recent) take(color);
  for (const std::string& color : custom) take(color);
  return shown;
}

// Returns red in the lowest byte, then green, then blue, so full red at hue 0 is 0x0000FF and full
// blue at hue 240 is 0xFF0000. Saturation and value are meant to be between 0 and 1.
std::uint32_t hsv_to_rgb(float hue, float saturation, float value) {
  // The inner fmod keeps the sign of the hue, so 360 is added and the remainder taken again: -30
  // becomes 330 and 360 becomes 0. That leaves six sectors, from 0 to 5.
  const float h = std::fmod(std::fmod(hue, 360.0F) + 360.0F, 360.0F) / 60.0F;
  const float sector = std::floor(h);
  const float c = saturation * value;
  const float x = c * (1.0F - std::fabs(std::fmod(h, 2.0F) - 1.0F));
  const float m = value - c;
  // These starting values are the answer for the last sector, 5, which has no branch of its own
  // below.
  float r = c;
  float g = 0.0F;
  float b = x;
  if (sector == 0.0F) {
    r = c, g = x, b = 0.0F;
  } else if (sector == 1.0F) {
    r = x, g = c, b = 0.0F;
  } else if (sector == 2.0F) {
    r = 0.0F, g = c, b = x;
  } else if (sector == 3.0F) {
    r = 0.0F, g = x, b = c;
  } else if (sector == 4.0F) {
    r = x, g = 0.0F, b = c;
  }
  const auto channel = [m](float v) -> std::uint32_t {
    // Limits are checked while the number is still a float, because converting an out-of-range or
    // NaN float to an integer is undefined.
    const float scaled = std::round((v + m) * 255.0F);
    if (!(scaled > 0.0F)) return 0;  // negative or NaN
    return scaled >= 255.0F ? 255U : static_cast<std::uint32_t>(scaled);
  };
  return channel(r) | (channel(g) << 8U) | (channel(b) << 16U);
}

// The right edge gives 360, which hsv_to_rgb folds back to 0, so the strip has the same hue at
// both ends. A pointer dragged outside is held at the nearer edge, and a strip without width gives
// 0.
float hue_at(float x, float width) {
  if (!(width > 0.0F)) return 0.0F;
  return std::clamp(x / width, 0.0F, 1.0F) * 360.0F;
}

// Saturation grows to the right and value falls downwards, as y counts from the top: the point 50,
// 25 in an area of 200 by 100 gives 0.25 and 0.75. An area without size gives the top left corner,
// 0 and 1.
SatVal sat_val_at(float x, float y, float width, float height) {
  if (!(width > 0.0F) || !(height > 0.0F)) return {0.0F, 1.0F};
  return {std::clamp(x / width, 0.0F, 1.0F), 1.0F - std::clamp(y / height, 0.0F, 1.0F)};
}

}  // namespace kavelo::app
