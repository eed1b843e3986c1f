#pragma once

#include "document/model.hpp"

namespace quillmere::plugins::pdf {

struct Point2d {
  double x = 0;
  double y = 0;

  friend bool operator==(const Point2d&, const Point2d&) = default;
};

// A 2×3 affine map in SVG matrix order: x' = a·x + c·y + e, y' = b·x + d·y + f. Kept in 64-bit floats so
// that long chains of nested transforms do not drift before the result is narrowed.
struct Affine {
  double a = 1;
  double b = 0;
  double c = 0;
  double d = 1;
  double e = 0;
  double f = 0;

  friend bool operator==(const Affine&, const Affine&) = default;
};

// The map that applies q first, then p.
Affine affine_multiply(const Affine& p, const Affine& q);

// Inline: meshes map every output vertex through it.
inline Point2d affine_apply(const Affine& m, Point2d point) {
  return {m.a * point.x + m.c * point.y + m.e, m.b * point.x + m.d * point.y + m.f};
}
// The mapped point narrowed to 32-bit floats, as page documents store it.
Point2f affine_apply_f32(const Affine& m, double x, double y);
// Only the linear part (no translation): how a displacement, such as a half-width offset, is mapped.
inline Point2d affine_apply_linear(const Affine& m, Point2d vector) {
  return {m.a * vector.x + m.c * vector.y, m.b * vector.x + m.d * vector.y};
}

}  // namespace quillmere::plugins::pdf
