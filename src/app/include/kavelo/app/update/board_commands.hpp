#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/records.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {
struct ClipboardPayload;
}

// The pure steps of the board screen's commands, apart from the handlers so that they are tested and
// measured with a table and no board.
namespace kavelo::app {

// Where "fit to screen" puts the view: the content's centre in the middle of `area` (the part of the viewport
// that no bar covers; the whole viewport when none is given or it is under one pixel high or wide), at the
// zoom at which the content fills 90% of the area's tighter side (clamped to the view's zoom range). The
// view's x and y are the world point at the viewport's centre.
struct FitView {
  float x = 0.0f;
  float y = 0.0f;
  float zoom = 1.0f;
  friend bool operator==(const FitView&, const FitView&) = default;
};
// None when the viewport is narrower or lower than one pixel.
std::optional<FitView> fit_view(const quillmere::core::Rect& content, float viewport_width, float viewport_height,
                                std::optional<ScreenRect> area = std::nullopt);

// A pasted text made ready for a text box: in a text of several lines every list marker ("- ", "* ", "• ",
// "– " and their kin, after any indentation) becomes "• ", and "12) x" becomes "12. x"; other lines stay as
// they are. A text without a line feed is returned unchanged.
std::string normalize_pasted_text(std::string_view text);

// What a click on a mind-map node's buttons asks for: a child (on the side the element chooses), a sibling,
// a branch on a given side, or folding the node's branch.
struct MindMapAction {
  enum class Kind { Child, Sibling, Branch, Collapse };
  Kind kind = Kind::Child;
  std::optional<std::string> side;  // "left", "right", "up" or "down"; any other text counts as none
};

// The action a mind-map event names, with the payload's side; none for another event.
std::optional<MindMapAction> mind_map_action_for(std::string_view event_name, const nlohmann::json& payload);

// Reads a pasted element payload, which the select tool then keeps as its clipboard. A text that is not a
// payload of the one schema version is logged as rejected, and the tool keeps what it had.
std::optional<quillmere::core::ClipboardPayload> prepare_element_paste(std::string_view text);

}  // namespace kavelo::app
