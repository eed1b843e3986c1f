#pragma once

#include <algorithm>
#include <cmath>

#include "quillmere/core/spatial/rect.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// The box around the points added to it; empty (min above max) until the first.
struct BoxExtent {
  Rect box{INFINITY, INFINITY, -INFINITY, -INFINITY};

  void add(Vec2 point) {
    box.min_x = std::min(box.min_x, point.x);
    box.min_y = std::min(box.min_y, point.y);
    box.max_x = std::max(box.max_x, point.x);
    box.max_y = std::max(box.max_y, point.y);
  }
};

}  // namespace quillmere::core
