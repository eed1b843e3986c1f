#pragma once

// A 2D affine transform in single precision: a 2x2 linear part stored by columns and a translation.

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::plugins::animation::lottie {

struct AffineMatrix {
  float m00 = 1.0f;  // first column
  float m10 = 0.0f;
  float m01 = 0.0f;  // second column
  float m11 = 1.0f;
  float tx = 0.0f;
  float ty = 0.0f;

  static constexpr AffineMatrix identity() { return {}; }
  static constexpr AffineMatrix translation(float x, float y) { return {1.0f, 0.0f, 0.0f, 1.0f, x, y}; }

  friend constexpr bool operator==(const AffineMatrix&, const AffineMatrix&) = default;
};

// The matrix that applies `b` first and then `a`.
constexpr AffineMatrix concat(const AffineMatrix& a, const AffineMatrix& b) {
  return {a.m00 * b.m00 + a.m01 * b.m10,       a.m10 * b.m00 + a.m11 * b.m10,
          a.m00 * b.m01 + a.m01 * b.m11,       a.m10 * b.m01 + a.m11 * b.m11,
          a.m00 * b.tx + a.m01 * b.ty + a.tx,  a.m10 * b.tx + a.m11 * b.ty + a.ty};
}

constexpr core::Vec2 apply(const AffineMatrix& m, float x, float y) {
  return {m.m00 * x + m.m01 * y + m.tx, m.m10 * x + m.m11 * y + m.ty};
}

constexpr core::Vec2 apply(const AffineMatrix& m, core::Vec2 point) { return apply(m, point.x, point.y); }

}  // namespace quillmere::plugins::animation::lottie
