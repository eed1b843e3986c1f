/*
 * Checks the geometry of curved lines and polylines against points and lengths that can be worked
 * out by hand. Lower-level cubic functions are tested first, then the mapping from a position
 * along a line or path to a point, then the inverse from a point to the nearest position, and
 * finally the handles that shape a polyline. Positions are fractions of length, not the curve
 * parameter. A line's control points are absolute, whereas polyline handles are offsets from their
 * points. The tests share no state, and many reuse one symmetric arch with its apex at (50, 75).
 */
#include "quillmere/plugins/line_element/geometry/curves.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace quillmere::plugins::line_element {
namespace {

using core::LineGeometry;
using core::PolylineGeometry;
using core::PolylineHandle;


// Assigns neither control point, so tests can add just one of them and check that the line stays
// straight.
LineGeometry straight_line(Vec2 start, Vec2 end) {
  LineGeometry line;
  line.start = start;
  line.end = end;
  return line;
}

// Sets both control points, which a line needs before it bends. They are absolute positions, not
// offsets from the ends.
LineGeometry curved_line(Vec2 start, Vec2 c1, Vec2 c2, Vec2 end) {
  LineGeometry line = straight_line(start, end);
  line.ctrl1 = c1;
  line.ctrl2 = c2;
  return line;
}

// Compares each coordinate separately, and prints the name on failure so that a table row can be
// identified.
void expect_point_near(Vec2 actual, Vec2 expected, float tolerance, const char* name) {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << name;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << name;
}

TEST(CubicBezier, PointSplitAndLength) {
  const Vec2 p0{0, 0}, c1{0, 100}, c2{100, 100}, p3{100, 0};
  EXPECT_EQ(core::cubic_bezier_point(p0, c1, c2, p3, 0), p0);
  EXPECT_EQ(core::cubic_bezier_point(p0, c1, c2, p3, 1), p3);
  // At one half the Bernstein weights are 1, 3, 3 and 1 over 8: x = (300 + 100) / 8 = 50 and y =
  // (300 + 300) / 8 = 75.
  EXPECT_EQ(core::cubic_bezier_point(p0, c1, c2, p3, 0.5f), (Vec2{50, 75}));

  // Repeated midpoints give the split: (0, 50), (50, 100), (100, 50), then (25, 75), (75, 75),
  // then (50, 75). The result holds four points for each half in path order, so the joint appears
  // twice, as the end of one half and the start of the other.
  const auto halves = split_cubic_half(p0, c1, c2, p3);
  const std::array<Vec2, 8> expected{Vec2{0, 0},   Vec2{0, 50},  Vec2{25, 75}, Vec2{50, 75},
                                     Vec2{50, 75}, Vec2{75, 75}, Vec2{100, 50}, Vec2{100, 0}};
  EXPECT_EQ(halves, expected);

  // Control points at the thirds of a straight run: every chord lies on the line.
  EXPECT_FLOAT_EQ(cubic_length(Vec2{0, 0}, Vec2{30, 0}, Vec2{60, 0}, Vec2{90, 0}), 90);
  // Chords cut corners: a bulging curve is measured a little short of its true length, never longer.
  const float bulge = cubic_length(p0, c1, c2, p3);
  // The exact length is 200: the speed along this arch is 300(1 - 2t + 2t²), which integrates to
  // 200 over 0 to 1. The upper bound must therefore stay strict, and the lower one limits how
  // coarse the chords may be.
  EXPECT_GT(bulge, 190);
  EXPECT_LT(bulge, 200);
}

TEST(CubicPointAtFraction, EndsAndArcLengthMiddle) {
  const Vec2 p0{0, 0}, c1{0, 100}, c2{100, 100}, p3{100, 0};
  EXPECT_EQ(cubic_point_at_fraction(p0, c1, c2, p3, 0), p0);
  // Fractions outside 0 to 1 are clamped to the ends, because a cubic is not extended past them.
  EXPECT_EQ(cubic_point_at_fraction(p0, c1, c2, p3, -1), p0);
  EXPECT_EQ(cubic_point_at_fraction(p0, c1, c2, p3, 1), p3);
  EXPECT_EQ(cubic_point_at_fraction(p0, c1, c2, p3, 7), p3);
  // The curve is symmetric, so half its arc length is its apex.
  expect_point_near(cubic_point_at_fraction(p0, c1, c2, p3, 0.5f), Vec2{50, 75}, 0.01f, "apex");
  // Control points bunched at the start make t run unevenly; the fraction still follows arc length.
  const Vec2 q = cubic_point_at_fraction(Vec2{0, 0}, Vec2{0, 0}, Vec2{0, 0}, Vec2{100, 0}, 0.25f);
  // Here x = 100t³, so using 0.25 as the parameter would give only about 1.56. A quarter of the
  // length is reached near t = 0.63. The wide tolerance leaves room for measuring length by
  // chords.
  EXPECT_NEAR(q.x, 25, 0.5f);
}

// Straight lines extrapolate beyond their ends while curves clamp. On the line from x = 10 to x =
// 30, position -0.5 gives 10 - 0.5 × 20 = 0.
TEST(LinePointAtPosition, Table) {
  struct Case {
    const char* name;
    LineGeometry line;
    float t;
    Vec2 expected;
  };
  LineGeometry only_ctrl1 = straight_line({0, 0}, {100, 0});
  only_ctrl1.ctrl1 = Vec2{50, 80};
  LineGeometry only_ctrl2 = straight_line({0, 0}, {100, 0});
  only_ctrl2.ctrl2 = Vec2{50, 80};
  const Case cases[] = {
      {"straight quarter", straight_line({0, 0}, {100, 0}), 0.25f, {25, 0}},
      {"straight 1.5 runs half a length past the end", straight_line({0, 0}, {100, 0}), 1.5f, {150, 0}},
      {"straight -0.5 runs back past the start", straight_line({10, 10}, {30, 10}), -0.5f, {0, 10}},
      {"a lone ctrl1 bends nothing", only_ctrl1, 0.5f, {50, 0}},
      {"a lone ctrl2 bends nothing", only_ctrl2, 0.75f, {75, 0}},
      {"curve at 1.5 is its end", curved_line({0, 0}, {0, 100}, {100, 100}, {100, 0}), 1.5f, {100, 0}},
      {"curve below 0 is its start", curved_line({0, 0}, {0, 100}, {100, 100}, {100, 0}), -3, {0, 0}},
      {"curve of coincident points is its start", curved_line({5, 5}, {5, 5}, {5, 5}, {5, 5}), 0.7f, {5, 5}},
  };
  // The curve's middle is checked apart from the table because its arc length is approximated and
  // needs a looser tolerance than these rows.
  for (const Case& c : cases) expect_point_near(line_point_at_position(c.line, c.t), c.expected, 1e-4f, c.name);
  expect_point_near(line_point_at_position(curved_line({0, 0}, {0, 100}, {100, 100}, {100, 0}), 0.5f), {50, 75},
                    0.01f, "curve middle by arc length");
}

// Unlike line_point_at_position, the result stays within 0 to 1 even for a straight line, so a
// position outside that range does not survive a round trip. A line or curve without length has no
// meaningful position and yields the middle, 0.5.
TEST(NearestPositionT, Table) {
  struct Case {
    const char* name;
    LineGeometry line;
    Vec2 point;
    float expected;
  };
  LineGeometry only_ctrl1 = straight_line({0, 0}, {100, 0});
  // The lone control point is far away, so a function that bent the line towards it would miss the
  // expected 60 / 100 = 0.6 clearly.
  only_ctrl1.ctrl1 = Vec2{0, 500};
  const Case cases[] = {
      {"projection onto a straight line", straight_line({0, 0}, {100, 0}), {30, 40}, 0.3f},
      {"clamped before the start", straight_line({0, 0}, {100, 0}), {-50, 0}, 0},
      {"clamped past the end", straight_line({0, 0}, {100, 0}), {250, 3}, 1},
      {"a straight line without length", straight_line({7, 7}, {7, 7}), {100, 0}, 0.5f},
      {"a lone ctrl1 keeps it straight", only_ctrl1, {60, 20}, 0.6f},
      {"a curve of coincident points", curved_line({5, 5}, {5, 5}, {5, 5}, {5, 5}), {0, 0}, 0.5f},
      {"a curve's apex is its middle", curved_line({0, 0}, {0, 100}, {100, 100}, {100, 0}), {50, 90}, 0.5f},
      // Both ends lie equally near (5, -100); the first sample wins.
      {"equal samples keep the first", curved_line({0, 0}, {0, 10}, {10, 10}, {10, 0}), {5, -100}, 0},
  };
  for (const Case& c : cases) EXPECT_NEAR(nearest_position_t(c.line, c.point), c.expected, 1e-4f) << c.name;
}

TEST(PathPointAtPosition, Table) {
  const std::vector<Vec2> ell{{0, 0}, {10, 0}, {10, 10}};
  const std::vector<Vec2> same{{3, 4}, {3, 4}, {3, 4}};
  const std::vector<Vec2> one{{3, 4}};
  const std::vector<Vec2> none;
  struct Case {
    const char* name;
    // Rows refer to the vectors declared above instead of copying them, so those vectors must
    // outlive the table.
    const std::vector<Vec2>& points;
    float t;
    Vec2 expected;
  };
  // The corner path is 10 + 10 = 20 long, so 0.75 means 15 units: the whole first segment and 5
  // units up the second. Positions beyond the ends are clamped here, even though the segments are
  // straight.
  const Case cases[] = {
      {"no points", none, 0.3f, {0, 0}},
      {"one point", one, 0.3f, {3, 4}},
      {"all points coincide", same, 0.8f, {3, 4}},
      {"start", ell, 0, {0, 0}},
      {"within the first segment", ell, 0.25f, {5, 0}},
      {"the shared corner", ell, 0.5f, {10, 0}},
      {"within the second segment", ell, 0.75f, {10, 5}},
      {"clamped past the end", ell, 1.5f, {10, 10}},
      {"clamped before the start", ell, -1, {0, 0}},
  };
  for (const Case& c : cases) {
    expect_point_near(path_point_at_position(c.points, {}, c.t), c.expected, 1e-4f, c.name);
  }
}

TEST(PathPointAtPosition, CurvedSegmentFollowsItsArc) {
  const std::vector<Vec2> points{{0, 0}, {100, 0}};
  // The offsets put the control points at (0, 100) and (100, 100), which makes the segment the
  // same arch used for single lines.
  const std::vector<PolylineHandle> handles{{std::nullopt, Vec2{0, 100}}, {Vec2{0, 100}, std::nullopt}};
  expect_point_near(path_point_at_position(points, handles, 0.5f), {50, 75}, 0.01f, "apex");
  // Without its in offset the second entry leaves the segment straight.
  const std::vector<PolylineHandle> half{{std::nullopt, Vec2{0, 100}}, {}};
  // A segment curves only if the out handle of its first point and the in handle of its second are
  // both present.
  expect_point_near(path_point_at_position(points, half, 0.5f), {50, 0}, 1e-4f, "half a handle pair");
}

TEST(PolylinePointAtPosition, UsesTheEffectiveHandles) {
  PolylineGeometry polyline;
  polyline.points = {{0, 0}, {50, 50}, {100, 0}};
  // Stored handles that would bend the path far away; auto-smooth replaces them.
  polyline.handles = std::vector<PolylineHandle>(3, PolylineHandle{Vec2{0, 900}, Vec2{0, 900}});
  polyline.auto_smooth = true;
  const auto smooth = auto_smooth_handles(polyline.points);
  const Vec2 expected = path_point_at_position(polyline.points, smooth, 0.3f);
  // Exact equality is intended: both sides evaluate the same path with the same smoothed handles.
  EXPECT_EQ(polyline_point_at_position(polyline, 0.3f), expected);
  // With the stored handles the first segment would reach y = (3 × 900 + 3 × 950 + 50) / 8 = 700
  // at its parametric middle, so this bound shows that they were ignored.
  EXPECT_LT(polyline_point_at_position(polyline, 0.3f).y, 60);
}

TEST(PathNearestPosition, Table) {
  const std::vector<Vec2> ell{{0, 0}, {10, 0}, {10, 10}};
  const std::vector<Vec2> same{{3, 4}, {3, 4}, {3, 4}};
  const std::vector<Vec2> one{{3, 4}};
  const std::vector<Vec2> none;
  // Out and back along the same line: (5, 0) lies on both segments.
  const std::vector<Vec2> back{{0, 0}, {10, 0}, {0, 0}};
  const std::vector<Vec2> segment{{0, 0}, {100, 0}};
  const std::vector<PolylineHandle> straight_handles{{std::nullopt, Vec2{30, 0}}, {Vec2{-30, 0}, std::nullopt}};
  struct Case {
    const char* name;
    const std::vector<Vec2>& points;
    // A span does not own its entries, so a row's handles must come from a named vector that lives
    // through the loop.
    std::span<const PolylineHandle> handles;
    Vec2 point;
    float expected;
    float tolerance;
  };
  // The point (12, 5) projects to (10, 5), which is 15 of 20 units along, hence 0.75. On the path
  // out and back, (5, 0) fits both 0.25 and 0.75, and the earlier position wins. For the curved
  // segment a point exactly on the start yields about 3.80 / 100 rather than 0, whereas
  // nearest_position_t does sample its start.
  const Case cases[] = {
      {"no points", none, {}, {1, 1}, 0.5f, 0},
      {"one point", one, {}, {1, 1}, 0.5f, 0},
      {"all points coincide", same, {}, {1, 1}, 0.5f, 0},
      {"on the second segment", ell, {}, {12, 5}, 0.75f, 1e-5f},
      {"equal candidates keep the first", back, {}, {5, 0}, 0.25f, 1e-6f},
      // The curved segment's start is not sampled: its first sample, B(1/24), lies at x ≈ 3.80.
      {"the curved start is not a sample", segment, straight_handles, {0, 0}, 0.038f, 0.0005f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(path_nearest_position(c.points, c.handles, c.point), c.expected, c.tolerance) << c.name;
  }
}

TEST(AutoSmoothHandles, EvenCollinearPointsGetASixthOfTheirSpan) {
  const std::vector<Vec2> points{{0, 0}, {10, 0}, {20, 0}};
  const auto handles = auto_smooth_handles(points);
  ASSERT_EQ(handles.size(), 3u);
  // An inner point's handles are a sixth of the vector between its neighbours: (20 - 0) / 6, about
  // 3.33, pointing forward for out and backward for in.
  const Vec2 span_sixth = (points[2] - points[0]) * 0.16666667f;
  // No segment arrives at the first point or leaves the last, so those outer handles stay unset.
  EXPECT_FALSE(handles[0].in);
  EXPECT_FALSE(handles[2].out);
  ASSERT_TRUE(handles[1].in && handles[1].out);
  EXPECT_FLOAT_EQ(handles[1].in->x, -span_sixth.x);
  EXPECT_FLOAT_EQ(handles[1].in->y, 0);
  EXPECT_FLOAT_EQ(handles[1].out->x, span_sixth.x);
  EXPECT_FLOAT_EQ(handles[1].out->y, 0);
  // The ends have no outer neighbour: the point itself stands in for it. Offsets are control point minus
  // point, so they carry that subtraction's rounding.
  ASSERT_TRUE(handles[0].out && handles[2].in);
  // With the end point standing in for its missing neighbour the span is only 10, so the handle is
  // about 1.67, half the inner one.
  EXPECT_NEAR(handles[0].out->x, 10 * 0.16666667f, 1e-5f);
  EXPECT_NEAR(handles[2].in->x, -10 * 0.16666667f, 1e-5f);
}

// The result keeps one entry per point even when there is nothing to smooth, so handles can still
// be indexed like the points.
TEST(AutoSmoothHandles, FewerThanTwoPointsGiveEmptyEntries) {
  EXPECT_TRUE(auto_smooth_handles({}).empty());
  const std::vector<Vec2> one{{4, 4}};
  const auto handles = auto_smooth_handles(one);
  ASSERT_EQ(handles.size(), 1u);
  EXPECT_EQ(handles[0], PolylineHandle{});
}

TEST(PolylineHandles, AutoSmoothReplacesStoredElseCopy) {
  PolylineGeometry polyline;
  polyline.points = {{0, 0}, {10, 0}, {20, 5}};
  EXPECT_FALSE(polyline_handles(polyline)) << "no stored list";
  const std::vector<PolylineHandle> stored{{}, {Vec2{1, 1}, std::nullopt}, {}};
  polyline.handles = stored;
  // Stored entries come back unchanged, including one with only its in handle set.
  EXPECT_EQ(polyline_handles(polyline), stored);
  polyline.auto_smooth = true;
  // The stored list is still present here, so the flag takes precedence over it.
  EXPECT_EQ(polyline_handles(polyline), auto_smooth_handles(polyline.points));
}

}  // namespace
}  // namespace quillmere::plugins::line_element
