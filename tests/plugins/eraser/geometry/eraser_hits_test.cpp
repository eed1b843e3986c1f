/*
 * Checks the eraser's geometry on literal input, without a board or a world. The pieces form a
 * chain: the zoom gives a radius, the radius spaces the points at which a move is sampled, and at
 * such a point a stroke is tested by its distance to the curve or, for a brush, by its outline.
 * The tests share no state, and most walk a table of cases whose name is printed on failure.
 */
#include "geometry/eraser_hits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace quillmere::plugins::eraser {
namespace {

using core::StrokeGeometry;
using core::StrokeHandle;
using core::Vec2;

// The radius is 8 / max(zoom, 0.01), so it stops growing at 8 / 0.01 = 800. Zero and negative
// zooms fall under the same floor instead of dividing by zero or turning the radius negative.
TEST(EraserRadius, EightScreenPixelsWithTheZoomHeldAtOneHundredth) {
  struct Case {
    const char* name;
    float zoom;
    float radius;
  };
  const Case cases[] = {
      {"zoom 1", 1.0f, 8.0f},     {"zoom 2", 2.0f, 4.0f},        {"zoom 0.01", 0.01f, 800.0f},
      {"zoom 0.005", 0.005f, 800.0f}, {"zoom 0", 0.0f, 800.0f},  {"negative zoom", -3.0f, 800.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(eraser_radius(c.zoom), c.radius) << c.name;
}

// The spacing is three quarters of the radius, 6. 100 / 6 = 16.7 rounds up to 17 equal steps of
// about 5.88, and 17 steps have 18 points.
TEST(SweepPoints, AHundredUnitMoveAtZoomOneTakesEighteenStepsBothEndsIncluded) {
  const auto points = sweep_points({0, 0}, {100, 0}, 8.0f);
  ASSERT_EQ(points.size(), 18u);
  EXPECT_EQ(points.front(), (Vec2{0, 0}));
  EXPECT_EQ(points.back(), (Vec2{100, 0}));
  for (std::size_t k = 1; k < points.size(); ++k) {
    EXPECT_NEAR(points[k].x - points[k - 1].x, 100.0f / 17.0f, 1e-4f) << k;
    EXPECT_EQ(points[k].y, 0.0f);
  }
}

TEST(SweepPoints, StepsNeverExceedThreeQuartersOfTheRadius) {
  struct Case {
    const char* name;
    Vec2 from, to;
    float radius;
    std::size_t count;
  };
  // The number of points is the length over the spacing, rounded up, plus one, with at least one
  // step: 6 / 6 gives 2 points and 6.01 / 6 gives 3. A zero radius falls back to a spacing of
  // 0.01, hence 1 / 0.01 + 1 = 101. An infinite or NaN length has no usable step count, so it is
  // held at one step.
  const Case cases[] = {
      {"exactly one spacing", {0, 0}, {6, 0}, 8.0f, 2},
      {"just over one spacing", {0, 0}, {6.01f, 0}, 8.0f, 3},
      {"diagonal", {0, 0}, {30, 40}, 8.0f, 10},  // 50 / 6 → 9 steps
      {"no move still applies the disc at both ends", {5, 5}, {5, 5}, 8.0f, 2},
      {"a zero radius steps a hundredth at most", {0, 0}, {1, 0}, 0.0f, 101},
      {"an infinite move is one step", {0, 0}, {INFINITY, 0}, 8.0f, 2},
      {"a NaN move is one step", {0, 0}, {NAN, 0}, 8.0f, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sweep_points(c.from, c.to, c.radius).size(), c.count) << c.name;
  }
}

StrokeGeometry polyline(std::vector<Vec2> points, float thickness = 2.0f) {
  StrokeGeometry stroke;
  stroke.points = std::move(points);
  stroke.thickness = thickness;
  return stroke;
}

TEST(StrokeCurveWithin, StraightSegmentsByTheirDistance) {
  const StrokeGeometry stroke = polyline({{0, 0}, {100, 0}, {100, 100}});
  struct Case {
    const char* name;
    Vec2 q;
    float tolerance;
    bool touched;
  };
  const Case cases[] = {
      {"on the first segment", {50, 0}, 0.0f, true},
      {"at the tolerance, edge included", {50, 9}, 9.0f, true},
      {"just beyond", {50, 9.01f}, 9.0f, false},
      {"near the second segment only", {108, 60}, 9.0f, true},
      {"past the end", {100, 112}, 9.0f, false},
      {"inside the corner, far from both", {50, 50}, 9.0f, false},
  };
  for (const Case& c : cases) EXPECT_EQ(stroke_curve_within(stroke, c.q, c.tolerance), c.touched) << c.name;
}

TEST(StrokeCurveWithin, CurvedSegmentsByTheCurveNotTheChord) {
  // An arch from (0, 0) to (100, 0) whose top lies at y = 75.
  StrokeGeometry stroke = polyline({{0, 0}, {100, 0}});
  // Handles are offsets from their own point, the incoming one first and the outgoing one second.
  // The control points are therefore (0, 100) and (100, 100), and halfway along the cubic y is 3/8
  // * 100 + 3/8 * 100 = 75.
  stroke.handles = std::vector<StrokeHandle>{{std::nullopt, Vec2{0, 100}}, {Vec2{0, 100}, std::nullopt}};
  EXPECT_TRUE(stroke_curve_within(stroke, {50, 72}, 4.0f)) << "near the apex";
  EXPECT_FALSE(stroke_curve_within(stroke, {50, 0}, 4.0f)) << "on the chord, far from the curve";

  // A handle whose index is past the points is no handle: the segment stays straight.
  StrokeGeometry straight = polyline({{0, 0}, {100, 0}});
  // The two points have empty handles; the third entry, at index 2, belongs to no point and must
  // not bend the segment.
  straight.handles = std::vector<StrokeHandle>{{}, {}, {Vec2{0, 100}, Vec2{0, 100}}};
  EXPECT_TRUE(stroke_curve_within(straight, {50, 0}, 1.0f));
}

TEST(StrokeCurveWithin, AStrokeOfOnePointOrNoneIsNeverTouched) {
  EXPECT_FALSE(stroke_curve_within(polyline({{0, 0}}), {0, 0}, 1000.0f));
  EXPECT_FALSE(stroke_curve_within(polyline({}), {0, 0}, 1000.0f));
}

TEST(StrokeCurveWithin, ANaNToleranceTouchesNothing) {
  // The point lies on the line, so the distance is 0 and the answer rests on the comparison alone.
  // Comparisons with NaN are false, so the check has to ask whether the distance is within the
  // tolerance, not whether it is beyond it.
  EXPECT_FALSE(stroke_curve_within(polyline({{0, 0}, {10, 0}}), {5, 0}, NAN));
}

TEST(OutlineContains, EvenOddRule) {
  const std::vector<Vec2> square{{0, 0}, {100, 0}, {100, 100}, {0, 100}};
  // A U shape: the notch between its arms is outside.
  const std::vector<Vec2> u_shape{{0, 0}, {30, 0}, {30, 70}, {70, 70}, {70, 0}, {100, 0}, {100, 100}, {0, 100}};
  // A five-pointed star drawn as one crossing path: its centre is covered twice, so even-odd leaves it out.
  std::vector<Vec2> star;
  // Each step turns by 144 degrees, which skips one corner of the pentagon and makes the path
  // cross itself. The first corner is (0, -100), so (0, -80) lies inside that tip, where the path
  // goes round just once.
  for (int k = 0; k < 5; ++k) {
    const double angle = -M_PI / 2 + k * 4 * M_PI / 5;
    star.push_back({static_cast<float>(100 * std::cos(angle)), static_cast<float>(100 * std::sin(angle))});
  }
  struct Case {
    const char* name;
    const std::vector<Vec2>* outline;
    Vec2 q;
    bool inside;
  };
  const Case cases[] = {
      {"square centre", &square, {50, 50}, true},
      {"beside the square", &square, {150, 50}, false},
      {"above the square", &square, {50, -1}, false},
      {"U arm", &u_shape, {15, 40}, true},
      {"U notch", &u_shape, {50, 40}, false},
      {"U base", &u_shape, {50, 85}, true},
      {"star point", &star, {0, -80}, true},
      {"star centre, covered twice", &star, {0, 0}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(outline_contains(*c.outline, c.q), c.inside) << c.name;
}

TEST(BrushOutlineTouched, InsideAnywhereElseNearAnEdgeIncludingTheClosingOne) {
  const std::vector<Vec2> square{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
  EXPECT_TRUE(brush_outline_touched(square, {500, 500}, 1.0f)) << "far from every edge, inside";
  // The outline does not repeat its first point. The edge from (0, 1000) back to (0, 0) is
  // implied, and it is the one edge within 4 of this point.
  EXPECT_TRUE(brush_outline_touched(square, {-3, 500}, 4.0f)) << "outside, near the closing edge";
  EXPECT_FALSE(brush_outline_touched(square, {-5, 500}, 4.0f));

  const std::vector<Vec2> two{{0, 0}, {100, 0}};
  EXPECT_TRUE(brush_outline_touched(two, {50, 3}, 4.0f)) << "two points: by the distance to the edge";
  EXPECT_FALSE(brush_outline_touched(two, {50, 5}, 4.0f));
  EXPECT_FALSE(brush_outline_touched(std::vector<Vec2>{{0, 0}}, {0, 0}, 4.0f)) << "one point has no edge";
  EXPECT_FALSE(brush_outline_touched(std::vector<Vec2>{}, {0, 0}, 4.0f));
}

}  // namespace
}  // namespace quillmere::plugins::eraser
