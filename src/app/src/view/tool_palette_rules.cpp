/*
 * Builds the tool palette from three fixed entries plus those the element kinds bring, and
 * computes the geometry of its button column and flyouts. The lists are sorted by each entry's
 * order number. Overloads without rules cache the built-in lists on first use, and tooltips,
 * active marks and layout all read those caches. walk_palette is the single source for both height
 * and flyout position, so the drawn column must follow the same steps.
 */
#include "kavelo/app/view/tool_palette_rules.hpp"

#include <algorithm>
#include <array>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/view/texts/tool_palette_texts.hpp"
#include "kavelo/app/view/tool_icons.hpp"

namespace kavelo::app {

namespace tool_texts = texts::tools;

namespace ti = tool_icons;

namespace {

// The palette's own entries: the pointer and the two groups whose flyouts list tools and kinds of their
// own.
const std::array<PaletteEntry, 3>& own_entries() {
  static const std::array<PaletteEntry, 3> entries{{
      {"select", tool_texts::kSelect, true, ti::kSelect, ToolFlyout::Opens, false, 0},
      {"media", tool_texts::kMedia, true, ti::kMedia, ToolFlyout::Only, false, 80},
      {"draw", tool_texts::kDrawing, false, ti::kPen, ToolFlyout::Only, false, 90},
  }};
  return entries;
}

}  // namespace

// The member pointer picks which optional row of a kind to collect, so one function serves both
// the drawing tools and the media picks.
std::vector<FlyoutRow> flyout_rows(const ElementRules& rules, std::optional<FlyoutRow> ElementKindRules::*row) {
  std::vector<FlyoutRow> rows;
  for (const ElementKindRules& kind : rules.kinds()) {
    if (kind.*row) rows.push_back(*(kind.*row));
  }
  // The stable sort keeps rows with equal order in the order of the kinds.
  std::ranges::stable_sort(rows, {}, &FlyoutRow::order);
  return rows;
}

std::vector<PaletteEntry> palette_entries(const ElementRules& rules) {
  // The fixed entries go in first, so they come before a kind's entry with the same order. Media
  // at 80 and drawing at 90 land between tables at 60 and stickers at 110.
  std::vector<PaletteEntry> entries(own_entries().begin(), own_entries().end());
  for (const ElementKindRules& kind : rules.kinds()) {
    if (kind.palette) entries.push_back(*kind.palette);
  }
  std::ranges::stable_sort(entries, {}, &PaletteEntry::order);
  return entries;
}

const std::vector<PaletteEntry>& palette_entries() {
  static const std::vector<PaletteEntry> entries = palette_entries(*builtin_element_rules());
  return entries;
}

// Points into the static entries or into the given rules, so a result from the rules must not
// outlive them.
const PaletteEntry* palette_entry(std::string_view tool, const ElementRules& rules) {
  for (const PaletteEntry& entry : own_entries()) {
    if (entry.tool == tool) return &entry;
  }
  for (const ElementKindRules& kind : rules.kinds()) {
    if (kind.palette && kind.palette->tool == tool) return &*kind.palette;
  }
  return nullptr;
}

const PaletteEntry* icon_picker_entry(const ElementRules& rules) {
  for (const ElementKindRules& kind : rules.kinds()) {
    if (kind.palette && kind.palette->icon_picker) return &*kind.palette;
  }
  return nullptr;
}

std::vector<FlyoutRow> drawing_tools(const ElementRules& rules) {
  return flyout_rows(rules, &ElementKindRules::drawing_tool);
}

const std::vector<FlyoutRow>& drawing_tools() {
  static const std::vector<FlyoutRow> tools = drawing_tools(*builtin_element_rules());
  return tools;
}

// Palette entries are searched first, so their text wins if a drawing tool has the same id. An
// unknown tool gives an empty view.
std::string_view tool_tooltip(std::string_view tool) {
  for (const PaletteEntry& entry : palette_entries()) {
    if (entry.tool == tool) return entry.tooltip;
  }
  for (const FlyoutRow& drawing : drawing_tools()) {
    if (drawing.id == tool) return drawing.label;
  }
  return {};
}

bool is_drawing_tool(std::string_view tool) {
  return std::ranges::any_of(drawing_tools(), [tool](const FlyoutRow& row) { return row.id == tool; });
}

bool palette_entry_active(std::string_view entry, std::string_view current_tool) {
  // While a drawing tool is in use the current tool is its own id, not "draw", so the group's
  // button needs the second test to light up.
  return entry == current_tool || (entry == "draw" && is_drawing_tool(current_tool));
}

namespace {

// Walks the column of buttons as it is laid out; returns the height above the bottom padding and the
// open entry's centre (0 when it names none).
std::pair<float, float> walk_palette(std::string_view open_entry) {
  float y = kPalettePadding;
  float centre = 0.0F;
  bool first = true;
  for (const PaletteEntry& entry : palette_entries()) {
    // Spacing goes only between buttons: four buttons get three gaps.
    if (!first) y += kPaletteSpacing;
    first = false;
    // Must be read before y moves past the button, as y is still its top edge here.
    if (entry.tool == open_entry) centre = y + kPaletteButton / 2.0F;
    y += kPaletteButton;
    if (entry.separator_after) y += kPaletteSeparator;
  }
  return {y, centre};
}

}  // namespace

// The walk counts the top padding but not the bottom one, which is added here.
float palette_height() { return walk_palette({}).first + kPalettePadding; }

float flyout_centre(std::string_view open_entry) { return walk_palette(open_entry).second; }

// Centring inside a padded area moves the centre by half the padding, hence the factor of two.
// With height 400 and centre 260 the offset is 60, so 120 on top gives 120 + 280 / 2 = 260. A
// centre of 140 puts the 120 at the bottom instead: 280 / 2 = 140.
FlyoutPadding flyout_padding(std::string_view open_entry) {
  const auto [y, centre] = walk_palette(open_entry);
  const float height = y + kPalettePadding;
  const float offset = centre - height / 2.0F;
  if (offset >= 0.0F) return {2.0F * offset, 0.0F};
  return {0.0F, -2.0F * offset};
}

float centred_top(float outer, float size, float padding_top, float padding_bottom) {
  // With outer 100, size 20 and top padding 40 the result is 40 + 40 / 2 = 60. A size larger than
  // the space left starts above the padding.
  return padding_top + (outer - padding_top - padding_bottom - size) / 2.0F;
}

}  // namespace kavelo::app
