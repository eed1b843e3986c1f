#pragma once

#include <cmath>

#include "quillmere/core/spatial/vec2.hpp"

// The few vector operations the connector geometry shares, all in 32-bit floats.
namespace quillmere::plugins::line_element {

inline float dot(core::Vec2 a, core::Vec2 b) { return a.x * b.x + a.y * b.y; }

inline float length_squared(core::Vec2 v) { return dot(v, v); }

inline float length(core::Vec2 v) { return std::sqrt(length_squared(v)); }

inline float distance(core::Vec2 a, core::Vec2 b) { return length(a - b); }

// The per-axis product.
inline core::Vec2 scaled(core::Vec2 v, core::Vec2 factors) { return {v.x * factors.x, v.y * factors.y}; }

inline core::Vec2 rotated(core::Vec2 v, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  return {v.x * c - v.y * s, v.x * s + v.y * c};
}

// The vector times the reciprocal of its length; a zero (or non-finite) vector, whose reciprocal is not a
// finite positive number, gives the zero vector instead of NaNs.
inline core::Vec2 normalized_or_zero(core::Vec2 v) {
  const float reciprocal = 1.0f / length(v);
  if (!std::isfinite(reciprocal) || !(reciprocal > 0.0f)) return {};
  return v * reciprocal;
}

}  // namespace quillmere::plugins::line_element
