/*
 * Tests the outline geometry: splitting cubics into quadratics, tight curve bounds and winding
 * numbers. The cubic tests evaluate both kinds of curve independently with the helpers here and
 * measure how far apart they lie, so they do not depend on how the splitting is done.
 */
#include "outline.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace {

using namespace kavelo::font_atlas;

// The Bernstein form, written out so that the reference curve does not come from the code under
// test.
Point cubic_at(Point p0, Point p1, Point p2, Point p3, double t) {
  const double u = 1 - t;
  return {u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x,
          u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y};
}

Point quad_at(const Quad& q, double t) {
  const double u = 1 - t;
  return {u * u * q.p0.x + 2 * u * t * q.p1.x + t * t * q.p2.x, u * u * q.p0.y + 2 * u * t * q.p1.y + t * t * q.p2.y};
}

// Largest distance from points of the quadratics to the cubic (sampled densely).
double deviation(const std::vector<Quad>& quads, Point p0, Point p1, Point p2, Point p3) {
  // For each sampled point of the quadratics the nearest of 4001 cubic samples is taken, and the
  // largest of those distances is returned. It measures one way only: a stretch of the cubic that
  // no quadratic covers would not raise it, which is why the test also checks the ends and joints.
  std::vector<Point> cubic;
  for (int i = 0; i <= 4000; ++i) cubic.push_back(cubic_at(p0, p1, p2, p3, i / 4000.0));
  double worst = 0;
  for (const auto& q : quads) {
    for (int i = 0; i <= 50; ++i) {
      const Point p = quad_at(q, i / 50.0);
      double best = 1e9;
      for (const auto& c : cubic) best = std::min(best, std::hypot(p.x - c.x, p.y - c.y));
      worst = std::max(worst, best);
    }
  }
  return worst;
}

TEST(CubicToQuadratics, StaysWithinTheToleranceAndJoinsUp) {
  struct Case {
    Point p0, p1, p2, p3;
  };
  const Case cases[] = {
      {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}},  // an arch
      {{0, 0}, {1000, 1000}, {0, 1000}, {1000, 0}},  // a loop-like S
      {{0, 0}, {300, 0}, {700, 0}, {1000, 0}},       // a straight line
  };
  for (double tolerance : {0.5, 4.0}) {
    for (const auto& c : cases) {
      std::vector<Quad> quads;
      cubic_to_quadratics(c.p0, c.p1, c.p2, c.p3, tolerance, quads);
      ASSERT_FALSE(quads.empty());
      EXPECT_EQ(quads.front().p0.x, c.p0.x);
      EXPECT_EQ(quads.back().p2.y, c.p3.y);
      for (std::size_t i = 1; i < quads.size(); ++i) {
        // Neighbours must share their joint exactly; even a rounding gap would leave the outline
        // open.
        EXPECT_EQ(quads[i].p0.x, quads[i - 1].p2.x);
        EXPECT_EQ(quads[i].p0.y, quads[i - 1].p2.y);
      }
      // The extra 0.05 allows for measuring to samples of the cubic, which are never nearer than
      // the curve itself.
      EXPECT_LE(deviation(quads, c.p0, c.p1, c.p2, c.p3), tolerance + 0.05) << quads.size() << " pieces";
    }
  }
  std::vector<Quad> coarse, fine;
  cubic_to_quadratics({0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, 4.0, coarse);
  cubic_to_quadratics({0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}, 0.5, fine);
  EXPECT_LT(coarse.size(), fine.size());
}

TEST(CurveBounds, IncludeTheExtremumOfEachAxis) {
  // At t = 0.5 the height is 2 * 0.5 * 0.5 * 100 = 50, the top of the curve.
  const Box box = curve_bounds({Quad{{0, 0}, {50, 100}, {100, 0}}});
  EXPECT_DOUBLE_EQ(box.x_min, 0);
  EXPECT_DOUBLE_EQ(box.x_max, 100);
  EXPECT_DOUBLE_EQ(box.y_max, 50);  // the control point at 100 is never reached
}

TEST(WindingNumber, CountsASquareAndItsHole) {
  const auto line = [](Point a, Point b) { return Quad{a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b}; };
  // The outer square and the inner one run in opposite directions, so their turns cancel inside
  // the hole. Drawn the same way round, they would add up and (5, 5) would count as filled.
  std::vector<Quad> ring = {line({0, 0}, {10, 0}), line({10, 0}, {10, 10}), line({10, 10}, {0, 10}),
                            line({0, 10}, {0, 0}),  line({3, 3}, {3, 7}),   line({3, 7}, {7, 7}),
                            line({7, 7}, {7, 3}),   line({7, 3}, {3, 3})};
  EXPECT_NE(winding_number(ring, {1, 5}), 0);
  EXPECT_EQ(winding_number(ring, {5, 5}), 0);
  EXPECT_EQ(winding_number(ring, {12, 5}), 0);
  EXPECT_NE(winding_number(ring, {5, 1}), 0);
}

}  // namespace
