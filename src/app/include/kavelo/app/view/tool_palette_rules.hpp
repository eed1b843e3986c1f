#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The tool palette at the left edge of the board screen: its entries, when an entry is active, and where
// the flyout of the open entry sits. Sizes are logical pixels. The palette holds its own entries (the
// pointer, the media and the drawing groups); every other entry is a kind's, from that kind's rules.
namespace kavelo::app {

class ElementRules;
struct ElementKindRules;

// What pressing a palette entry does besides making its id the current tool.
enum class ToolFlyout : std::uint8_t {
  None,   // any open flyout closes and the tool is activated
  Opens,  // the entry's flyout opens (or closes when open) and the tool is activated
  Only,   // the entry's flyout opens or closes; a pick in the flyout activates a tool
};

struct PaletteEntry {
  std::string tool;
  std::string_view tooltip = {};
  bool separator_after = false;
  std::string_view icon = {};  // SVG document, white on a 24 × 24 view box
  ToolFlyout flyout = ToolFlyout::None;
  // The flyout is the icon picker: opening it loads the chosen set's catalogue, and a picked icon leaves
  // this entry's tool current.
  bool icon_picker = false;
  // Where the entry goes in the column, lower first; among equal places the palette's own entries come
  // first, then the kinds' in the rules' order. The palette's own are at 0 (the pointer), 80 (media) and
  // 90 (drawing).
  int order = 0;
};

// A row of a group's flyout (the drawing tools, the media kinds to upload): the tool it activates or the
// kind it uploads, its icon and label, and its place among the group's rows, lower first.
struct FlyoutRow {
  std::string id;
  std::string_view icon;
  std::string_view label;
  int order = 0;
};

// The rows one flyout field of the kinds' rules gives, in order (ties in the rules' order).
std::vector<FlyoutRow> flyout_rows(const ElementRules& rules, std::optional<FlyoutRow> ElementKindRules::*row);

// The palette's entries in column order; without rules, those of the built-in kinds' rules (built once).
const std::vector<PaletteEntry>& palette_entries();
std::vector<PaletteEntry> palette_entries(const ElementRules& rules);
// The entry of that id, or null.
const PaletteEntry* palette_entry(std::string_view tool, const ElementRules& rules);
// The entry whose flyout is the icon picker, or null.
const PaletteEntry* icon_picker_entry(const ElementRules& rules);
// The drawing flyout's tools, in order, from the kinds' rules.
const std::vector<FlyoutRow>& drawing_tools();
std::vector<FlyoutRow> drawing_tools(const ElementRules& rules);

// The tooltip of a palette entry or a drawing tool; empty for any other id.
std::string_view tool_tooltip(std::string_view tool);

// One of the drawing flyout's tools.
bool is_drawing_tool(std::string_view tool);
// The entry's own id is the current tool, or it is "draw" and a drawing tool is current.
bool palette_entry_active(std::string_view entry, std::string_view current_tool);

inline constexpr float kPaletteButton = 38.0F;     // 22 icon + 2 × 8 padding
inline constexpr float kPaletteSpacing = 2.0F;
inline constexpr float kPaletteSeparator = 3.0F;   // the 1-px line and one more spacing
inline constexpr float kPalettePadding = 6.0F;
inline constexpr float kPaletteMargin = 12.0F;     // the palette keeps this far from the screen's left edge
inline constexpr float kFlyoutLeft = 72.0F;

// The palette's whole height, padding included.
float palette_height();

// The paddings of the flyout's full-height, vertically centring container: they shift the flyout so that
// its centre lines up with the open entry's button. An id that names no entry leaves the centre at 0.
struct FlyoutPadding {
  float top = 0.0F;
  float bottom = 0.0F;
  friend bool operator==(const FlyoutPadding&, const FlyoutPadding&) = default;
};
FlyoutPadding flyout_padding(std::string_view open_entry);

// The vertical centre of the open entry's button from the palette's top; 0 when the id names no entry.
float flyout_centre(std::string_view open_entry);

// Where a child of `size` goes in a container of `outer` height that centres it vertically within the
// paddings: its top edge.
float centred_top(float outer, float size, float padding_top, float padding_bottom);

}  // namespace kavelo::app
