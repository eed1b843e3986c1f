#pragma once

#include <cmath>

#include "quillmere/plugins/mindmap_node/components.hpp"

// Shared arithmetic of the node refresh. Bounds go through fmax/fmin, which drop a NaN operand, so a size that
// is not a number counts as its lower bound and a font size is always defined.
namespace quillmere::plugins::mindmap_node {

// The title box's padding at a font size: 0.08 of it, at least one unit.
inline float title_padding(float font_size) { return std::fmax(0.08f * font_size, 1.0f); }

// Within a hundredth: the box settings are left alone inside that. A NaN is never close.
inline bool sizes_close(float a, float b) { return std::fabs(a - b) <= 0.01f; }

inline float clamp_ignoring_nan(float value, float low, float high) {
  return std::fmin(std::fmax(value, low), high);
}

}  // namespace quillmere::plugins::mindmap_node
