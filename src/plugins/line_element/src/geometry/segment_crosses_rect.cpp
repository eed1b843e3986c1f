#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::line_element {

namespace {

constexpr float rect_shrink = 0.5f;
// An axis along which the segment moves less than this cannot be divided by: its coordinate must lie in
// the slab, and it does not narrow the parameter.
constexpr float still_axis_extent = 1e-6f;
constexpr float last_crossing_entry = 0.999f;

// Narrows [entry, exit] to where the segment from `from` moving by `delta` lies within [low, high];
// false when it never does.
bool clip_to_slab(float from, float delta, float low, float high, float& entry, float& exit) {
  if (std::abs(delta) < still_axis_extent) return from >= low && from <= high;
  const float at_low = (low - from) / delta;
  const float at_high = (high - from) / delta;
  entry = std::max(entry, std::min(at_low, at_high));
  exit = std::min(exit, std::max(at_low, at_high));
  return entry <= exit;
}

}  // namespace

bool segment_crosses_rect(float x0, float y0, float x1, float y1, const core::Rect& rect) {
  const core::Rect inner{rect.min_x + rect_shrink, rect.min_y + rect_shrink, rect.max_x - rect_shrink,
                         rect.max_y - rect_shrink};
  if (!(inner.min_x < inner.max_x) || !(inner.min_y < inner.max_y)) return false;
  float entry = 0.0f;
  float exit = 1.0f;
  if (!clip_to_slab(x0, x1 - x0, inner.min_x, inner.max_x, entry, exit)) return false;
  if (!clip_to_slab(y0, y1 - y0, inner.min_y, inner.max_y, entry, exit)) return false;
  return entry < last_crossing_entry;
}

}  // namespace quillmere::plugins::line_element
