#pragma once

#include <optional>

#include "kavelo/app/view/board_bar_rules.hpp"

namespace kavelo::app {

struct BoardScreenInputs;
struct UiThreadSlots;

// Where the playing video lies on the canvas and what its player reports, while the element it plays is
// an element of the active board that has bounds: the four corners of its box, turned by its rotation,
// go through the board camera of the last frame and their axis-aligned box is the screen box. None
// without a video, before the board's first frame, and for an element of another board or without
// bounds.
std::optional<VideoView> video_view(UiThreadSlots& slots, const BoardScreenInputs& inputs);

}  // namespace kavelo::app
