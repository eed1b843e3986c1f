#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/board/element_rules.hpp"
#include "kavelo/app/messages/message.hpp"
#include "kavelo/app/service/list_readers.hpp"
#include "kavelo/app/state/records.hpp"

// What the property toolbar over the selection shows, decided without a window: the entries in their
// order with their widths and popups, where the toolbar, its open popup and the link editor go, and the
// small value rules of its sections and colour panels. The widget only draws what this gives.
namespace kavelo::app {

struct AppState;

// A control's message, made anew each time the control is used.
using MessageMaker = std::function<Message()>;

// What the toolbar reads of the board side besides the application state.
struct PropertyToolbarInputs {
  bool board_ready = false;      // the engine of the active tab's board is built
  float viewport_width = 0.0F;   // the canvas, in logical pixels
  float viewport_height = 0.0F;
  // The canvas less what the bars cover, where the toolbar and its popups go; the whole canvas less 8 at
  // each edge when not given.
  std::optional<ScreenRect> free_area;
  std::vector<std::string> loading_fonts;  // font ids whose faces are still being fetched
  std::set<std::uint64_t> playing_media;   // media elements whose playback runs
  bool can_merge_cells = false;            // the selected cells exactly fill their rectangle
  // The element kinds' sections; without rules the toolbar shows only the shared ones.
  std::shared_ptr<const ElementRules> element_rules = builtin_element_rules();
  friend bool operator==(const PropertyToolbarInputs&, const PropertyToolbarInputs&) = default;
};

enum class ToolbarControl : std::uint8_t {
  IconButton,        // icon 18 × 18, 32 wide
  SwatchButton,      // `text` is the colour, 30 wide
  Dropdown,          // "{text}  ▾", fixed width
  GlyphButton,       // one glyph, 28 wide
  FontSizeField,     // the font size input, 40 wide
  LoadingIndicator,  // the font loading indicator, 22 wide
  Separator,         // 1 wide
  TextButton,        // the line arrow label, 52 wide
  MergeButton,       // the table merge button; `enabled` tells whether it acts
  PageIndicator,     // "{page} / {count}", 46 wide
};

struct ToolbarEntry {
  ToolbarControl control = ToolbarControl::IconButton;
  float width = 0.0F;
  std::optional<std::string> popup;  // the popup this control opens, drawn under it
  std::string_view icon;             // icon document of icon and merge buttons
  std::string text;                  // label, glyph, colour or indicator text
  bool active = false;
  bool enabled = true;
  MessageMaker message;              // empty for controls that send nothing
  // Same control showing the same thing (the message aside): a widget made for one serves the other.
  bool same_look(const ToolbarEntry& other) const {
    return control == other.control && width == other.width && popup == other.popup && icon == other.icon &&
           text == other.text && active == other.active && enabled == other.enabled;
  }
};

struct Placement {
  float x = 0.0F;
  float y = 0.0F;
  friend bool operator==(const Placement&, const Placement&) = default;
};

struct PropertyToolbarLayout {
  std::vector<ToolbarEntry> entries;
  std::vector<std::size_t> line_starts{0};  // the first entry of each line: more than one when wrapped
  float width = 0.0F;
  float height = 0.0F;
  ScreenRect selection;                     // what the toolbar is placed against
  Placement toolbar;
  bool below = false;                       // placed under the selection
  std::optional<std::string> popup;         // the popup shown: open and anchored on an entry
  Placement popup_at;                       // for a popup 240 wide, under the toolbar
  float popup_anchor = 0.0F;                // left edge of the entry that opened the popup
  bool link_editor = false;                 // the link editor is shown
  Placement link_editor_at;
  float link_editor_anchor = 0.0F;
  ScreenRect area;                          // the free area the layout was placed in
  bool link_removable = false;              // the element has a link: "Удалить" is offered
};

// The toolbar for the state; none when the active tab has no ready board or nothing is selected.
std::optional<PropertyToolbarLayout> property_toolbar(const AppState& state, const PropertyToolbarInputs& inputs);

// The entries alone, for a selection (never empty), in their order.
std::vector<ToolbarEntry> toolbar_entries(std::span<const SelectionItem> selection, const AppState& state,
                                          const PropertyToolbarInputs& inputs);
// Sum of widths, 6 between entries, 6 padding on each side.
float toolbar_width(std::span<const ToolbarEntry> entries);
// The toolbar's height, as its placement counts it.
inline constexpr float kPropertyToolbarHeight = 40.0F;
// A wrapped toolbar's lines: each as high as its controls, 6 apart.
inline constexpr float kPropertyToolbarLineHeight = 32.0F;
inline constexpr float kPropertyToolbarLineGap = 6.0F;

// One entry as the wrapping counts it.
struct ToolbarItemWidth {
  float width = 0.0F;
  bool separator = false;
};
// The first entry of each line of a toolbar that may be at most `max_width` wide, its 6 padding on each
// side included: a toolbar that fits is one line (starts {0}); otherwise a line ends after the last
// separator that leaves the line within the width (the entries of a group stay together), or, with none,
// before the entry that would not fit. A line holds at least one entry, however wide.
std::vector<std::size_t> toolbar_line_starts(std::span<const ToolbarItemWidth> items, float max_width);
std::vector<std::size_t> toolbar_line_starts(std::span<const ToolbarEntry> entries, float max_width);
// The widest line and the height of the lines, padding included.
Size wrapped_toolbar_size(std::span<const ToolbarEntry> entries, std::span<const std::size_t> line_starts);
// Centred over the selection, 62 above it or 22 below it when above does not fit, 8 inside the canvas.
Placement toolbar_placement(const ScreenRect& selection, float toolbar_width, float viewport_width,
                            float viewport_height, bool* below = nullptr);
// Left offset inside the toolbar of the entry opening `popup`, from the start of its line; none when no
// entry opens it.
std::optional<float> popup_anchor_offset(std::span<const ToolbarEntry> entries, std::string_view popup,
                                         std::span<const std::size_t> line_starts = {});

// ---- Section values ----

// "−" and "+" of the font size: never below 4; "+" has no limit of its own.
std::int32_t smaller_font_size(std::int32_t size);
std::int32_t larger_font_size(std::int32_t size);
// The rotation button (0, −90 or 90 degrees) that the rotation in radians activates; none for others.
std::optional<std::int32_t> active_text_rotation(float radians);
// The preset (1.2, 1.5, 2.0) within 0.05 of the line height; none for others.
std::optional<float> active_line_height(float line_height);
// The font popup's label of a font id: the family, "● " before the current one, "  · загрузка…" after a
// loading one.
std::string font_menu_label(std::string_view font_id, bool current, bool loading);
// "Both", "End", "Start" or "None".
std::string_view line_arrow_label(std::string_view arrow);
// "Sort: {label}" with the label paired with the key, or the key itself.
std::string layout_sort_label(std::string_view key, std::span<const SortKeyOption> keys);
// Initials of a member's display name.
std::string member_initials(std::string_view name);
// The value shown by a slider over [lowest, highest].
std::int32_t slider_shown_value(std::int32_t value, std::int32_t lowest, std::int32_t highest);

// ---- Colour panels ----

inline constexpr std::string_view kTextPalette[] = {"none",    "#000000", "#333333", "#E53935", "#FB8C00",
                                                    "#FDD835", "#43A047", "#1E88E5", "#3949AB", "#8E24AA",
                                                    "#6D4C41", "#9E9E9E", "#FFFFFF"};
inline constexpr std::string_view kShapeStrokePalette[] = {
    "none",    "#FFEB3B", "#FFC107", "#FF9800", "#E91E63", "#FF5722", "#4CAF50", "#8BC34A", "#00BCD4",
    "#2196F3", "#3F51B5", "#9C27B0", "#795548", "#607D8B", "#9E9E9E", "#000000", "#333333", "#FFFFFF"};
inline constexpr std::string_view kShapeFillPalette[] = {
    "none",    "#FFEB3B", "#FFC107", "#FF9800", "#E91E63", "#FF5722", "#4CAF50", "#8BC34A", "#00BCD4",
    "#2196F3", "#3F51B5", "#9C27B0", "#795548", "#607D8B", "#9E9E9E", "#000000", "#FFFFFF"};
inline constexpr std::string_view kTitlePalette[] = {"#000000", "#333333", "#E53935", "#FB8C00",
                                                     "#FDD835", "#43A047", "#1E88E5", "#3949AB",
                                                     "#8E24AA", "#6D4C41", "#9E9E9E", "#FFFFFF"};
inline constexpr std::string_view kLinePalette[] = {"#FFEB3B", "#FFC107", "#FF9800", "#E91E63", "#FF5722", "#4CAF50",
                                                    "#8BC34A", "#00BCD4", "#2196F3", "#3F51B5", "#9C27B0", "#795548",
                                                    "#607D8B", "#9E9E9E", "#000000", "#333333", "#FFFFFF"};
inline constexpr std::string_view kPenPalette[] = {"#1f1f1f", "#e03131", "#f08c00", "#f5d90a", "#2f9e44", "#1971c2",
                                                   "#7048e8", "#e64980", "#495057", "#ffffff", "#a86b32", "#0c8599"};
inline constexpr std::string_view kHighlighterPalette[] = {"#ffe14d", "#ff9e4d", "#ff6b6b",
                                                           "#69db7c", "#4dabf7", "#da77f2"};
inline constexpr std::string_view kBranchPalette[] = {"#7C5CFF", "#22C55E", "#F59E0B", "#EF4444", "#0EA5E9",
                                                      "#EC4899", "#14B8A6", "#8B5CF6", "#000000", "#607D8B"};
inline constexpr std::string_view kTaskCardPalette[] = {"#4C6FFF", "#22C55E", "#F59E0B", "#EF4444",
                                                        "#A855F7", "#EC4899", "#14B8A6", "#64748B"};
inline constexpr std::string_view kLabelPalette[] = {"#94A3B8", "#64748B", "#4C6FFF", "#3B82F6", "#0EA5E9",
                                                     "#14B8A6", "#22C55E", "#84CC16", "#EAB308", "#F59E0B",
                                                     "#F97316", "#EF4444", "#EC4899", "#A855F7", "#8B5CF6"};

// Equal texts ignoring the case of ASCII letters only.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);
// The palette cut into rows of `per_row` (the last row holds the rest).
std::vector<std::vector<std::string_view>> palette_rows(std::span<const std::string_view> palette,
                                                        std::size_t per_row);
// The recent colours, then the custom ones, without those equal (ignoring ASCII case) to a palette entry
// or to one already taken.
std::vector<std::string> own_colors(std::span<const std::string> recent, std::span<const std::string> custom,
                                    std::span<const std::string_view> palette);

// Hue in degrees (wrapping), saturation and value in 0..1 as 8-bit RGB: red in the lowest byte, then
// green, then blue.
std::uint32_t hsv_to_rgb(float hue, float saturation, float value);
// Picker positions: relative (x, y) in a field or strip of (w, h), clamped to it.
float hue_at(float x, float width);
struct SatVal {
  float saturation = 0.0F;
  float value = 0.0F;
  friend bool operator==(const SatVal&, const SatVal&) = default;
};
SatVal sat_val_at(float x, float y, float width, float height);

}  // namespace kavelo::app
