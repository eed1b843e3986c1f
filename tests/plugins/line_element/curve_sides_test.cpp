// The side and handle choice of curved connectors whose automatically anchored ends move.

#include "quillmere/plugins/line_element/geometry/curve_sides.hpp"

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::PolylineHandle;
using core::Transform;
using core::Vec2;

// Turns an angle measured from the positive x axis and a length into a vector, so that table rows
// can state directly how far a handle leans from the normal (1, 0). For example, 60 degrees and
// length 100 give about (50, 86.6).
Vec2 at_degrees(float degrees, float length) {
  const float radians = degrees * std::numbers::pi_v<float> / 180.0f;
  return {std::cos(radians) * length, std::sin(radians) * length};
}

// Each row aligns only the start, because no end normal is passed. A handle up to 45 degrees off
// the normal's axis comes back unchanged. One further off is laid on the normal and keeps its
// length if that is long enough: 100 stays 100, while 20 comes out as 48, the same length a zero
// handle receives.
TEST(CurveEndHandles, KeepAHandleWithin45DegreesAndTurnOneBeyond) {
  struct Row {
    std::string name;
    std::optional<Vec2> out;
    Vec2 expected;
  };
  const Row rows[] = {
      {"30 degrees off is kept", at_degrees(30, 100), at_degrees(30, 100)},
      {"60 degrees off turns onto the normal with its length", at_degrees(60, 100), {100, 0}},
      {"a short one turns with the default length", at_degrees(60, 20), {48, 0}},
      {"a zero handle becomes the default", Vec2{0, 0}, {48, 0}},
      {"the opposite sense is on the axis too", at_degrees(180, 70), {-70, 0}},
  };
  for (const Row& row : rows) {
    const std::vector<PolylineHandle> handles{{std::nullopt, row.out}, {}};
    const auto aligned = align_curve_end_handles(handles, Vec2{1, 0}, std::nullopt);
    // The fatal assertion has to come first, because the next two lines dereference the optional.
    ASSERT_TRUE(aligned[0].out) << row.name;
    EXPECT_NEAR(aligned[0].out->x, row.expected.x, 1e-3f) << row.name;
    EXPECT_NEAR(aligned[0].out->y, row.expected.y, 1e-3f) << row.name;
  }
  // The end's in handle points back along the path: a 60 degrees off one is replaced by −normal × length.
  const std::vector<PolylineHandle> handles{{}, {at_degrees(60, 100), std::nullopt}};
  // The end normal is (-1, 0), so the replacement is -(-1, 0) × 100 = (100, 0). An in handle on
  // the normal itself would place the control point on the wrong side of the end point.
  const auto aligned = align_curve_end_handles(handles, std::nullopt, Vec2{-1, 0});
  ASSERT_TRUE(aligned[1].in);
  EXPECT_NEAR(aligned[1].in->x, 100.0f, 1e-3f);
  EXPECT_NEAR(aligned[1].in->y, 0.0f, 1e-3f);
  EXPECT_FALSE(aligned[0].out) << "no start normal: the start is left alone";
  EXPECT_FALSE(align_curve_end_handles(std::vector<PolylineHandle>{{}, {}}, Vec2{1, 0}, std::nullopt)[0].out)
      << "a missing handle counts as the default along the normal and stays missing";
}

// Side 0 is the top, whose axis is vertical. Direction (1, 2) leans about 26.6 degrees from it and
// costs nothing, while (1, 0) is perpendicular and costs 0.7071, the cosine of 45 degrees. Without
// a transform or a side there is no axis to compare with, so the cost is zero.
TEST(CurveScoring, SideMisalignmentAgainstTheTopOfAnUprightTarget) {
  const Transform upright{};
  EXPECT_FLOAT_EQ(side_misalignment({1, 2}, 0, upright), 0.0f);
  EXPECT_FLOAT_EQ(side_misalignment({1, 0}, 0, upright), 0.70710677f);
  EXPECT_FLOAT_EQ(side_misalignment({1, 0}, 0, std::nullopt), 0.0f);
  EXPECT_FLOAT_EQ(side_misalignment({1, 0}, no_side, upright), 0.0f);
  EXPECT_FLOAT_EQ(side_misalignment({0, -3}, 0, upright), 0.0f) << "either sense of the axis";
}

// The last argument selects the start (true) or the end (false). An in handle points back along
// the path, so the direction of travel at the end is its negative: (0, 5) gives (0, -5).
TEST(CurveScoring, EndDirectionsFollowTheDirectionOfTravel) {
  const std::vector<Vec2> points{{0, 0}, {10, 0}, {10, 20}};
  std::vector<PolylineHandle> handles(3);
  handles[2].in = Vec2{0, 5};
  EXPECT_EQ(polyline_end_direction(points, handles, false), (Vec2{0, -5}));
  EXPECT_EQ(polyline_end_direction(points, handles, true), (Vec2{10, 0})) << "no out handle: the first segment";
  // A length of 1e-4 is too short to give a dependable direction, so the first segment, (10, 0) -
  // (0, 0), is used as if the handle were absent.
  handles[0].out = Vec2{0, 1e-4f};
  EXPECT_EQ(polyline_end_direction(points, handles, true), (Vec2{10, 0})) << "a degenerate handle is ignored";
  EXPECT_EQ(polyline_end_direction(points, std::nullopt, false), (Vec2{0, 20}));
  // A single point has no segment to take a direction from, so the result is the zero vector.
  // Callers must not normalize it without checking.
  EXPECT_EQ(polyline_end_direction(std::vector<Vec2>{{3, 3}}, std::nullopt, true), (Vec2{0, 0}));
}

TEST(CurveScoring, CrossingsAndFlattenedLength) {
  const core::Rect box{-10, -10, 10, 10};
  EXPECT_TRUE(curve_crosses_rect(std::vector<Vec2>{{-50, 0}, {50, 0}}, std::nullopt, box));
  EXPECT_FALSE(curve_crosses_rect(std::vector<Vec2>{{-50, 20}, {50, 20}}, std::nullopt, box));
  // A handle bows the path through the box.
  const std::vector<Vec2> bowed{{-50, 20}, {50, 20}};
  // Handles are offsets from their own points, so the control points lie at (-50, -20) and (50,
  // -20). The height is 20 - 120t(1 - t), which falls from 20 at the ends to -10 in the middle,
  // and the path therefore enters the box that its straight chord misses.
  const std::vector<PolylineHandle> pulled{{std::nullopt, Vec2{0, -40}}, {Vec2{0, -40}, std::nullopt}};
  EXPECT_TRUE(curve_crosses_rect(bowed, pulled, box));
  EXPECT_FLOAT_EQ(flattened_length(std::vector<Vec2>{{0, 0}, {3, 4}, {3, 10}}, std::nullopt), 11.0f);
  // The chord between the two points is 100 long, and the bowed path has to measure more than
  // that.
  EXPECT_GT(flattened_length(bowed, pulled), 100.0f);
}

// Supplies a world with real target entities, since the side choice looks up a bound end's
// components there. GoogleTest builds a new fixture for each test, so entities and removed
// components do not carry over.
class CurveSides : public ::testing::Test {
 protected:
  // The box is centred on the entity's origin and takes half extents: a half of {50, 25} at the
  // origin covers x from -50 to 50 and y from -25 to 25.
  Entity target(Vec2 at, Vec2 half) {
    const Entity e = world.spawn();
    EXPECT_TRUE(world.insert_component(e, Transform{at}));
    EXPECT_TRUE(world.insert_component(e, core::BoundingBox{{-half.x, -half.y}, {half.x, half.y}}));
    return e;
  }
  // The side defaults to Right, so a test that fixes another side has to pass it explicitly.
  static BindingEndpoint bound(Entity e, BindingAnchor anchor, BindingSide side = BindingSide::Right) {
    BindingEndpoint end;
    end.target = e;
    end.anchor = anchor;
    end.side = side;
    return end;
  }
  // Returns an optional to match the parameter of choose_curve_sides, where nullopt stands for an
  // end without a target. The component is dereferenced unchecked, so the entity must still have
  // it; the same holds for rect_of.
  std::optional<Transform> transform_of(Entity e) const { return *world.get<Transform>(e); }
  std::optional<core::Rect> rect_of(Entity e) const {
    return core::transformed_aabb(*world.get<core::BoundingBox>(e), *world.get<Transform>(e));
  }

  core::WorldContext world;
  core::InteractionState interaction;
};

// The result is empty unless at least one bound end is anchored automatically, since otherwise
// there is no side to choose. In these calls the first loose point after the handles is the end's
// position and the second is the start's.
TEST_F(CurveSides, NeedsAnAutomaticallyAnchoredBoundEnd) {
  const Entity a = target({0, 0}, {50, 25});
  const Entity b = target({400, 0}, {50, 25});
  const std::vector<Vec2> points{{50, 0}, {350, 0}};
  EXPECT_FALSE(choose_curve_sides(std::nullopt, std::nullopt, world, interaction, points, std::nullopt, {350, 0},
                                  {50, 0}, std::nullopt, std::nullopt, std::nullopt, std::nullopt))
      << "nothing bound";
  EXPECT_FALSE(choose_curve_sides(bound(a, BindingAnchor::FixedSide), bound(b, BindingAnchor::FixedSide, BindingSide::Left),
                                  world, interaction, points, std::nullopt, {}, {}, transform_of(a), transform_of(b),
                                  rect_of(a), rect_of(b)))
      << "both ends fixed";
  EXPECT_FALSE(choose_curve_sides(bound(a, BindingAnchor::FixedPoint), std::nullopt, world, interaction, points,
                                  std::nullopt, {350, 0}, {}, transform_of(a), std::nullopt, rect_of(a), std::nullopt))
      << "only a fixed start";
  // A target that lost its box gives no point: the caller keeps its path.
  ASSERT_TRUE(world.remove_component<core::BoundingBox>(b));
  // The rectangle is passed as nullopt because rect_of would dereference the box that was just
  // removed.
  EXPECT_FALSE(choose_curve_sides(std::nullopt, bound(b, BindingAnchor::AutoCenter), world, interaction, points,
                                  std::nullopt, {350, 0}, {50, 0}, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt));
}

TEST_F(CurveSides, EqualCandidatesKeepTheLowerStartSideThenEndSide) {
  // From the box's centre the end lies on the diagonal: its bottom and left sides leave within 45 degrees
  // of their axes by the same length.
  const Entity a = target({0, 0}, {50, 50});
  // From the bottom (0, -50) the path runs (500, 550), and from the left (-50, 0) it runs (550,
  // 500). Both are about 42.3 degrees off their axes and 743.3 long, so the lower number, 2, beats
  // 3. Top and right give shorter paths of about 672.7, but these lean 48 degrees off their axes
  // and lose.
  const auto start_first = choose_curve_sides(bound(a, BindingAnchor::AutoCenter), std::nullopt, world, interaction,
                                              std::vector<Vec2>{{0, 0}, {500, 500}}, std::nullopt, {500, 500}, {},
                                              transform_of(a), std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(start_first);
  EXPECT_EQ(start_first->start_side, 2);
  EXPECT_EQ(start_first->end_side, 1) << "an unbound end records the right side";
  EXPECT_EQ(start_first->points.front(), (Vec2{0, -50}));
  EXPECT_EQ(start_first->points.back(), (Vec2{500, 500}));
  EXPECT_FALSE(start_first->handles);

  const Entity b = target({500, 500}, {50, 50});
  // The mirrored case: the top (500, 550) and the right (550, 500) are equally far from the origin
  // and equally aligned, so only the numbering decides between them.
  const auto end_first = choose_curve_sides(std::nullopt, bound(b, BindingAnchor::AutoCenter), world, interaction,
                                            std::vector<Vec2>{{0, 0}, {500, 500}}, std::nullopt, {}, {0, 0},
                                            std::nullopt, transform_of(b), std::nullopt, std::nullopt);
  ASSERT_TRUE(end_first);
  EXPECT_EQ(end_first->end_side, 0) << "top and right tie; top has the lower number";
  EXPECT_EQ(end_first->points.back(), (Vec2{500, 550}));
}

TEST_F(CurveSides, TakesTheDetourAroundTheStartTargetWhenEveryDirectPathCutsIt) {
  // The start leaves the side of least y; the end target lies beyond the start target, so every direct path
  // runs through the start's box. Only the detour past that side keeps clear of both boxes.
  const Entity a = target({0, 0}, {50, 25});
  const Entity b = target({400, 300}, {20, 20});
  // The start is fixed to its bottom, so only the end's side is open. Every straight run from (0,
  // -25) to the higher target passes up through the start's own box.
  const auto route = choose_curve_sides(bound(a, BindingAnchor::FixedSide, BindingSide::Bottom),
                                        bound(b, BindingAnchor::AutoCenter), world, interaction,
                                        std::vector<Vec2>{{0, -25}, {380, 300}}, std::nullopt, {}, {},
                                        transform_of(a), transform_of(b), rect_of(a), rect_of(b));
  ASSERT_TRUE(route);
  ASSERT_EQ(route->points.size(), 3u);
  EXPECT_EQ(route->points[0], (Vec2{0, -25}));
  // The waypoint lies halfway between x = 0 and x = 400, and 48 below the start's bottom edge: -25
  // - 48 = -73. The first leg leaves about 76.5 degrees off the bottom's axis, yet the route still
  // wins over paths that cut a box.
  EXPECT_EQ(route->points[1], (Vec2{200, -73}));
  EXPECT_EQ(route->points[2], (Vec2{400, 280}));
  EXPECT_FALSE(route->handles);
  EXPECT_EQ(route->start_side, 2);
  EXPECT_EQ(route->end_side, 2);
}

TEST_F(CurveSides, FacingSidesWinWithTheStraightPathWhenItIsShortest) {
  // Two boxes side by side with a curve whose handles point sideways: the facing sides win, and the
  // handles that come back lie on the sides' normals.
  const Entity a = target({0, 0}, {50, 25});
  const Entity b = target({400, 0}, {50, 25});
  // Both offsets are perpendicular to the facing sides' horizontal normals, so keeping them
  // unchanged would leave each end 90 degrees off its axis.
  const std::vector<PolylineHandle> sideways{{std::nullopt, Vec2{0, 80}}, {Vec2{0, 80}, std::nullopt}};
  const auto route = choose_curve_sides(bound(a, BindingAnchor::AutoCenter), bound(b, BindingAnchor::AutoCenter),
                                        world, interaction, std::vector<Vec2>{{50, 0}, {350, 0}}, sideways, {}, {},
                                        transform_of(a), transform_of(b), rect_of(a), rect_of(b));
  ASSERT_TRUE(route);
  // Side 1 is the right of the first box, at x = 50, and side 3 is the left of the second, at 400
  // - 50 = 350. The gap between them is 300.
  EXPECT_EQ(route->start_side, 1);
  EXPECT_EQ(route->end_side, 3);
  // The straight path is the shortest aligned candidate.
  EXPECT_FALSE(route->handles);
  EXPECT_EQ(route->points, (std::vector<Vec2>{{50, 0}, {350, 0}}));
}

}  // namespace
