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

// Where the picture's view goes in a layer of `layer_width` × `layer_height`: the part of the box (its
// sides rounded to whole pixels) inside the layer, empty when none is, and where the whole box lies in that
// part's own coordinates. A box zoomed far beyond the window thus never asks for a surface of its size.
struct VideoFramePlace {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  ScreenBox picture;
  friend bool operator==(const VideoFramePlace&, const VideoFramePlace&) = default;
};
VideoFramePlace video_frame_place(const ScreenBox& box, int layer_width, int layer_height);

}  // namespace kavelo::app
