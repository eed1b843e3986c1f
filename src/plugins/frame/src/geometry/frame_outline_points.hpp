#pragma once

#include <array>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::frame {

// The closed border rectangle around the frame's centre, starting and ending at the top-left corner
// (world y grows downwards): (−w/2, −h/2), (w/2, −h/2), (w/2, h/2), (−w/2, h/2), (−w/2, −h/2).
std::array<core::Vec2, 5> frame_outline_points(float width, float height);

}  // namespace quillmere::plugins::frame
