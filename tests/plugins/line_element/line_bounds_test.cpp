/*
 * Checks the boxes around lines and polylines from the inside out: the turning points of a cubic,
 * the box of one curve, then whole connectors with thickness, arrowheads, miters and closing
 * segments. The expected numbers follow one pattern: the extent of the path, heads and miters,
 * grown on every side by half the thickness plus 0.5. Thickness 2 thus adds 1.5 and thickness 10
 * adds 5.5. Later tests reuse cubic_bezier_bounds and add_miter_bounds to build expectations, so a
 * failure in those functions' own tests should be looked at first.
 */
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line_element {
namespace {

using core::LineGeometry;
using core::LineJoint;
using core::PolylineGeometry;
using core::PolylineHandle;
using core::Rect;

// The arrow argument is a bit set: 1 puts a head at the end, 2 at the start, 3 at both.
LineGeometry bounds_line(Vec2 start, Vec2 end, float thickness, std::uint32_t arrow = 0) {
  LineGeometry line;
  line.start = start;
  line.end = end;
  line.thickness = thickness;
  line.arrow = arrow;
  return line;
}

// The right angle (0, 0), (100, 0), (100, 100) at thickness 10: its miter point is (105, −5).
PolylineGeometry right_angle() {
  PolylineGeometry polyline;
  polyline.points = {{0, 0}, {100, 0}, {100, 100}};
  polyline.thickness = 10;
  return polyline;
}

TEST(CubicDerivativeRoots, LinearQuadraticAndNone) {
  // Without a t² term the derivative is linear: one root.
  const auto apex = cubic_derivative_roots(0, 100, 100, 0);
  ASSERT_EQ(apex.count, 1u);
  EXPECT_FLOAT_EQ(apex.values[0], 0.5f);
  // An S curve turns twice inside the span.
  const auto s_curve = cubic_derivative_roots(0, 100, -100, 0);
  ASSERT_EQ(s_curve.count, 2u);
  EXPECT_NEAR(s_curve.values[0], 0.78868f, 1e-4f);
  EXPECT_NEAR(s_curve.values[1], 0.21132f, 1e-4f);
  // Monotonic and constant coordinates have none inside (0, 1).
  EXPECT_EQ(cubic_derivative_roots(0, 0, 100, 100).count, 0u);
  EXPECT_EQ(cubic_derivative_roots(5, 5, 5, 5).count, 0u);
}

TEST(CubicBezierBounds, TrueExtremaNotControlPoints) {
  // In y the controls are 0, 100, 100, 0, and the curve peaks at t = 0.5 with 0.75 · 100 = 75; x
  // only rises from 0 to 100.
  EXPECT_EQ(cubic_bezier_bounds({0, 0}, {0, 100}, {100, 100}, {100, 0}), (Rect{0, 0, 100, 75}));
}

// At thickness 2 a head's tip reaches 8 past the endpoint and its base corners lie 11 to each
// side. With the margin of 1.5, an arrow at x = 100 gives 109.5 and ±12.5.
TEST(LineBounds, Table) {
  struct Case {
    const char* name;
    LineGeometry line;
    Rect expected;
  };
  LineGeometry curve = bounds_line({0, 0}, {100, 0}, 2);
  curve.ctrl1 = Vec2{0, 100};
  curve.ctrl2 = Vec2{100, 100};
  // With only one control the path is not a curve, yet that control still gives the start its
  // direction.
  LineGeometry lone_ctrl1 = bounds_line({0, 0}, {100, 0}, 2);
  lone_ctrl1.ctrl1 = Vec2{0, 100};
  LineGeometry lone_ctrl1_arrow = lone_ctrl1;
  lone_ctrl1_arrow.arrow = 2;
  const Case cases[] = {
      {"plain line", bounds_line({0, 0}, {100, 0}, 2), {-1.5f, -1.5f, 101.5f, 1.5f}},
      {"arrow at the end", bounds_line({0, 0}, {100, 0}, 2, 1), {-1.5f, -12.5f, 109.5f, 12.5f}},
      {"arrows at both ends", bounds_line({0, 0}, {100, 0}, 2, 3), {-9.5f, -12.5f, 109.5f, 12.5f}},
      {"curve reaches its apex, not its controls", curve, {-1.5f, -1.5f, 101.5f, 76.5f}},
      {"a lone ctrl1 leaves the path straight", lone_ctrl1, {-1.5f, -1.5f, 101.5f, 1.5f}},
      // The start's head points away from (0, 100): straight up, tip reaching (0, −8), base corners at x ±11.
      {"a lone ctrl1 still orients the start's head", lone_ctrl1_arrow, {-12.5f, -9.5f, 101.5f, 15.5f}},
      {"a point with arrows adds no head", bounds_line({5, 5}, {5, 5}, 2, 3), {3.5f, 3.5f, 6.5f, 6.5f}},
  };
  for (const Case& c : cases) EXPECT_EQ(line_bounds(c.line), c.expected) << c.name;
}

// The miter point (105, −5) widens the box only to the right and at the smallest y, to 110.5 and
// -10.5. A handle list switches the miter off even when all its entries are empty.
TEST(PolylineBounds, MiterOnlyOnSharpSolidOrDashedJointsWithoutHandles) {
  struct Case {
    const char* name;
    PolylineGeometry polyline;
    Rect expected;
  };
  const Rect with_miter{-5.5f, -10.5f, 110.5f, 105.5f};
  const Rect without_miter{-5.5f, -5.5f, 105.5f, 105.5f};
  // Applies one change to a new right angle, so a case differs from the first in a single
  // property.
  auto variant = [](auto change) {
    PolylineGeometry polyline = right_angle();
    change(polyline);
    return polyline;
  };
  const Case cases[] = {
      {"sharp solid", right_angle(), with_miter},
      {"sharp dashed", variant([](PolylineGeometry& p) { p.pattern = PolylineGeometry::dashed; }), with_miter},
      {"rounded", variant([](PolylineGeometry& p) { p.joint = LineJoint::Rounded; }), without_miter},
      {"dotted", variant([](PolylineGeometry& p) { p.pattern = PolylineGeometry::dotted; }), without_miter},
      {"wavy", variant([](PolylineGeometry& p) { p.pattern = PolylineGeometry::wavy; }), without_miter},
      {"round caps", variant([](PolylineGeometry& p) { p.round_caps = true; }), without_miter},
      {"all-empty handles",
       variant([](PolylineGeometry& p) { p.handles = std::vector<PolylineHandle>(3); }), without_miter},
  };
  for (const Case& c : cases) EXPECT_EQ(polyline_bounds(c.polyline), c.expected) << c.name;
}

TEST(PolylineBounds, AutoSmoothFollowsTheCurvesWithoutMiter) {
  PolylineGeometry polyline = right_angle();
  polyline.auto_smooth = true;
  const Rect box = polyline_bounds(polyline);
  const auto handles = auto_smooth_handles(polyline.points);
  // The smoothed corner bulges past (100, 0): beyond x = 100 and y = 0, where the box follows the curves.
  EXPECT_GT(box.max_x, 105.5f);
  EXPECT_LT(box.min_y, -5.5f);
  // Handles are offsets from their own points, so they are added to the points to get the curve's
  // controls. Only the first segment is rebuilt, as it holds the smallest y.
  const Rect curve = cubic_bezier_bounds(polyline.points[0], polyline.points[0] + *handles[0].out,
                                         polyline.points[1] + *handles[1].in, polyline.points[1]);
  EXPECT_FLOAT_EQ(box.min_y, curve.min_y - 5.5f);
}

// The function only ever grows the box it is given, so an unchanged box means that no miter was
// added.
TEST(AddMiterBounds, ReversalsStraightTurnsAndLimit) {
  const Rect start{0, 0, 0, 0};
  Rect box = start;
  add_miter_bounds({0, 0}, {100, 0}, {0, 0}, 5, 5, box);
  EXPECT_EQ(box, start) << "a full reversal has no outer corner";
  add_miter_bounds({0, 0}, {100, 0}, {200, 0.01f}, 5, 5, box);
  EXPECT_EQ(box, start) << "an almost straight turn";
  add_miter_bounds({0, 0}, {0, 0}, {100, 100}, 5, 5, box);
  EXPECT_EQ(box, start) << "a segment without length";

  // Turning back to within a hair of the way it came: the miter stops at five half widths.
  Rect sharp{100, 0, 100, 0};
  add_miter_bounds({0, 0}, {100, 0}, {0, 1}, 5, 5, sharp);
  EXPECT_NEAR(sharp.max_x, 125, 0.01f);
  EXPECT_NEAR(sharp.min_y, -0.125f, 0.01f);
}

TEST(PolylineBounds, PointsArrowsAndClosing) {
  PolylineGeometry none;
  none.arrow = 3;
  EXPECT_EQ(polyline_bounds(none), (Rect{0, 0, 0, 0})) << "no points";

  PolylineGeometry one;
  one.points = {{10, 20}};
  one.thickness = 2;
  one.arrow = 3;
  EXPECT_EQ(polyline_bounds(one), (Rect{8.5f, 18.5f, 11.5f, 21.5f})) << "one point: margin, no heads";

  PolylineGeometry arrowed;
  arrowed.points = {{0, 0}, {100, 0}};
  arrowed.thickness = 2;
  arrowed.arrow = 3;
  EXPECT_EQ(polyline_bounds(arrowed), (Rect{-9.5f, -12.5f, 109.5f, 12.5f}));
  // A stored out offset turns the start's head away from it, here to point along −y.
  arrowed.handles = std::vector<PolylineHandle>{{std::nullopt, Vec2{0, 30}}, {}};
  arrowed.arrow = 2;
  EXPECT_EQ(polyline_bounds(arrowed), (Rect{-12.5f, -9.5f, 101.5f, 15.5f}));

  PolylineGeometry pair;
  pair.points = {{0, 0}, {10, 0}};
  // The in offset of the first point and the out offset of the last shape only the closing
  // segment, so they must leave no trace when there is none.
  pair.handles = std::vector<PolylineHandle>{{Vec2{0, 40}, std::nullopt}, {std::nullopt, Vec2{0, 40}}};
  pair.thickness = 1;
  pair.closed = true;
  EXPECT_EQ(polyline_bounds(pair), (Rect{-1, -1, 11, 1})) << "two points never close";

  PolylineGeometry triangle;
  triangle.points = {{0, 0}, {10, 0}, {10, 10}};
  triangle.handles = std::vector<PolylineHandle>{{Vec2{-20, 0}, std::nullopt}, {}, {std::nullopt, Vec2{0, 20}}};
  triangle.thickness = 1;
  const Rect open = polyline_bounds(triangle);
  triangle.closed = true;
  const Rect closed = polyline_bounds(triangle);
  EXPECT_EQ(open, (Rect{-1, -1, 11, 11}));
  // The closing segment runs from the last point back to the first, with controls (10, 10) + (0,
  // 20) and (0, 0) + (-20, 0).
  const Rect closing = cubic_bezier_bounds({10, 10}, {10, 30}, {-20, 0}, {0, 0});
  EXPECT_FLOAT_EQ(closed.min_x, closing.min_x - 1);
  EXPECT_FLOAT_EQ(closed.max_y, closing.max_y + 1);
}

TEST(PolylineBounds, ClosedPolylineMitersEveryCorner) {
  // A closed right triangle: the corners at the first and last points stick out as well as the middle one.
  PolylineGeometry triangle;
  triangle.points = {{0, 0}, {100, 0}, {100, 100}};
  triangle.thickness = 10;
  triangle.closed = true;
  const Rect box = polyline_bounds(triangle);
  // Starts from the box of the points; the three calls then take each corner with its neighbours,
  // wrapping around at the ends, before the margin of 5.5 is added.
  Rect expected{0, 0, 100, 100};
  add_miter_bounds({100, 100}, {0, 0}, {100, 0}, 5, 5, expected);
  add_miter_bounds({0, 0}, {100, 0}, {100, 100}, 5, 5, expected);
  add_miter_bounds({100, 0}, {100, 100}, {0, 0}, 5, 5, expected);
  EXPECT_EQ(box, (Rect{expected.min_x - 5.5f, expected.min_y - 5.5f, expected.max_x + 5.5f, expected.max_y + 5.5f}));
  // The 45 degree corner at (100, 100) has a miter about 13.07 long, under the cap of 25, which
  // takes the box to roughly 117.6.
  EXPECT_GT(box.max_y, 105.5f + 5) << "the miter at the last point reaches below the last point";
}

}  // namespace
}  // namespace quillmere::plugins::line_element
