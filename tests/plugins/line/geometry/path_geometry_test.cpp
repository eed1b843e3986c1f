/*
 * Pins down the numeric behaviour of the connector path functions with hand-computed shapes. Small
 * builders make straight lines, an arch and polylines, which go straight into the pure geometry
 * functions. The same t has different meanings along a polyline: positions measure it by arc
 * length, tangents by segment count, and the nearest-point search by chord length. The crossing
 * tests at the end also need a world, because there the geometry, transform and bounds are read
 * from an entity's components.
 */
#include "quillmere/plugins/line/geometry/path_geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line {
namespace {

using core::LineGeometry;
using core::PolylineGeometry;
using core::PolylineHandle;
using core::Rect;

constexpr float pi_f = std::numbers::pi_v<float>;

// Leaves both control points at their defaults, which makes the line straight; a caller bends it
// by setting both afterwards.
LineGeometry segment_line(Vec2 start, Vec2 end) {
  LineGeometry line;
  line.start = start;
  line.end = end;
  return line;
}

// From (0, 0) to (100, 0), pulled up to y = 75 in the middle.
LineGeometry arch() {
  // At u = 0.5 a cubic weighs its two controls by 3/8 each, so the apex height is 0.75 · 100 = 75.
  LineGeometry line = segment_line({0, 0}, {100, 0});
  line.ctrl1 = Vec2{0, 100};
  line.ctrl2 = Vec2{100, 100};
  return line;
}

// Without handles every segment is straight. Handles, when given, run parallel to the points, one
// entry for each.
PolylineGeometry path_of(std::vector<Vec2> points, std::optional<std::vector<PolylineHandle>> handles = std::nullopt) {
  PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.handles = std::move(handles);
  return polyline;
}

// A straight run of 100 from (0, 0), then a segment to (200, 0) that bulges to y = 150.
PolylineGeometry straight_then_bulge() {
  // Handles are offsets from their own point, incoming first and outgoing second. The second
  // segment's controls are therefore (100, 200) and (200, 200), which puts its apex at (150, 0.75
  // · 200) = (150, 150).
  return path_of({{0, 0}, {100, 0}, {200, 0}},
                 std::vector<PolylineHandle>{{}, {std::nullopt, Vec2{0, 200}}, {Vec2{0, 200}, std::nullopt}});
}

// The tolerance is absolute and applies to each axis separately, so it has to suit the size of the
// coordinates compared.
void expect_near(Vec2 actual, Vec2 expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

TEST(LinePointAt, StraightExtendsBeyondItsEndsWhileACurveClamps) {
  const LineGeometry line = segment_line({0, 0}, {100, 0});
  // A straight line interpolates without limiting t: 1.5 · 100 gives x = 150. A curve has no
  // meaningful continuation past its ends, so its t is held to 0..1.
  EXPECT_EQ(line_point_at(line, 1.5f), (Vec2{150, 0}));
  EXPECT_EQ(line_point_at(line, -0.5f), (Vec2{-50, 0}));
  EXPECT_EQ(line_point_at(arch(), 1.5f), (Vec2{100, 0}));
  EXPECT_EQ(line_point_at(arch(), -1.0f), (Vec2{0, 0}));
}

TEST(LinePointAt, CurveIsMeasuredByArcLength) {
  // The arch is symmetric: half its length lies at its apex, and a quarter well before x = 25 along it.
  expect_near(line_point_at(arch(), 0.5f), {50, 75}, 1e-3f);
  const Vec2 quarter = line_point_at(arch(), 0.25f);
  const Vec2 three_quarters = line_point_at(arch(), 0.75f);
  // Mirrored about x = 50, the two x values must add up to 100 and the heights must match. This
  // holds only if length is measured evenly from both ends.
  EXPECT_NEAR(quarter.x, 100 - three_quarters.x, 1e-3f);
  EXPECT_NEAR(quarter.y, three_quarters.y, 1e-3f);
  // One control point bends nothing: the line is straight and t its plain parameter.
  LineGeometry one_control = segment_line({0, 0}, {100, 0});
  one_control.ctrl1 = Vec2{0, 100};
  EXPECT_EQ(line_point_at(one_control, 0.25f), (Vec2{25, 0}));
}

TEST(LinePointAt, CurveWithoutLengthAnswersItsStart) {
  // All four points coincide, so the arc length is zero and t cannot be turned into a share of it;
  // the start must come back instead of a NaN.
  LineGeometry point = segment_line({3, 4}, {3, 4});
  point.ctrl1 = Vec2{3, 4};
  point.ctrl2 = Vec2{3, 4};
  EXPECT_EQ(line_point_at(point, 0.7f), (Vec2{3, 4}));
}

// Tangents are unit vectors: (30, 40) has length 50 and gives (0.6, 0.8). A line without length
// has no direction and answers the zero vector, not a division by zero.
TEST(LineTangentAt, Table) {
  const struct {
    const char* name;
    LineGeometry line;
    float t;
    Vec2 expected;
  } cases[] = {
      {"Straight", segment_line({0, 0}, {30, 40}), 0.2f, {0.6f, 0.8f}},
      {"ZeroLength", segment_line({5, 5}, {5, 5}), 0.5f, {0, 0}},
      {"CurveStartLeavesAlongItsControl", arch(), 0.0f, {0, 1}},
      {"CurveApexIsLevel", arch(), 0.5f, {1, 0}},
      {"CurveEndArrivesAlongItsControl", arch(), 1.0f, {0, -1}},
      {"CurveClampsBeyondItsEnd", arch(), 4.0f, {0, -1}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    expect_near(line_tangent_at(row.line, row.t), row.expected, 1e-3f);
  }
}

TEST(PolylinePointAt, PicksTheSegmentByLengthAndTangentByCount) {
  // The first segment is 10 long, the second 90.
  const PolylineGeometry path = path_of({{0, 0}, {10, 0}, {10, 90}});
  // 0.3 of the total 100 is 30: the first segment uses up 10 and the other 20 go up the second,
  // giving (10, 20). By count, 0.3 · 2 = 0.6 still falls in the first segment, so the tangent is
  // level although the point is already on the upright part.
  expect_near(polyline_point_at(path, 0.3f), {10, 20});
  expect_near(polyline_tangent_at(path, 0.3f), {1, 0});
  expect_near(polyline_point_at(path, 0.5f), {10, 40});
  expect_near(polyline_tangent_at(path, 0.5f), {0, 1});
  expect_near(polyline_point_at(path, 1.7f), {10, 90});
  // 1.0 · 2 = 2 would index past the last segment, so the end has to stay on segment 1.
  expect_near(polyline_tangent_at(path, 1.0f), {0, 1});
  expect_near(polyline_point_at(path, -1.0f), {0, 0});
}

// Too few points and coincident points are different cases for the tangent: fewer than two points
// give the default direction (1, 0), while a segment of zero length gives (0, 0). The nearest
// position falls back to the middle, 0.5, in both cases.
TEST(PolylinePointAt, DegeneratePaths) {
  EXPECT_EQ(polyline_point_at(path_of({}), 0.5f), (Vec2{0, 0}));
  EXPECT_EQ(polyline_point_at(path_of({{4, 5}}), 0.5f), (Vec2{4, 5}));
  EXPECT_EQ(polyline_point_at(path_of({{4, 5}, {4, 5}, {4, 5}}), 0.9f), (Vec2{4, 5}));
  EXPECT_EQ(polyline_tangent_at(path_of({{4, 5}}), 0.5f), (Vec2{1, 0}));
  EXPECT_EQ(polyline_tangent_at(path_of({}), 0.5f), (Vec2{1, 0}));
  EXPECT_EQ(polyline_tangent_at(path_of({{4, 5}, {4, 5}}), 0.5f), (Vec2{0, 0}));
  EXPECT_EQ(polyline_nearest_position_t(path_of({{4, 5}}), {0, 0}), 0.5f);
  EXPECT_EQ(polyline_nearest_position_t(path_of({{4, 5}, {4, 5}}), {0, 0}), 0.5f);
}

TEST(PolylinePointAt, CurvedSegmentIsWalkedByItsArcLength) {
  const PolylineGeometry path = straight_then_bulge();
  // The curved segment is far longer than its chord, so half the path lies inside it, beyond its start.
  const Vec2 half = polyline_point_at(path, 0.5f);
  EXPECT_GT(half.y, 10.0f);
  EXPECT_LT(half.x, 150.0f);
  expect_near(polyline_point_at(path, 1.0f), {200, 0});
  // Its direction follows the curve's derivative at u = (t · 2) − 1.
  expect_near(polyline_tangent_at(path, 0.5f), {0, 1});
  // t = 0.75 gives u = 0.5, the level apex.
  expect_near(polyline_tangent_at(path, 0.75f), {1, 0});
}

TEST(PolylinePointAt, AutoSmoothedPathsUseComputedHandles) {
  PolylineGeometry path = path_of({{0, 0}, {50, 50}, {100, 0}});
  path.auto_smooth = true;
  const auto handles = line_element::auto_smooth_handles(path.points);
  const PolylineGeometry stored = path_of(path.points, handles);
  // Exact equality is intended: computed and stored handles must go through the same arithmetic.
  // The inequality below shows that smoothing really changes the path, so the two matches are not
  // trivial.
  EXPECT_EQ(polyline_point_at(path, 0.3f), polyline_point_at(stored, 0.3f));
  EXPECT_EQ(polyline_tangent_at(path, 0.3f), polyline_tangent_at(stored, 0.3f));
  EXPECT_NE(polyline_point_at(path, 0.3f), polyline_point_at(path_of(path.points), 0.3f));
}

TEST(PolylineNearestPositionT, StraightSegmentsProjectExactly) {
  const PolylineGeometry path = path_of({{0, 0}, {10, 0}, {10, 90}});
  // (20, 30) projects onto (10, 30), which is 10 + 30 = 40 along a path of 100. The next two
  // points lie beyond the path's ends and are clamped to them.
  EXPECT_FLOAT_EQ(polyline_nearest_position_t(path, {20, 30}), 0.4f);
  EXPECT_FLOAT_EQ(polyline_nearest_position_t(path, {-5, -5}), 0.0f);
  EXPECT_FLOAT_EQ(polyline_nearest_position_t(path, {10, 200}), 1.0f);
}

TEST(PolylineNearestPositionT, CurvedSegmentIsWeightedByItsChord) {
  const PolylineGeometry path = straight_then_bulge();
  const Vec2 apex{150, 150};
  // The apex is the curve's sample at u = 0.5: halfway along the second chord of two equal chords.
  EXPECT_FLOAT_EQ(polyline_nearest_position_t(path, apex), 0.75f);
  // Measured by length, 0.75 lies elsewhere on the curve.
  const Vec2 back = polyline_point_at(path, 0.75f);
  // The search and the point lookup are therefore not inverses on a curved path: feeding a found t
  // back into polyline_point_at lands somewhere else.
  EXPECT_GT(std::hypot(back.x - apex.x, back.y - apex.y), 5.0f);
}

TEST(SegmentProjectionT, Table) {
  EXPECT_FLOAT_EQ(segment_projection_t({0, 0}, {10, 0}, {3, 7}), 0.3f);
  EXPECT_FLOAT_EQ(segment_projection_t({0, 0}, {10, 0}, {-3, 7}), 0.0f);
  EXPECT_FLOAT_EQ(segment_projection_t({0, 0}, {10, 0}, {30, 7}), 1.0f);
  // A segment only 0.005 long counts as having no direction and answers 0.5. An ordinary
  // projection of this far point would have been clamped to 1.
  EXPECT_FLOAT_EQ(segment_projection_t({1, 1}, {1.005f, 1}, {30, 7}), 0.5f);
}

TEST(CubicBezierDerivative, EndsFollowTheControlLegs) {
  const Vec2 p0{0, 0};
  const Vec2 c1{10, 20};
  const Vec2 c2{30, 20};
  const Vec2 p3{40, 0};
  // The ends are three times the control legs: 3 · (10, 20) = (30, 60) at the start and 3 · (10,
  // −20) = (30, −60) at the end. The parameter comes first here but last in cubic_bezier_point.
  EXPECT_EQ(cubic_bezier_derivative(0, p0, c1, c2, p3), (Vec2{30, 60}));
  EXPECT_EQ(cubic_bezier_derivative(1, p0, c1, c2, p3), (Vec2{30, -60}));
  // The middle agrees with a difference quotient of the curve itself.
  const Vec2 a = core::cubic_bezier_point(p0, c1, c2, p3, 0.499f);
  const Vec2 b = core::cubic_bezier_point(p0, c1, c2, p3, 0.501f);
  // The tolerance is wide because dividing the difference of two close floats by 0.002 magnifies
  // their rounding error 500 times.
  expect_near(cubic_bezier_derivative(0.5f, p0, c1, c2, p3), {(b.x - a.x) / 0.002f, (b.y - a.y) / 0.002f}, 0.05f);
}

TEST(TransformPointAboutPivot, ScalesAboutThePivotThenTurnsAndMoves) {
  core::Transform transform;
  transform.position = {10, 20};
  transform.scale = {2, 3};
  transform.rotation = pi_f / 2;
  // d = ((2 − 1)·2, (1 − 1)·3) = (2, 0), turned to (0, 2), plus pivot∘scale (2, 3) and the position.
  expect_near(transform_point_about_pivot({2, 1}, transform, {1, 1}), {12, 25});
  // An identity transform must leave the point exactly where it was, however far away the pivot
  // is.
  EXPECT_EQ(transform_point_about_pivot({7, -3}, core::Transform{}, {50, 50}), (Vec2{7, -3}));
}

TEST(RotatedRectBounds, Table) {
  // A square with half size 10 turned by 45° reaches 10 · cos + 10 · sin = 20 · cos 45° ≈ 14.14
  // along each axis.
  const float diagonal = 20 * std::cos(pi_f / 4);
  const struct {
    const char* name;
    Vec2 center;
    float half_width;
    float half_height;
    float angle;
    Rect expected;
  } cases[] = {
      {"Level", {5, 5}, 20, 10, 0, {-15, -5, 25, 15}},
      {"QuarterTurnSquare", {0, 0}, 10, 10, pi_f / 4, {-diagonal, -diagonal, diagonal, diagonal}},
      {"UprightSwapsSizes", {0, 0}, 20, 10, pi_f / 2, {-10, -20, 10, 20}},
      {"NegativeSizesCountAsPositive", {0, 0}, -20, -10, 0, {-20, -10, 20, 10}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const Rect box = rotated_rect_bounds(row.center, row.half_width, row.half_height, row.angle);
    EXPECT_NEAR(box.min_x, row.expected.min_x, 1e-4f);
    EXPECT_NEAR(box.min_y, row.expected.min_y, 1e-4f);
    EXPECT_NEAR(box.max_x, row.expected.max_x, 1e-4f);
    EXPECT_NEAR(box.max_y, row.expected.max_y, 1e-4f);
  }
}

TEST(SegmentMeetsRect, Table) {
  // The border belongs to the rectangle, so merely touching it counts. In the last row the
  // segment's own bounding box overlaps the rectangle, yet it passes outside the corner: at x =
  // 100 it is still at y = −10.
  const Rect rect{0, 0, 100, 50};
  const struct {
    const char* name;
    Vec2 a;
    Vec2 b;
    bool meets;
  } cases[] = {
      {"EndInside", {50, 25}, {500, 500}, true},        {"EndOnTheBorder", {100, 50}, {200, 90}, true},
      {"AlongTheTopBorder", {-10, 0}, {110, 0}, true},  {"AlongTheRightBorder", {100, -20}, {100, 80}, true},
      {"Across", {-10, 25}, {110, 25}, true},           {"Diagonal", {-10, -10}, {110, 60}, true},
      {"ParallelOutside", {-10, -1}, {110, -1}, false}, {"StopsShort", {-50, 25}, {-1, 25}, false},
      {"PassesTheCorner", {90, -20}, {130, 20}, false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(segment_meets_rect(row.a, row.b, rect), row.meets);
    // Swapping the ends must not change the answer.
    EXPECT_EQ(segment_meets_rect(row.b, row.a, rect), row.meets);
  }
}

class PathCrossesRect : public ::testing::Test {
 protected:
  // Spawns an entity holding either kind of geometry. Transform and bounds are added only when
  // given, so tests can cover a connector that lacks them.
  template <typename Geometry>
  core::Entity connector(Geometry geometry, std::optional<core::Transform> transform = std::nullopt,
                         std::optional<core::BoundingBox> box = std::nullopt) {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, std::move(geometry));
    if (transform) (void)world.insert_component(entity, *transform);
    if (box) (void)world.insert_component(entity, *box);
    return entity;
  }

  core::WorldContext world;
};

TEST_F(PathCrossesRect, CurveIsWalkedAlongItsChordsNotItsEnds) {
  const Rect near_apex{40, 60, 60, 80};
  EXPECT_TRUE(path_crosses_rect(world, connector(arch()), near_apex));
  EXPECT_FALSE(path_crosses_rect(world, connector(segment_line({0, 0}, {100, 0})), near_apex));
  // This rectangle lies in the hollow under the arch, inside the curve's bounding box but touched
  // by no part of the stroke.
  EXPECT_FALSE(path_crosses_rect(world, connector(arch()), Rect{40, 5, 60, 20}));
}

TEST_F(PathCrossesRect, CurvedPolylineSegmentToo) {
  const Rect near_apex{140, 140, 160, 160};
  EXPECT_TRUE(path_crosses_rect(world, connector(straight_then_bulge()), near_apex));
  // The same points without handles run along y = 0, far below the apex.
  EXPECT_FALSE(path_crosses_rect(world, connector(path_of({{0, 0}, {100, 0}, {200, 0}})), near_apex));
  EXPECT_TRUE(path_crosses_rect(world, connector(path_of({{0, 0}, {100, 0}, {200, 0}})), Rect{150, -1, 160, 1}));
}

TEST_F(PathCrossesRect, ConnectorIsTurnedAboutItsBoxCentre) {
  core::Transform upright;
  upright.rotation = pi_f / 2;
  const core::BoundingBox box{{0, -5}, {100, 5}};
  // Turned a quarter about (50, 0), the line runs from (50, −50) to (50, 50).
  const core::Entity turned = connector(segment_line({0, 0}, {100, 0}), upright, box);
  EXPECT_TRUE(path_crosses_rect(world, turned, Rect{45, 30, 55, 40}));
  // The unturned line would pass through this rectangle, so a hit here would mean the rotation was
  // ignored.
  EXPECT_FALSE(path_crosses_rect(world, turned, Rect{5, -5, 20, 5}));
  // Without bounds it turns about the origin, onto x = 0.
  const core::Entity about_origin = connector(segment_line({0, 0}, {100, 0}), upright);
  EXPECT_TRUE(path_crosses_rect(world, about_origin, Rect{-5, 30, 5, 40}));
  EXPECT_FALSE(path_crosses_rect(world, about_origin, Rect{45, 30, 55, 40}));
}

TEST_F(PathCrossesRect, NoPathCrossesNothing) {
  const Rect everything{-1e6f, -1e6f, 1e6f, 1e6f};
  EXPECT_FALSE(path_crosses_rect(world, world.spawn(), everything));
  // A single point forms no segment, so it crosses nothing even though it lies inside the
  // rectangle.
  EXPECT_FALSE(path_crosses_rect(world, connector(path_of({{0, 0}})), everything));
}

}  // namespace
}  // namespace quillmere::plugins::line
