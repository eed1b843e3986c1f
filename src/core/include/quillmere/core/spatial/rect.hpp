#pragma once

#include <cmath>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// An axis-aligned rectangle in world (or local) units, min ≤ max on each axis.
struct Rect {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;

  constexpr float width() const { return max_x - min_x; }
  constexpr float height() const { return max_y - min_y; }

  bool is_finite() const {
    return std::isfinite(min_x) && std::isfinite(min_y) && std::isfinite(max_x) && std::isfinite(max_y);
  }

  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

constexpr Vec2 rect_center(const Rect& r) { return {(r.min_x + r.max_x) / 2, (r.min_y + r.max_y) / 2}; }

constexpr Vec2 rect_size(const Rect& r) { return {r.max_x - r.min_x, r.max_y - r.min_y}; }

// Closed intersection: rectangles that only touch at an edge or a corner intersect.
constexpr bool rects_intersect(const Rect& a, const Rect& b) {
  return a.min_x <= b.max_x && b.min_x <= a.max_x && a.min_y <= b.max_y && b.min_y <= a.max_y;
}

// Open overlap: rectangles that only touch do not overlap.
constexpr bool rects_overlap(const Rect& a, const Rect& b) {
  return a.max_x > b.min_x && b.max_x > a.min_x && a.max_y > b.min_y && b.max_y > a.min_y;
}

// Scales a rectangle about the origin by (sx, sy), reorders each axis (a negative scale mirrors it) and then
// moves it by (dx, dy). There is no rotation.
constexpr Rect scale_translate_bounds(const Rect& r, float dx, float dy, float sx, float sy) {
  const float x1 = r.min_x * sx;
  const float x2 = r.max_x * sx;
  const float y1 = r.min_y * sy;
  const float y2 = r.max_y * sy;
  return Rect{(x1 < x2 ? x1 : x2) + dx, (y1 < y2 ? y1 : y2) + dy, (x1 < x2 ? x2 : x1) + dx, (y1 < y2 ? y2 : y1) + dy};
}

}  // namespace quillmere::core
