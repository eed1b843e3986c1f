#pragma once

#include <array>
#include <optional>
#include <string_view>

// The tool palette at the left edge of the board screen: its entries, when an entry is active, and where
// the flyout of the open entry sits. Sizes are logical pixels.
namespace kavelo::app {

struct PaletteEntry {
  std::string_view tool;
  std::string_view tooltip;
  bool separator_after = false;
  std::string_view icon;  // SVG document, white on a 24 × 24 view box
};

struct DrawingTool {
  std::string_view icon;
  std::string_view label;
  std::string_view tool;
};

const std::array<PaletteEntry, 14>& palette_entries();
const std::array<DrawingTool, 4>& drawing_tools();

// The tooltip of a palette entry or a drawing tool; empty for any other id.
std::string_view tool_tooltip(std::string_view tool);

// "pen", "highlighter", "freedraw" or "eraser".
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
