#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {
struct ClipboardPayload;
}
namespace quillmere::renderer {
class SelectTool;
}

// The pure steps of the board screen's commands, apart from the handlers so that they are tested and
// measured with a table and no board.
namespace kavelo::app {

// Where "fit to screen" puts the view: the content's centre, at the zoom at which it fills 90% of the
// viewport's tighter side (clamped to the view's zoom range).
struct FitView {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
  friend bool operator==(const FitView&, const FitView&) = default;
};
// None when the viewport is narrower or lower than one pixel.
std::optional<FitView> fit_view(const quillmere::core::Rect& content, float viewport_width, float viewport_height);

// A pasted text made ready for a text box: in a text of several lines every list marker ("- ", "* ", "• ",
// "– " and their kin, after any indentation) becomes "• ", and "12) x" becomes "12. x"; other lines stay as
// they are. A text without a line feed is returned unchanged.
std::string normalize_pasted_text(std::string_view text);

// Reads a pasted element payload and keeps it as the select tool's clipboard. A text that is not a payload
// of the one schema version is logged as rejected, and the tool keeps what it had.
std::optional<quillmere::core::ClipboardPayload> prepare_element_paste(std::string_view text,
                                                                      quillmere::renderer::SelectTool& select);

}  // namespace kavelo::app
