/*
 * Weights the four control points by the cubic Bernstein polynomials, which sum to one; t is not
 * clamped, so values outside 0 to 1 extrapolate.
 */
#include "quillmere/core/spatial/cubic_bezier.hpp"

namespace quillmere::core {

Vec2 cubic_bezier_point(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3, float t) {
  const float u = 1.0f - t;
  const float w0 = u * u * u;
  const float w1 = 3.0f * u * u * t;
  const float w2 = 3.0f * u * t * t;
  const float w3 = t * t * t;
  return {w0 * p0.x + w1 * c1.x + w2 * c2.x + w3 * p3.x, w0 * p0.y + w1 * c1.y + w2 * c2.y + w3 * p3.y};
}

}  // namespace quillmere::core
