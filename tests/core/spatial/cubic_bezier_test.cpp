/*
 * Checks the point on a cubic Bézier curve at parameter t: at both ends, at the middle of an arch
 * and on a straight line.
 */
#include "quillmere/core/spatial/cubic_bezier.hpp"

#include <gtest/gtest.h>

namespace quillmere::core {
namespace {

TEST(CubicBezierPoint, EndsAtItsEndPointsAndWeighsTheControlsBetween) {
  struct Case {
    const char* name;
    Vec2 p0, c1, c2, p3;
    float t;
    Vec2 expected;
  };
  // For the arch the weights at t 0.5 are 1/8, 3/8, 3/8, 1/8, so x is 4 * 3/8 + 4 * 1/8 = 2 and y
  // is 4 * 6/8 = 3.
  const Case cases[] = {
      {"t 0 is the start", {1, 2}, {5, 9}, {-3, 4}, {7, 8}, 0.0f, {1, 2}},
      {"t 1 is the end", {1, 2}, {5, 9}, {-3, 4}, {7, 8}, 1.0f, {7, 8}},
      {"the middle of an arch", {0, 0}, {0, 4}, {4, 4}, {4, 0}, 0.5f, {2, 3}},
      {"controls at the thirds make a straight, even line", {0, 0}, {1, 0}, {2, 0}, {3, 0}, 0.25f, {0.75f, 0}},
  };
  for (const Case& c : cases) {
    const Vec2 point = cubic_bezier_point(c.p0, c.c1, c.c2, c.p3, c.t);
    EXPECT_FLOAT_EQ(point.x, c.expected.x) << c.name;
    EXPECT_FLOAT_EQ(point.y, c.expected.y) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::core
