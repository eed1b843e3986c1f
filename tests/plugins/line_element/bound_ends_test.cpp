// Bound connector ends in the current frame: the connector's own transform under previews, the deltas that
// decide a rigid move, where an end lands on its target and which side an autoCenter end takes, and the
// per-second preparation summary.

#include <chrono>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/bound_ends.hpp"
#include "quillmere/plugins/line_element/render/connector_prepare.hpp"
#include "support/log_capture.hpp"

namespace {

using namespace quillmere;
using namespace quillmere::plugins::line_element;
using core::Entity;
using core::Transform;
using core::Vec2;

// The ASSERT leaves just this helper: the dereferences below are skipped, but the calling test
// carries on after the failure.
void expect_near(std::optional<Vec2> got, Vec2 want) {
  ASSERT_TRUE(got.has_value());
  EXPECT_NEAR(got->x, want.x, 1e-4f);
  EXPECT_NEAR(got->y, want.y, 1e-4f);
}

// Committed state lives in world and previews in interaction, so a test can tell where something
// is stored from where it is shown. y points up, so Top is the +y side.
class BoundEnds : public ::testing::Test {
 protected:
  // A box of the given half size around its centre at `at`.
  Entity target(Vec2 at, Vec2 half = {50, 25}) {
    const Entity e = world.spawn();
    EXPECT_TRUE(world.insert_component(e, Transform{at}));
    EXPECT_TRUE(world.insert_component(e, core::BoundingBox{{-half.x, -half.y}, {half.x, half.y}}));
    return e;
  }
  // Starts from the committed transform, so a second drag of the same entity replaces the first
  // instead of adding to it. The entity must have a Transform, as the result of get is
  // dereferenced.
  void drag(Entity e, Vec2 by) {
    Transform moved = *world.get<Transform>(e);
    moved.position = moved.position + by;
    interaction.transform_overrides[e] = moved;
  }
  // t keeps its default, which the expected points show to be the middle of a side.
  static BindingEndpoint end_on(Entity e, BindingAnchor anchor = BindingAnchor::AutoCenter,
                                BindingSide side = BindingSide::Right) {
    BindingEndpoint end;
    end.target = e;
    end.anchor = anchor;
    end.side = side;
    return end;
  }

  core::WorldContext world;
  core::InteractionState interaction;
};

// The frame's drag reaches the connector through Parent. The expected position is relative to the
// committed one, so the test holds the connector to the frame's 30 without assuming how its
// position relates to the frame.
TEST_F(BoundEnds, AConnectorInADraggedFrameFollowsTheFrame) {
  const Entity frame = world.spawn();
  ASSERT_TRUE(world.insert_component(frame, Transform{{100, 0}}));
  ASSERT_TRUE(world.insert_component(frame, core::BoundingBox{{0, 0}, {200, 100}}));
  const Entity connector = world.spawn();
  ASSERT_TRUE(world.insert_component(connector, Transform{{120, 60}}));
  ASSERT_TRUE(world.insert_component(connector, core::Parent{frame}));
  const auto committed = connector_world_transform(world, nullptr, connector);
  ASSERT_TRUE(committed);
  drag(frame, {30, 0});
  // The connector's own override is not applied while its frame is dragged.
  interaction.transform_overrides[connector] = Transform{{-500, -500}};
  const auto shown = connector_world_transform(world, &interaction, connector);
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->position, committed->position + (Vec2{30, 0}));
  EXPECT_EQ(shown->scale, (Vec2{1, 1}));
}

TEST_F(BoundEnds, AConnectorDraggedWithItsTargetsMovesRigidly) {
  const Entity a = target({0, 0});
  const Entity b = target({300, 0});
  const Entity connector = target({150, 0}, {100, 10});
  const LineBinding binding{end_on(a), end_on(b, BindingAnchor::AutoCenter, BindingSide::Left)};
  // connector_world_transform is given just the entity, so the binding has to be stored on it; the
  // delta functions take the binding as an argument.
  ASSERT_TRUE(world.insert_component(connector, binding));

  drag(a, {40, 0});
  drag(b, {40, 0});
  EXPECT_FALSE(connector_move_with_targets_delta(world, interaction, connector, binding))
      << "the connector itself did not move";
  // coincident_endpoint compares the targets alone, so it gives their delta although the connector
  // has no override.
  expect_near(coincident_endpoint(world, interaction, binding), {40, 0});
  // Both targets moved alike, so the connector is still drawn moved with them.
  EXPECT_EQ(connector_world_transform(world, &interaction, connector)->position, (Vec2{190, 0}));

  drag(connector, {40, 0});
  expect_near(connector_move_with_targets_delta(world, interaction, connector, binding), {40, 0});
  // The connector's drag and its targets' drag are one movement: 150 + 40 = 190. Adding both would
  // give 230.
  EXPECT_EQ(connector_world_transform(world, &interaction, connector)->position, (Vec2{190, 0}));

  // One bound end: the connector's delta must agree with that target's.
  const LineBinding start_only{end_on(a), std::nullopt};
  expect_near(connector_move_with_targets_delta(world, interaction, connector, start_only), {40, 0});
  // This starts over from the committed position, so a is now 10 away while the connector is 40
  // away, and the two no longer agree.
  drag(a, {10, 0});
  EXPECT_FALSE(connector_move_with_targets_delta(world, interaction, connector, start_only));
}

// Differences of 0.005 and 0 pass, 0.02 does not. The accepted result is the start target's delta,
// not a mean: the mean of 10 and 10.005 is 10.0025, outside the 1e-4 that expect_near allows.
TEST_F(BoundEnds, TwoTargetsAgreeWithinAHundredthOfAUnit) {
  struct Case {
    Vec2 end_move;
    bool agree;
  };
  for (const Case c : {Case{{10, 10.005f}, true}, Case{{10, 10.02f}, false}, Case{{10, 10}, true}}) {
    interaction.transform_overrides.clear();
    const Entity a = target({0, 0});
    const Entity b = target({300, 0});
    drag(a, {10, 10});
    drag(b, c.end_move);
    const auto delta = coincident_endpoint(world, interaction, LineBinding{end_on(a), end_on(b)});
    if (c.agree) {
      expect_near(delta, {10, 10});
    } else {
      EXPECT_FALSE(delta) << c.end_move.y;
    }
  }
  const Entity still_a = target({0, 0});
  const Entity still_b = target({300, 0});
  // Taken alone, a still target has a delta of (0, 0), but agreement on not moving counts as no
  // delta here, so a connector at rest is not reported as moved.
  EXPECT_FALSE(coincident_endpoint(world, interaction, LineBinding{end_on(still_a), end_on(still_b)}))
      << "targets that did not move give no delta";
  EXPECT_FALSE(coincident_endpoint(world, interaction, LineBinding{end_on(still_a), std::nullopt}));
}

// A delta stands for a pure translation. Both overrides also shift the target by 10, but a change
// of scale or rotation cannot be expressed as a move, so the result is empty. That differs from a
// target at rest, which gives (0, 0).
TEST_F(BoundEnds, AResizedOrRotatedTargetHasNoDelta) {
  const Entity e = target({10, 0});
  EXPECT_EQ(target_move_delta(world, interaction, e), (Vec2{0, 0}));
  interaction.transform_overrides[e] = Transform{{20, 0}, {1.5f, 1}};
  EXPECT_FALSE(target_move_delta(world, interaction, e));
  interaction.transform_overrides[e] = Transform{{20, 0}, {1, 1}, 0.1f};
  EXPECT_FALSE(target_move_delta(world, interaction, e));
  EXPECT_FALSE(target_move_delta(world, interaction, world.spawn())) << "no transform at all";
}

TEST_F(BoundEnds, AFollowerMovesWithItsDraggedLeader) {
  const Entity leader = target({0, 0});
  const Entity follower = target({100, 0});
  ASSERT_TRUE(world.insert_component(follower, core::Follower{leader}));
  drag(leader, {5, 0});
  // The follower has no override of its own; its 5 comes from the leader's.
  expect_near(target_move_delta(world, interaction, follower), {5, 0});

  const Entity connector = target({50, 0});
  ASSERT_TRUE(world.insert_component(connector, core::Follower{leader}));
  const LineBinding binding{end_on(follower), std::nullopt};
  expect_near(shared_leader_delta(world, interaction, connector, binding), {5, 0});
  const Entity stranger = target({-100, 0});
  // One end that does not share the leader is enough to void the result, even though the other end
  // does.
  EXPECT_FALSE(shared_leader_delta(world, interaction, connector, LineBinding{end_on(follower), end_on(stranger)}))
      << "a target that follows no leader";
  // Without a bound end there is no target to share the leader with, although the connector itself
  // follows one.
  EXPECT_FALSE(shared_leader_delta(world, interaction, connector, LineBinding{}));
}

// The target is shown at (100, 20), so the middle of its right side is (150, 20) and that of its
// top is (100, 20 + 25).
TEST_F(BoundEnds, AnEndLandsOnItsTargetAsShown) {
  const Entity e = target({100, 0});
  drag(e, {0, 20});
  expect_near(bound_end_world_point(world, interaction, end_on(e)), {150, 20});
  expect_near(bound_end_point_for_side(end_on(e), world, interaction, BindingSide::Top), {100, 45});
  // Only an autoCenter end may change side.
  const BindingEndpoint fixed = end_on(e, BindingAnchor::FixedSide, BindingSide::Right);
  EXPECT_FALSE(bound_end_point_for_side(fixed, world, interaction, BindingSide::Top));
  expect_near(bound_end_point_for_side(fixed, world, interaction, BindingSide::Right), {150, 20});
  const Entity no_box = world.spawn();
  ASSERT_TRUE(world.insert_component(no_box, Transform{}));
  // A transform alone is not enough to place an end: without a box there are no sides to land on.
  EXPECT_FALSE(bound_end_world_point(world, interaction, end_on(no_box)));
  EXPECT_FALSE(bound_end_world_point(world, interaction, end_on(world.spawn())));
}

// The stored side is kept until another is nearer to the hint by more than auto_side_hysteresis,
// which stops an end from flipping between two sides on small movements.
TEST_F(BoundEnds, AnAutoCenterEndKeepsItsSideWithinTheHysteresis) {
  const Entity e = target({0, 0}, {50, 50});
  const Vec2 right{50, 0};
  const Vec2 top{0, 50};
  // Distance from the hint to Right's middle minus that to Top's. For (60, 70): hypot(10, 70) =
  // 70.7 and hypot(60, 20) = 63.2, so Top is 7.5 nearer.
  const auto nearer_top = [&](Vec2 hint) {
    return std::hypot(hint.x - right.x, hint.y - right.y) - std::hypot(hint.x - top.x, hint.y - top.y);
  };
  struct Case {
    Vec2 hint;
    BindingSide stored;
    BindingSide want;
  };
  const Case cases[] = {
      {{60, 70}, BindingSide::Right, BindingSide::Right},   // top about 7.5 nearer
      {{60, 90}, BindingSide::Right, BindingSide::Right},   // top about 18 nearer
      {{50, 150}, BindingSide::Right, BindingSide::Top},    // top about 38 nearer
      {{300, 0}, BindingSide::Left, BindingSide::Right},    // the stored side is hidden behind the target
  };
  for (const Case& c : cases) {
    const auto placed = choose_auto_side(end_on(e, BindingAnchor::AutoCenter, c.stored), world, interaction,
                                         c.hint.x, c.hint.y);
    EXPECT_EQ(placed.side, static_cast<std::uint8_t>(c.want)) << c.hint.x << "," << c.hint.y << " top nearer by "
                                                               << nearer_top(c.hint);
    // Top and Right are the two sides the table asks for; a case for another side needs its point
    // added here.
    const Vec2 want_point = c.want == BindingSide::Top ? top : right;
    EXPECT_NEAR(placed.x, want_point.x, 1e-4f);
    EXPECT_NEAR(placed.y, want_point.y, 1e-4f);
  }
  // Ties the table to the constant, which has to lie between about 18.4 and 38.2. Tuned outside
  // that range, it needs new hints above.
  EXPECT_LT(nearer_top({60, 90}), auto_side_hysteresis);
  EXPECT_GT(nearer_top({50, 150}), auto_side_hysteresis);
}

// Horizontal wins when |x| is above |y| plus the margin, vertical in the opposite case, and in
// between the stored side stays. {30, 5} gives 30 > 5 + 5, so Right; {2, 20} gives 20 > 2 + 5, so
// Top.
TEST_F(BoundEnds, AHintInsideTheTargetFollowsItsDominantAxis) {
  // 100 × 50: the margin is clamp(0.1 × 50, 2, 12) = 5.
  const Entity e = target({0, 0});
  struct Case {
    Vec2 hint;
    BindingSide want;
  };
  const Case cases[] = {
      {{30, 5}, BindingSide::Right}, {{-30, 5}, BindingSide::Left},  {{2, 20}, BindingSide::Top},
      {{-2, -20}, BindingSide::Bottom}, {{8, 4}, BindingSide::Top},  // 8 is not above 4 + 5: the stored side
  };
  for (const Case& c : cases) {
    const auto placed =
        choose_auto_side(end_on(e, BindingAnchor::AutoCenter, BindingSide::Top), world, interaction, c.hint.x, c.hint.y);
    EXPECT_EQ(placed.side, static_cast<std::uint8_t>(c.want)) << c.hint.x << "," << c.hint.y;
  }
  // A rotated, scaled target is read in its own frame: turned a quarter, its local +x points up the board.
  interaction.transform_overrides[e] = Transform{{0, 0}, {2, 2}, std::numbers::pi_v<float> / 2};
  const auto placed =
      choose_auto_side(end_on(e, BindingAnchor::AutoCenter, BindingSide::Top), world, interaction, 0, 60);
  // Undoing the quarter turn takes (0, 60) to (60, 0), and the scale of 2 brings it to (30, 0),
  // inside the box and along +x. Read in board axes, the same hint would give Top.
  EXPECT_EQ(placed.side, static_cast<std::uint8_t>(BindingSide::Right));
}

// no_side answers both an unbound end and a target without transform and box. The hint at y = 500
// lies far above the fixed end's target, yet Bottom at y = -25 stays.
TEST_F(BoundEnds, NothingIsPlacedWithoutATargetAndFixedEndsKeepTheirSide) {
  EXPECT_EQ(choose_auto_side(std::nullopt, world, interaction, 0, 0).side, no_side);
  EXPECT_EQ(choose_auto_side(end_on(world.spawn()), world, interaction, 0, 0).side, no_side);
  const Entity e = target({0, 0});
  const auto fixed =
      choose_auto_side(end_on(e, BindingAnchor::FixedSide, BindingSide::Bottom), world, interaction, 0, 500);
  EXPECT_EQ(fixed.side, static_cast<std::uint8_t>(BindingSide::Bottom));
  EXPECT_NEAR(fixed.y, -25.0f, 1e-4f);
}

TEST(BoundEndFrames, ConnectorLocalPointsInvertTheTransform) {
  // Unequal scales together with a rotation make the order of the steps matter, so an inverse that
  // undoes them in the wrong order fails; with equal scales such a swap would not show.
  const Transform t{{10, 20}, {2, 0.5f}, 0.3f};
  const Vec2 pivot{5, 5};
  for (const Vec2 p : {Vec2{0, 0}, Vec2{30, -7}, Vec2{-12.5f, 100}}) {
    const Vec2 board = apply_optional_transform(t, pivot, p);
    const Vec2 back = world_to_connector_local(board.x, board.y, t, pivot);
    EXPECT_NEAR(back.x, p.x, 1e-3f);
    EXPECT_NEAR(back.y, p.y, 1e-3f);
  }
  EXPECT_EQ(world_to_connector_local(3, 4, std::nullopt, pivot), (Vec2{3, 4}));
  // A flattened axis is not divided by; 0.0005 is above this guard, unlike world_to_local_point's.
  const Vec2 flat = world_to_connector_local(4, 8, Transform{{0, 0}, {0, 0.0005f}}, {0, 0});
  EXPECT_TRUE(std::isfinite(flat.x));
  EXPECT_NEAR(flat.x, 4.0f, 1e-6f);
  // 8 / 0.0005 = 16000. The tolerance is wide because the quotient is large and 0.0005 has no
  // exact float, while x passes through as 4.
  EXPECT_NEAR(flat.y, 16000.0f, 1.0f);
}

// A normal is scaled, turned and brought back to length 1: Top under a y scale of -3 goes from (0,
// 1) to (0, -3) and then (0, -1).
TEST(BoundEndFrames, SideNormalsFollowScaleAndRotation) {
  const Vec2 turned = side_normal_world(BindingSide::Right, Transform{{0, 0}, {1, 1}, std::numbers::pi_v<float> / 2});
  EXPECT_NEAR(turned.x, 0.0f, 1e-6f);
  EXPECT_NEAR(turned.y, 1.0f, 1e-6f);
  const Vec2 mirrored = side_normal_world(BindingSide::Top, Transform{{0, 0}, {1, -3}});
  EXPECT_NEAR(mirrored.y, -1.0f, 1e-6f);
  // A zero x scale flattens Left's normal to length 0, which cannot be normalised; the result is
  // the zero vector, so callers must expect a side without a direction.
  EXPECT_EQ(side_normal_world(BindingSide::Left, Transform{{0, 0}, {0, 1}}), (Vec2{0, 0}));
}

TEST(BoundEndFrames, MovingAnElbowEndKeepsItsLastSegmentAxis) {
  std::vector<Vec2> one{{1, 1}};
  move_elbow_end(one, true, BindingSide::Top, 5, 6);
  EXPECT_THAT(one, ::testing::ElementsAre(Vec2{5, 6}));
  std::vector<Vec2> none;
  move_elbow_end(none, false, BindingSide::Top, 5, 6);
  EXPECT_TRUE(none.empty());

  std::vector<Vec2> path{{0, 0}, {0, 50}, {100, 50}};
  // Bottom is left vertically, so the neighbour takes the new x, (0, 50) to (10, 50), and the
  // segment stays upright. The far end is not touched.
  move_elbow_end(path, true, BindingSide::Bottom, 10, -5);
  EXPECT_THAT(path, ::testing::ElementsAre(Vec2{10, -5}, Vec2{10, 50}, Vec2{100, 50}));
  // Continues with the path from the move above. Left is left horizontally, so the neighbour takes
  // the new y, 50 to 70, which stretches the first segment but keeps it vertical.
  move_elbow_end(path, false, BindingSide::Left, 120, 70);
  EXPECT_THAT(path, ::testing::ElementsAre(Vec2{10, -5}, Vec2{10, 70}, Vec2{120, 70}));
}

TEST(BoundEndFrames, OptionalPointsMapOnlyWhenPresent) {
  EXPECT_FALSE(map_optional_point(std::nullopt, Transform{{5, 5}}, {0, 0}));
  EXPECT_EQ(map_optional_point(Vec2{1, 2}, Transform{{5, 5}}, {0, 0}), (Vec2{6, 7}));
  EXPECT_EQ(map_optional_point(Vec2{1, 2}, std::nullopt, {0, 0}), (Vec2{1, 2}));
}

TEST(BoundEndFrames, ClipParameterUpdates) {
  struct Case {
    float p, q;
    bool accepted;
    float exit, enter;
  };
  const Case cases[] = {
      {0, -1, false, 1, 0},   // parallel and outside
      {0, 0, true, 1, 0},     // parallel, on the boundary
      {-2, -1, true, 1, 0.5f},  // entering at 0.5
      {-1, -2, false, 1, 0},  // entering only after the exit
      {2, 1, true, 0.5f, 0},  // leaving at 0.5
      {1, -1, false, 1, 0},   // leaving before the entry
  };
  for (const Case& c : cases) {
    // Each case starts from the whole segment, 0 to 1. A refused edge leaves both values as they
    // were.
    float exit = 1, enter = 0;
    EXPECT_EQ(clip_param_update(exit, enter, c.p, c.q), c.accepted) << c.p << " " << c.q;
    EXPECT_FLOAT_EQ(exit, c.exit);
    EXPECT_FLOAT_EQ(enter, c.enter);
  }
}

// prepare_diagnostics and prepare_timers hand out state that outlives a test, so SetUp resets
// both; otherwise the counts of one test would run into the next.
class PrepareSummary : public ::testing::Test {
 protected:
  void SetUp() override {
    prepare_diagnostics() = PrepareDiagnostics{};
    prepare_timers() = PrepareTimers{};
  }
  // ms is a point on the clock, not a step: the clock advances by the difference, so calls must
  // come in rising order.
  void prepare_at(double ms) {
    clock.advance(std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double, std::milli>(ms - steady_ms(clock))));
    // Each preparation took 2 ms, 0.5 of them routing and 1 resolving ends.
    const double started = steady_ms(clock) - 2.0;
    prepare_timers().route_ms += 0.5;
    prepare_timers().resolve_ms += 1.0;
    record_prepare_timing(started, clock);
  }
  std::vector<std::string> summaries(const kavelo::testing::LogCapture& capture) const {
    std::vector<std::string> found;
    for (const std::string& line : capture.lines()) {
      if (line.find("[line-diag]") != std::string::npos) found.push_back(line);
    }
    return found;
  }
  utils::ManualClock clock;
};

TEST_F(PrepareSummary, OneLinePerSecondThenANewWindow) {
  const kavelo::testing::LogCapture capture;
  prepare_at(5000);
  // This is 999 ms into the window, one short of the limit. The window counts from the moment the
  // first preparation was recorded, 5000, not from its start at 4998, or this call would already
  // close it.
  prepare_at(5999);
  EXPECT_TRUE(summaries(capture).empty());
  EXPECT_EQ(prepare_diagnostics().count, 2u);
  EXPECT_EQ(prepare_timers().route_ms, 0.0) << "the timers are taken by each preparation";
  // At 1000 ms the window closes and includes this preparation: 3 × 2 = 6.0 in total, 3 × 0.5 =
  // 1.5 routing, 3 × 1 = 3.0 resolving, and other is the rest, 6 - 1.5 - 3 = 1.5.
  prepare_at(6000);
  EXPECT_THAT(summaries(capture),
              ::testing::ElementsAre("debug quillmere_plugin_line_element::plugin: [line-diag] 3 prepares/1000ms | "
                                     "total 6.0ms | route 1.5 | resolve 3.0 | scan 0.0 | other 1.5ms"));
  EXPECT_EQ(prepare_diagnostics().count, 0u);
  EXPECT_EQ(prepare_diagnostics().window_start, 0.0);
}

// At level info no summary is logged, but the window must still close after 1500 ms. If the reset
// hung on the log line, counts would grow while debug is off and a later summary would cover far
// more than a second.
TEST_F(PrepareSummary, TheWindowResetsWithDebugOff) {
  const kavelo::testing::LogCapture capture("info");
  prepare_at(5000);
  prepare_at(6500);
  EXPECT_TRUE(summaries(capture).empty());
  EXPECT_EQ(prepare_diagnostics().count, 0u);
}

}  // namespace
