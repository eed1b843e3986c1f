// Re-fitting an elbow connector's path to moved ends: the stretch, the end stubs, the Z route between facing
// sides, the removal of steps and detours, the shortcut, and the choice of sides.

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_route.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Rect;
using core::Transform;
using core::Vec2;
using ::testing::ElementsAre;

// Routes carry their sides as these plain numbers, and the ElbowChoice tests cast them back to
// BindingSide, so they must match the values of that enumeration.
constexpr std::uint8_t top_side = 0, right_side = 1, bottom_side = 2, left_side = 3;

// Runs a refit with both targets at the identity transform, so a side number gives its direction
// without any turning or scaling. The start's rectangle can be given as an obstacle; the end has
// none.
ElbowPath adjust(const ElbowPath& path, Vec2 start, Vec2 end, std::uint8_t ss = no_side, std::uint8_t es = no_side,
                 std::optional<Rect> start_rect = std::nullopt) {
  const std::optional<Transform> identity = Transform{};
  return refit_on_drag(path, start, end, ss, es, identity, identity, start_rect, std::nullopt, std::nullopt,
                                 {0, 0});
}

// A segment passes when its x or its y difference is below 0.001, so a segment of no length passes
// too. Writing the bound as i + 1 < size keeps an empty route from wrapping the unsigned count.
void expect_orthogonal(const ElbowPath& route) {
  for (std::size_t i = 0; i + 1 < route.size(); ++i) {
    const Vec2 d = route[i + 1] - route[i];
    EXPECT_TRUE(std::abs(d.x) < 1e-3f || std::abs(d.y) < 1e-3f) << "segment " << i << " is slanted";
  }
}

TEST(ElbowStretch, LegsKeepTheirAxisAndShareTheMove) {
  struct Case {
    const char* what;
    ElbowPath path;
    Vec2 end;
    ElbowPath want;
  };
  // The start is held at the first point of the path, so what the legs absorb is the movement of
  // the end. In the first case the end moves by (50, 30): the horizontal leg takes the 50 and the
  // vertical one the 30. In the collapse case nothing moves, yet the 20 high step goes, and with
  // no side given the corner lands at (0, 20), not at (100, 0).
  const Case cases[] = {
      {"one corner", {{0, 0}, {100, 0}, {100, 50}}, {150, 80}, {{0, 0}, {150, 0}, {150, 80}}},
      // Legs of 30 and 10 take +20 as 15 and 5; the 40 high step between them is kept.
      {"shared in proportion", {{0, 0}, {30, 0}, {30, 40}, {40, 40}}, {60, 40}, {{0, 0}, {45, 0}, {45, 40}, {60, 40}}},
      // Nothing horizontal to stretch: the end is snapped and the slanted last segment split.
      {"only vertical legs", {{0, 0}, {0, 50}, {0, 100}}, {30, 100}, {{0, 0}, {0, 100}, {30, 100}}},
      {"a small step collapses", {{0, 0}, {50, 0}, {50, 20}, {100, 20}}, {100, 20}, {{0, 0}, {0, 20}, {100, 20}}},
      {"one point", {{5, 5}}, {10, 10}, {{5, 5}}},
      {"no points", {}, {10, 10}, {}},
  };
  for (const Case& c : cases) {
    // An empty path has no first point to read, so the origin is passed as its start.
    EXPECT_EQ(adjust(c.path, c.path.empty() ? Vec2{} : c.path.front(), c.end), c.want) << c.what;
  }
}

TEST(ElbowStubs, FacingSidesMeetHalfwayWithShortStubs) {
  // Right of the start to left of the end, 20 apart: each stub is cut to 45% of the gap.
  const ElbowPath route = adjust({{0, 0}, {10, 0}, {10, 30}, {20, 30}}, {0, 0}, {20, 30}, right_side, left_side);
  // 45% of 20 is 9, so the stubs end at x = 9 and x = 20 - 9 = 11, and the cross leg at x = 10
  // still fits between them. The stub points stay in the route although they lie on straight runs.
  EXPECT_THAT(route, ElementsAre(Vec2{0, 0}, Vec2{9, 0}, Vec2{10, 0}, Vec2{10, 30}, Vec2{11, 30}, Vec2{20, 30}));
  // Top to bottom, far apart: full stubs, the cross leg halfway.
  const ElbowPath tall = adjust({{0, 0}, {0, 150}, {40, 150}, {40, 300}}, {0, 0}, {40, 300}, top_side, bottom_side);
  // Where the full stubs end is left open here. What must hold is that the ends are exact and that
  // the cross leg runs at y = 300 / 2 = 150.
  expect_orthogonal(tall);
  EXPECT_EQ(tall.front(), (Vec2{0, 0}));
  EXPECT_EQ(tall.back(), (Vec2{40, 300}));
  EXPECT_THAT(tall, ::testing::Contains(Vec2{0, 150}));
  EXPECT_THAT(tall, ::testing::Contains(Vec2{40, 150}));
}

TEST(ElbowStubs, AStubStopsWhereThePathAlreadyLeavesOrRunsTheFullLength) {
  // The first leg already leaves the right side in the right direction and turns after 20, before
  // a full stub of 48 would end. The stub therefore stops at that corner and adds no point.
  EXPECT_THAT(adjust({{0, 0}, {20, 0}, {20, 100}, {200, 100}}, {0, 0}, {200, 100}, right_side),
              ElementsAre(Vec2{0, 0}, Vec2{20, 0}, Vec2{20, 100}, Vec2{200, 100}));
  // The first leg runs back into the start's target: a full stub, then the shortcut to the end.
  EXPECT_THAT(adjust({{0, 0}, {-30, 0}, {-30, 100}, {200, 100}}, {0, 0}, {200, 100}, right_side),
              ElementsAre(Vec2{0, 0}, Vec2{48, 0}, Vec2{200, 0}, Vec2{200, 100}));
}

TEST(ElbowShortcut, AShortcutThroughATargetIsRefused) {
  // The same path, ends and side as in the previous test, where the route went from (48, 0) over
  // (200, 0). This rectangle covers x from 100 to 150 on both sides of y = 0, so it lies across
  // that first leg.
  const ElbowPath path{{0, 0}, {-30, 0}, {-30, 100}, {200, 100}};
  const Rect in_the_way{100, -20, 150, 20};
  // With the shortcut refused, the stub is put in and the old corners stay: the route goes out to
  // x = 48 and back to x = -30 before it rises.
  EXPECT_THAT(adjust(path, {0, 0}, {200, 100}, right_side, no_side, in_the_way),
              ElementsAre(Vec2{0, 0}, Vec2{48, 0}, Vec2{-30, 0}, Vec2{-30, 100}, Vec2{200, 100}));
}

TEST(ElbowSteps, OnlySmallSameDirectionStepsCollapse) {
  const ElbowPath step20{{0, 0}, {50, 0}, {50, 20}, {100, 20}};
  // The last argument picks the corner that replaces the step from (50, 0) to (50, 20). With true
  // the route runs along x first and turns at (100, 0); with false it climbs first and turns at
  // (0, 20). An empty result means that nothing was collapsed.
  EXPECT_THAT(collapse_end_step(step20, no_side, no_side, true),
              ::testing::Optional(ElementsAre(Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 20})));
  EXPECT_THAT(collapse_end_step(step20, no_side, no_side, false),
              ::testing::Optional(ElementsAre(Vec2{0, 0}, Vec2{0, 20}, Vec2{100, 20})));
  EXPECT_FALSE(collapse_end_step(ElbowPath{{0, 0}, {50, 0}, {50, 40}, {100, 40}}, no_side, no_side, true))
      << "a 40 step is longer than a short step";
  EXPECT_FALSE(collapse_end_step(ElbowPath{{0, 0}, {50, 0}, {50, 20}, {0, 20}}, no_side, no_side, true))
      << "a U-turn is not a step";
  // A top side must be left vertically, and the corner would leave it horizontally.
  EXPECT_FALSE(collapse_end_step(step20, top_side, no_side, true));
  // A right side is left horizontally, which is what the corner at (100, 0) does, so the step
  // refused for the top side is accepted here.
  EXPECT_TRUE(collapse_end_step(step20, right_side, no_side, true));
  // Slanted segments have no axis, so there are no parallel legs with a step between them.
  EXPECT_FALSE(collapse_end_step(ElbowPath{{0, 0}, {1, 1}, {2, 2}}, no_side, no_side, true));
}

// The two flags protect the stubs at the ends of the route; the first covers the point after the
// start. In the detour case (0, 10) and (30, 10) are dropped, while (30, 0) stays, although it
// then lies on the straight run from (0, 0) to (60, 0).
TEST(ElbowPruning, StraightRunsSpikesAndDetoursGo) {
  EXPECT_THAT(prune_route_points(ElbowPath{{0, 0}, {10, 0}, {20, 0}, {20, 10}}, false, false),
              ElementsAre(Vec2{0, 0}, Vec2{20, 0}, Vec2{20, 10}));
  // The doubled (10, 0) is reduced to one point, and the real corner there has to survive.
  EXPECT_THAT(prune_route_points(ElbowPath{{0, 0}, {10, 0}, {10, 0}, {10, 30}}, false, false),
              ElementsAre(Vec2{0, 0}, Vec2{10, 0}, Vec2{10, 30}));
  // A kept start stub survives on a straight run.
  EXPECT_THAT(prune_route_points(ElbowPath{{0, 0}, {10, 0}, {20, 0}, {20, 10}}, true, false),
              ElementsAre(Vec2{0, 0}, Vec2{10, 0}, Vec2{20, 0}, Vec2{20, 10}));
  // A detour out and back between two points on one line.
  EXPECT_THAT(prune_route_points(ElbowPath{{0, 0}, {0, 10}, {30, 10}, {30, 0}, {60, 0}, {60, 40}}, false, false),
              ElementsAre(Vec2{0, 0}, Vec2{30, 0}, Vec2{60, 0}, Vec2{60, 40}));
}

TEST(ElbowOrthogonalize, EndsArrivePerpendicularToTheirSides) {
  // A top side is reached vertically, so the corner takes the x of the end and the y of the start:
  // (100, 0).
  EXPECT_THAT(orthogonalize_route(ElbowPath{{0, 0}, {100, 30}}, no_side, top_side),
              ElementsAre(Vec2{0, 0}, Vec2{100, 0}, Vec2{100, 30}));
  // A right side is reached horizontally, so the same slant gets the opposite corner, (0, 30).
  EXPECT_THAT(orthogonalize_route(ElbowPath{{0, 0}, {100, 30}}, no_side, right_side),
              ElementsAre(Vec2{0, 0}, Vec2{0, 30}, Vec2{100, 30}));
  // Here the side is at the start: a bottom side is left vertically, which puts the corner at (0,
  // 30). The second segment is already straight and is kept as it is.
  EXPECT_THAT(orthogonalize_route(ElbowPath{{0, 0}, {100, 30}, {200, 30}}, bottom_side, no_side),
              ElementsAre(Vec2{0, 0}, Vec2{0, 30}, Vec2{100, 30}, Vec2{200, 30}));
}

TEST(ElbowMeasures, AxesTurnsAndLengths) {
  EXPECT_EQ(classify_segment_axis({0, 0}, {0.5f, 0.5f}).axis, SegmentAxisKind::Other);
  // The sideways drift of 0.5 neither spoils the axis nor enters the length: the sign carries the
  // direction, and 30 is measured along y.
  EXPECT_EQ(classify_segment_axis({0, 0}, {0.5f, -30}), (SegmentAxis{-1, SegmentAxisKind::Vertical, 30}));
  EXPECT_EQ(classify_segment_axis({0, 0}, {30, 1}), (SegmentAxis{1, SegmentAxisKind::Horizontal, 30}));
  EXPECT_EQ(classify_segment_axis({0, 0}, {30, 30}).axis, SegmentAxisKind::Other);
  const ElbowPath route{{0, 0}, {10, 0}, {10, 0.001f}, {10, 10}, {20, 10}};
  // The 0.001 piece must not count as a turn of its own: horizontal, vertical, horizontal makes 2.
  EXPECT_EQ(count_direction_changes(route), 2u);
  EXPECT_NEAR(polyline_length(route), 30.0f, 1e-3f);
  // The given side comes first and the others follow in the order top, right, bottom, left.
  // Callers that break ties by this order depend on it.
  EXPECT_THAT(side_candidate_order(BindingSide::Bottom),
              ElementsAre(BindingSide::Bottom, BindingSide::Top, BindingSide::Right, BindingSide::Left));
  EXPECT_THAT(side_candidate_order(BindingSide::Right),
              ElementsAre(BindingSide::Right, BindingSide::Top, BindingSide::Bottom, BindingSide::Left));
}

TEST(ElbowMeasures, DirectionsAndCrossingsInTheConnectorsSpace) {
  EXPECT_EQ(world_dir_to_local({3, 4}, std::nullopt), (Vec2{3, 4}));
  // The world direction (0, 1) turned back by a quarter is (1, 0). The scale of 2 leaves no trace,
  // since the result still has length 1.
  const Vec2 up = world_dir_to_local({0, 1}, Transform{{0, 0}, {2, 2}, std::numbers::pi_v<float> / 2});
  EXPECT_NEAR(up.x, 1.0f, 1e-6f);
  EXPECT_NEAR(up.y, 0.0f, 1e-6f);
  const ElbowPath route{{0, 0}, {100, 0}};
  // Without a rectangle there is nothing to cross, so the answer is false.
  EXPECT_FALSE(route_crosses_rect_world(std::nullopt, route, std::nullopt, {0, 0}));
  EXPECT_TRUE(route_crosses_rect_world(Rect{40, -10, 60, 10}, route, std::nullopt, {0, 0}));
  // The connector's transform lifts the route to y = 100, clear of the rectangle that ends at y =
  // 10. The route has to be mapped to world space before the test, or this would report a
  // crossing.
  EXPECT_FALSE(route_crosses_rect_world(Rect{40, -10, 60, 10}, route, Transform{{0, 100}}, {0, 0}));
}

TEST(ElbowFinish, EndsAreFixedAndCollinearPointsDropped) {
  ElbowPath route{{0.2f, 0}, {50, 0}, {50, 0.3f}, {100, 0.5f}};
  finish_orthogonal_route(route, {0, 0}, {100, 40}, no_side, no_side);
  // The first point is 0.2 from the wanted start and is left as it stands. The last point is 39.5
  // below the wanted end, so (100, 40) is added. Both points at x = 50 lie close enough to the run
  // towards (100, 0.5) to be dropped.
  EXPECT_THAT(route, ElementsAre(Vec2{0.2f, 0}, Vec2{100, 0.5f}, Vec2{100, 40}));
  ElbowPath empty;
  finish_orthogonal_route(empty, {0, 0}, {0, 0}, no_side, no_side);
  // Start and end coincide, so the empty route becomes a single point and not two equal ones.
  EXPECT_THAT(empty, ElementsAre(Vec2{0, 0}));
}

TEST(ElbowSides, AChangeOfSidesMustBeShorterByTheGain) {
  // The stored top side fits nowhere; right is tried first.
  const ElbowScore right_200{1, 2, 200, right_side, left_side};
  // The scores hold side changes, turns, length and the two sides, compared in that order with the
  // lower value winning. With other sides a saving of 30 is too little, while the saving of 60 on
  // the next line is enough.
  EXPECT_FALSE(elbow_candidate_beats({1, 2, 170, left_side, left_side}, right_200));
  EXPECT_TRUE(elbow_candidate_beats({1, 2, 140, left_side, left_side}, right_200));
  EXPECT_TRUE(elbow_candidate_beats({1, 2, 199, right_side, left_side}, right_200)) << "the same sides, merely shorter";
  EXPECT_TRUE(elbow_candidate_beats({0, 5, 900, top_side, left_side}, right_200)) << "fewer side changes first";
  EXPECT_TRUE(elbow_candidate_beats({1, 1, 900, top_side, left_side}, right_200)) << "then fewer turns";
  // More turns lose even against a route twenty times as long, because length is compared after
  // turns.
  EXPECT_FALSE(elbow_candidate_beats({1, 3, 10, top_side, left_side}, right_200));
}

class ElbowChoice : public ::testing::Test {
 protected:
  // Spawns a target with a box of 100 by 100 centred on its position, so the middle of a side lies
  // 50 away from it.
  BindingEndpoint target(Vec2 at, BindingSide side, BindingAnchor anchor = BindingAnchor::AutoCenter) {
    const core::Entity e = world.spawn();
    EXPECT_TRUE(world.insert_component(e, Transform{at}));
    EXPECT_TRUE(world.insert_component(e, core::BoundingBox{{-50, -50}, {50, 50}}));
    BindingEndpoint end;
    end.target = e;
    end.side = side;
    end.anchor = anchor;
    return end;
  }
  // The box of target() in world coordinates. The two must be changed together, or the obstacle no
  // longer matches the entity.
  static Rect rect_at(Vec2 at) { return {at.x - 50, at.y - 50, at.x + 50, at.y + 50}; }

  core::WorldContext world;
  core::InteractionState interaction;
};

TEST_F(ElbowChoice, FacingStoredSidesStay) {
  const BindingEndpoint start = target({0, 0}, BindingSide::Right);
  const BindingEndpoint end = target({300, 0}, BindingSide::Left);
  // The bound sides give x = 0 + 50 and x = 300 - 50. The end position passed as {} is not what
  // the route ends on, since the end has a target.
  const auto chosen = choose_elbow_sides(start, end, world, interaction, ElbowPath{{50, 0}, {250, 0}}, {}, no_side,
                                         no_side, Transform{}, Transform{{300, 0}}, rect_at({0, 0}),
                                         rect_at({300, 0}), std::nullopt, {0, 0});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, (ElbowRoute{{{50, 0}, {250, 0}}, right_side, left_side}));
}

TEST_F(ElbowChoice, AMovedTargetGetsARouteThatCrossesNeither) {
  const BindingEndpoint start = target({0, 0}, BindingSide::Right);
  const BindingEndpoint end = target({0, 300}, BindingSide::Left);
  const Rect start_rect = rect_at({0, 0});
  const Rect end_rect = rect_at({0, 300});
  // The path passed in still ends at (250, 0), where the end's target used to be. The sides that
  // win are not fixed by this test: it asks for straight segments, no crossing of either box, and
  // ends that match the chosen sides.
  const auto chosen = choose_elbow_sides(start, end, world, interaction, ElbowPath{{50, 0}, {250, 0}}, {}, no_side,
                                         no_side, Transform{}, Transform{{0, 300}}, start_rect, end_rect,
                                         std::nullopt, {0, 0});
  ASSERT_TRUE(chosen);
  expect_orthogonal(chosen->route);
  EXPECT_FALSE(route_crosses_rect(chosen->route, start_rect));
  EXPECT_FALSE(route_crosses_rect(chosen->route, end_rect));
  // Whichever side was chosen, the route has to begin on the very point that this side yields.
  EXPECT_EQ(chosen->route.front(), *elbow_end_point_for_side(start, world, interaction,
                                                             static_cast<BindingSide>(chosen->start_side)));
  EXPECT_EQ(chosen->route.back(), *elbow_end_point_for_side(end, world, interaction,
                                                            static_cast<BindingSide>(chosen->end_side)));
}

TEST_F(ElbowChoice, FixedEndsAreOnlyTriedOnTheirSideAndAFreeEndStays) {
  const BindingEndpoint start = target({0, 0}, BindingSide::Bottom, BindingAnchor::FixedSide);
  // A fixed side gives no point for another side, which leaves just the bottom one at y = 0 - 50.
  EXPECT_FALSE(elbow_end_point_for_side(start, world, interaction, BindingSide::Top));
  EXPECT_EQ(elbow_end_point_for_side(start, world, interaction, BindingSide::Bottom), (Vec2{0, -50}));
  // The end has no target, so (100, -200) is taken as its position and must come back as the last
  // point.
  const auto chosen = choose_elbow_sides(start, std::nullopt, world, interaction, ElbowPath{{0, -50}, {0, -200}},
                                         {100, -200}, no_side, no_side, Transform{}, std::nullopt, rect_at({0, 0}),
                                         std::nullopt, std::nullopt, {0, 0});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->start_side, bottom_side);
  EXPECT_EQ(chosen->route.front(), (Vec2{0, -50}));
  EXPECT_EQ(chosen->route.back(), (Vec2{100, -200}));
  expect_orthogonal(chosen->route);

  // A target that is gone leaves nothing to choose.
  BindingEndpoint gone = start;
  // A newly spawned entity has neither a transform nor a box, so no side of it yields a point to
  // route from.
  gone.target = world.spawn();
  EXPECT_FALSE(choose_elbow_sides(gone, std::nullopt, world, interaction, ElbowPath{{0, 0}, {0, 10}}, {0, 10},
                                  no_side, no_side, std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                                  std::nullopt, {0, 0}));
}

}  // namespace
