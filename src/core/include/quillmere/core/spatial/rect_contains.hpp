#pragma once

#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::core {

// Whether the point lies in the rectangle, its borders included. Kept apart from rect.hpp, which nearly
// every file includes, so that the obstacle tests that use it rebuild alone.
constexpr bool rect_contains_point(const Rect& rect, float x, float y) {
  return x >= rect.min_x && x <= rect.max_x && y >= rect.min_y && y <= rect.max_y;
}

}  // namespace quillmere::core
