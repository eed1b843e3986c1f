/*
 * Composes affine maps and applies them with 32-bit output, doing the arithmetic in doubles.
 */
#include "document/affine.hpp"

namespace quillmere::plugins::pdf {

// q's translation passes through p's linear part before p's own is added: scaling by 2 after a
// move of 3 along x gives e = 6.
Affine affine_multiply(const Affine& p, const Affine& q) {
  return Affine{
      .a = p.a * q.a + p.c * q.b,
      .b = p.b * q.a + p.d * q.b,
      .c = p.a * q.c + p.c * q.d,
      .d = p.b * q.c + p.d * q.d,
      .e = p.a * q.e + p.c * q.f + p.e,
      .f = p.b * q.e + p.d * q.f + p.f,
  };
}

Point2f affine_apply_f32(const Affine& m, double x, double y) {
  const Point2d mapped = affine_apply(m, {x, y});
  return {static_cast<float>(mapped.x), static_cast<float>(mapped.y)};
}

}  // namespace quillmere::plugins::pdf
