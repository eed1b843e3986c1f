/*
 * Pins down how a connector end bound to an element becomes a point on the board, when that point
 * counts as changed, which side an automatic end takes and how a plain elbow path is laid between
 * two ends. Expected coordinates are worked out by hand from boxes given by centre and size.
 * resolve_bound_end() updates the end it is given, both its side and its target_snapshot, so the
 * order of calls on one end matters. The estimating and side queries leave the end alone. A drag
 * override arrives through the optional InteractionState; with null the stored transform counts.
 */
#include "quillmere/plugins/line/system/end_operations.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "plugins/line/tool/tool_world.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;
using test::connectable_box;

void expect_point(Vec2 actual, Vec2 expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3f);
  EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

// A difference in length ends this helper before the loop, which keeps the indexing within both
// paths. The calling test carries on with its next case.
void expect_path(const RoutePath& actual, const RoutePath& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    expect_point(actual[i], expected[i]);
  }
}

BindingEndpoint end_on(core::Entity target, BindingAnchor anchor, BindingSide side, float t = 0.5f,
                       float local_y = 0.0f) {
  BindingEndpoint end;
  end.target = target;
  end.anchor = anchor;
  end.side = side;
  end.t = t;
  end.local_y = local_y;
  return end;
}

// Starts from the stored transform so that only the position changes; a fresh one would also reset
// scale and rotation.
void move_to(core::WorldContext& world, core::Entity entity, Vec2 position) {
  core::Transform transform = *world.get<core::Transform>(entity);
  transform.position = position;
  ASSERT_TRUE(world.insert_component(entity, transform).has_value());
}

TEST(ResolveBoundEnd, FirstResolutionKeepsTheToolsSideThenReportsMoves) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 100, 0, 100, 100);
  BindingEndpoint end = end_on(box, BindingAnchor::AutoCenter, BindingSide::Left);

  // The hint lies to the right, but a newly drawn end keeps the side it was drawn with.
  const ResolvedEnd first = resolve_bound_end(world, nullptr, end, {500, 0});
  // Without an earlier snapshot there is nothing to compare with, so the first resolution reports
  // no change, although it does record the target's transform in the end.
  EXPECT_EQ(first.status, EndResolution::Unchanged);
  expect_point(first.point, {50, 0});
  EXPECT_EQ(end.side, BindingSide::Left);
  ASSERT_TRUE(end.target_snapshot.has_value());
  EXPECT_EQ(end.target_snapshot->position, (Vec2{100, 0}));

  // Nothing moved.
  EXPECT_EQ(resolve_bound_end(world, nullptr, end, {-500, 0}).status, EndResolution::Unchanged);

  // The left edge moves from 100 - 50 = 50 to 110 - 50 = 60. The hint is on the left this time, so
  // the side stays and the move alone makes the change.
  move_to(world, box, {110, 0});
  const ResolvedEnd moved = resolve_bound_end(world, nullptr, end, {-500, 0});
  EXPECT_EQ(moved.status, EndResolution::Changed);
  expect_point(moved.point, {60, 0});
  EXPECT_EQ(end.target_snapshot->position, (Vec2{110, 0}));

  // A resolved end picks its side afresh; the new side alone is a change.
  const ResolvedEnd turned = resolve_bound_end(world, nullptr, end, {600, 0});
  // The box has not moved since the last call, but the hint at x = 600 turns the end to the right
  // edge, 110 + 50 = 160.
  EXPECT_EQ(turned.status, EndResolution::Changed);
  EXPECT_EQ(end.side, BindingSide::Right);
  expect_point(turned.point, {160, 0});
}

// On a circle both fixed anchors are moved out to the outline, while on a plain box the computed
// point is used as it is. A fixed point 10 right of the centre thus gives (250, 0) on the circle,
// but (210, -5) on the box, where it also has an offset of -5.
TEST(ResolveBoundEnd, FixedAnchorsUseTheOutlineWhenTheShapeHasOne) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> kind;
    BindingAnchor anchor;
    float t;
    float local_y;
    Vec2 expected;
  };
  // The circle has radius 50, so its point at 45 degrees lies about 35.36 from the centre along
  // each axis. The corner of its box would be 50 away along each.
  const float diagonal = 50.0f / std::sqrt(2.0f);
  const Case cases[] = {
      // The ray from the centre through the box corner meets the circle on the diagonal.
      {"fixed side on a circle", core::Geometry::circle, BindingAnchor::FixedSide, 1.0f, 0.0f,
       {200 + diagonal, diagonal}},
      {"fixed side on a box", std::nullopt, BindingAnchor::FixedSide, 1.0f, 0.0f, {250, 50}},
      {"fixed point on a circle", core::Geometry::circle, BindingAnchor::FixedPoint, 10.0f, 0.0f, {250, 0}},
      {"fixed point on a box", std::nullopt, BindingAnchor::FixedPoint, 10.0f, -5.0f, {210, -5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core::WorldContext world;
    const core::Entity box = connectable_box(world, 200, 0, 100, 100, c.kind);
    BindingEndpoint end = end_on(box, c.anchor, BindingSide::Right, c.t, c.local_y);
    const ResolvedEnd resolved = resolve_bound_end(world, nullptr, end, {0, 0});
    // Each case resolves a new end in a new world, so this is always a first resolution and
    // reports no change.
    EXPECT_EQ(resolved.status, EndResolution::Unchanged);
    expect_point(resolved.point, c.expected);
    EXPECT_EQ(end.side, BindingSide::Right);
  }
}

TEST(ResolveBoundEnd, TargetWithoutBoxOrTransformIsUnresolved) {
  core::WorldContext world;
  const core::Entity no_box = connectable_box(world, 0, 0, 100, 100);
  ASSERT_TRUE(world.remove_component<core::BoundingBox>(no_box).has_value());
  const core::Entity no_transform = connectable_box(world, 0, 0, 100, 100);
  ASSERT_TRUE(world.remove_component<core::Transform>(no_transform).has_value());
  for (const core::Entity target : {no_box, no_transform}) {
    BindingEndpoint end = end_on(target, BindingAnchor::AutoCenter, BindingSide::Top);
    core::Transform old;
    // An old snapshot that matches neither target's position, so that overwriting or clearing it
    // would show in the comparison with the copy below.
    old.position = {7, 7};
    end.target_snapshot = old;
    const BindingEndpoint before = end;
    EXPECT_EQ(resolve_bound_end(world, nullptr, end, {500, 0}).status, EndResolution::Unresolved);
    // A failed resolution must leave the whole end as it was, including its side and the old
    // snapshot.
    EXPECT_EQ(end, before);
    EXPECT_FALSE(estimate_end_point(world, nullptr, end).has_value());
    EXPECT_FALSE(end_point_on_side(world, end, BindingSide::Top).has_value());
  }
}

TEST(ResolveBoundEnd, FollowsTheDragOverride) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 0, 0, 100, 100);
  core::InteractionState state;
  core::Transform dragged;
  dragged.position = {300, 40};
  state.set_transform_override(box, dragged);
  BindingEndpoint end = end_on(box, BindingAnchor::FixedSide, BindingSide::Top, 0.5f);
  // The middle of the top edge of the dragged box is 40 + 50 = 90 high. The next call passes no
  // state and gets the edge of the stored box at the origin again.
  expect_point(resolve_bound_end(world, &state, end, {0, 0}).point, {300, 90});
  expect_point(resolve_bound_end(world, nullptr, end, {0, 0}).point, {0, 50});
}

TEST(EstimateEndPoint, FollowsADragOverrideWithoutOutlineSnapping) {
  core::WorldContext world;
  const core::Entity circle = connectable_box(world, 0, 0, 100, 100, core::Geometry::circle);
  const BindingEndpoint end = end_on(circle, BindingAnchor::FixedSide, BindingSide::Right, 1.0f);
  // The estimate stays on the corner of the circle's bounding box, whereas resolve_bound_end()
  // would move the point in to about (35.36, 35.36).
  expect_point(*estimate_end_point(world, nullptr, end), {50, 50});

  core::InteractionState state;
  core::Transform dragged;
  dragged.position = {-100, 20};
  state.set_transform_override(circle, dragged);
  // The same corner seen from the override: -100 + 50 = -50 and 20 + 50 = 70.
  expect_point(*estimate_end_point(world, &state, end), {-50, 70});
  // The override of another element changes nothing.
  core::InteractionState other;
  other.set_transform_override(core::Entity{circle.index + 1, circle.generation}, dragged);
  expect_point(*estimate_end_point(world, &other, end), {50, 50});
}

// A fixed end has a point only on the side it is bound to, and asking for another side gives
// nothing. An automatic end answers for whichever side is asked, whatever its current one.
TEST(EndPointOnSide, FixedEndsAnswerOnlyForTheirOwnSide) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 0, 0, 100, 60);
  const BindingEndpoint fixed_side = end_on(box, BindingAnchor::FixedSide, BindingSide::Right, 0.25f);
  EXPECT_FALSE(end_point_on_side(world, fixed_side, BindingSide::Top).has_value());
  // A quarter of the way up a right edge that runs from -30 to 30: -30 + 0.25 × 60 = -15.
  expect_point(*end_point_on_side(world, fixed_side, BindingSide::Right), {50, -15});

  // Here 5 and -30 are offsets from the centre; the side only decides whether the question is
  // answered.
  const BindingEndpoint fixed_point = end_on(box, BindingAnchor::FixedPoint, BindingSide::Bottom, 5.0f, -30.0f);
  EXPECT_FALSE(end_point_on_side(world, fixed_point, BindingSide::Left).has_value());
  expect_point(*end_point_on_side(world, fixed_point, BindingSide::Bottom), {5, -30});

  const BindingEndpoint automatic = end_on(box, BindingAnchor::AutoCenter, BindingSide::Top);
  expect_point(*end_point_on_side(world, automatic, BindingSide::Left), {-50, 0});
  expect_point(*end_point_on_side(world, automatic, BindingSide::Bottom), {0, -30});
}

// Gives how far the target has moved since the end's snapshot. There is no answer for a null end,
// for an end without a snapshot, or when something besides the position has changed.
TEST(SnapshotTranslation, OnlyForAPureMove) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 0, 0, 100, 100);
  BindingEndpoint end = end_on(box, BindingAnchor::AutoCenter, BindingSide::Top);
  EXPECT_FALSE(snapshot_translation(world, nullptr).has_value());
  EXPECT_FALSE(snapshot_translation(world, &end).has_value());

  // Taken while the box is still at the origin, so the move that follows is the whole translation.
  end.target_snapshot = take_target_snapshot(world, &end);
  ASSERT_TRUE(end.target_snapshot.has_value());
  move_to(world, box, {30, -40});
  expect_point(*snapshot_translation(world, &end), {30, -40});

  // Keeps the moved position, so the changed scale alone is what rules out a translation.
  core::Transform scaled = *world.get<core::Transform>(box);
  scaled.scale = {1.5f, 1.0f};
  ASSERT_TRUE(world.insert_component(box, scaled).has_value());
  EXPECT_FALSE(snapshot_translation(world, &end).has_value());
}

TEST(TakeTargetSnapshot, NeedsAnEndAndATargetTransform) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 12, 34, 100, 100);
  const BindingEndpoint end = end_on(box, BindingAnchor::AutoCenter, BindingSide::Top);
  EXPECT_FALSE(take_target_snapshot(world, nullptr).has_value());
  EXPECT_EQ(take_target_snapshot(world, &end)->position, (Vec2{12, 34}));
  ASSERT_TRUE(world.remove_component<core::Transform>(box).has_value());
  EXPECT_FALSE(take_target_snapshot(world, &end).has_value());
}

// There is no tolerance: a rotation of 1e-7 already counts as a difference, and so does having a
// snapshot on one side only. Two absent snapshots are equal.
TEST(TargetSnapshots, CompareAllSixNumbersExactly) {
  core::Transform a;
  a.position = {1, 2};
  EXPECT_FALSE(target_snapshots_differ(std::nullopt, std::nullopt));
  EXPECT_TRUE(target_snapshots_differ(a, std::nullopt));
  EXPECT_TRUE(target_snapshots_differ(std::nullopt, a));
  EXPECT_FALSE(target_snapshots_differ(a, a));
  core::Transform b = a;
  b.extra = 1.0f;
  EXPECT_TRUE(target_snapshots_differ(a, b));
  b = a;
  b.rotation = 1e-7f;
  EXPECT_TRUE(target_snapshots_differ(a, b));
  b = a;
  // NaN is not equal to itself, so a transform containing it differs even from its own copy and
  // can never pass as unchanged.
  b.scale.y = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(transform_snapshots_equal(b, b));
  EXPECT_TRUE(target_snapshots_differ(b, b));
}

// Distances run from the middle of each side to the other point. For (300, 200) the right side is
// about 320 away and the top about 335, so an end on top stays there. For (400, 100) they are
// about 364 and 403, a gap of 39 that exceeds the allowed 24.
TEST(ChooseAutoSide, KeepsTheCurrentSideWithinTheHysteresis) {
  const core::BoundingBox box{{-50, -50}, {50, 50}};
  const core::Transform at_origin;
  struct Case {
    const char* name;
    Vec2 other;
    BindingSide current;
    BindingSide expected;
  };
  const Case cases[] = {
      // Right is nearest (320) and top 15 farther: top stays.
      {"within 24", {300, 200}, BindingSide::Top, BindingSide::Top},
      {"nearest already", {300, 200}, BindingSide::Right, BindingSide::Right},
      // Top is 39 farther than right: the end moves.
      {"beyond 24", {400, 100}, BindingSide::Top, BindingSide::Right},
      // The bottom anchor cannot be reached without crossing the box.
      {"current side blocked", {300, 200}, BindingSide::Bottom, BindingSide::Right},
      {"only one side open", {200, 0}, BindingSide::Left, BindingSide::Right},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_auto_side(box, at_origin, c.other, c.current, nullptr), c.expected);
  }
}

// The larger of the two local offsets must exceed the other by more than the margin, or the
// current side stays. At (10, 3) the lead is 7 and Bottom is kept; at (20, 3) it is 17 and Right
// is taken. Likewise (3, 12) leads by 9 and stays, while (-3, 14) leads by 11 and turns to Top.
TEST(ChooseAutoSide, InsideTheTargetTheSideFollowsTheLargerAxisBeyondTheMargin) {
  // 100 × 100: margin clamp(10, 2, 12) = 10, measured in the target's own frame.
  const core::BoundingBox box{{-50, -50}, {50, 50}};
  core::Transform placed;
  placed.position = {1000, 1000};
  struct Case {
    const char* name;
    Vec2 local;
    BindingSide expected;
  };
  const Case cases[] = {
      {"x within the margin", {10, 3}, BindingSide::Bottom},
      {"x beyond the margin", {20, 3}, BindingSide::Right},
      {"negative x", {-20, 3}, BindingSide::Left},
      {"negative y", {3, -25}, BindingSide::Bottom},
      {"y within the margin", {3, 12}, BindingSide::Bottom},
      {"y beyond the margin", {-3, 14}, BindingSide::Top},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The offsets are given from the target's centre and shifted to the board here, so the
    // function has to undo the target's position before it measures.
    const Vec2 other{1000 + c.local.x, 1000 + c.local.y};
    EXPECT_EQ(choose_auto_side(box, placed, other, BindingSide::Bottom, nullptr), c.expected);
  }
  // A target of 50 × 50 scaled by 2 measures in its own units, margin 5: 8 board units right are 4 local ones.
  placed.scale = {2, 2};
  const core::BoundingBox small{{-25, -25}, {25, 25}};
  EXPECT_EQ(choose_auto_side(small, placed, {1008, 1000}, BindingSide::Bottom, nullptr), BindingSide::Bottom);
  // 12 board units are 6 local ones, just over the margin of 5.
  EXPECT_EQ(choose_auto_side(small, placed, {1012, 1000}, BindingSide::Bottom, nullptr), BindingSide::Right);
}

// An end with a side first leaves its element by a stub of up to 60, and the stubs are then joined
// at right angles. Between ends without sides the path bends once and takes the longer direction
// first: 200 across and 100 up starts across, 50 across and 100 up starts upwards.
TEST(BuildSimpleElbow, PathsByCase) {
  // Passing a transform is what gives an end its stub; the last check leaves both out and gets a
  // single bend, even though the start has a side.
  const core::Transform unit;
  struct Case {
    const char* name;
    Vec2 start;
    OptionalSide start_side;
    Vec2 end;
    OptionalSide end_side;
    RoutePath expected;
  };
  const Case cases[] = {
      {"right to left", {0, 0}, BindingSide::Right, {200, 100}, BindingSide::Left,
       {{0, 0}, {100, 0}, {100, 100}, {200, 100}}},
      {"no sides", {0, 0}, std::nullopt, {200, 100}, std::nullopt, {{0, 0}, {200, 0}, {200, 100}}},
      {"no sides, taller than wide", {0, 0}, std::nullopt, {50, 100}, std::nullopt, {{0, 0}, {0, 100}, {50, 100}}},
      // Stub 60 out of both tops; the end's stub lies 100 above the corner, so the path goes round.
      {"end side behind the corner", {0, 0}, BindingSide::Top, {100, 100}, BindingSide::Top,
       {{0, 0}, {0, 60}, {50, 60}, {50, 160}, {100, 160}, {100, 100}}},
      {"end side in front of the corner", {0, 0}, BindingSide::Top, {100, -100}, BindingSide::Top,
       {{0, 0}, {0, 60}, {100, 60}, {100, -100}}},
      // Facing vertically 100 apart: stubs of 45 and the middle line between them.
      {"top facing bottom", {0, 0}, BindingSide::Top, {100, 100}, BindingSide::Bottom,
       {{0, 0}, {0, 50}, {100, 50}, {100, 100}}},
      {"start right, end bottom", {0, 0}, BindingSide::Right, {100, 100}, BindingSide::Bottom,
       {{0, 0}, {60, 0}, {60, 40}, {100, 40}, {100, 100}}},
      // The end's stub lies 100 right of the corner (start stub x, end y): round through the middle.
      {"right end behind the corner", {0, 0}, BindingSide::Right, {100, 100}, BindingSide::Right,
       {{0, 0}, {60, 0}, {60, 50}, {160, 50}, {160, 100}, {100, 100}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stub ends lying on a straight stretch do not appear in the path. With the end at (100, -100)
    // facing up, its stub would end at (100, -40), which the leg down from the corner (100, 60)
    // already passes.
    expect_path(build_simple_elbow(c.start, c.start_side, unit, c.end, c.end_side, unit), c.expected);
  }
  // Without target transforms there are no stubs.
  expect_path(build_simple_elbow({0, 0}, BindingSide::Top, std::nullopt, {100, 100}, std::nullopt, std::nullopt),
              {{0, 0}, {100, 0}, {100, 100}});
}

// The untransformed path stops at x = 50, short of the rectangle's left edge at 90. Moved by 100
// it runs from 50 to 150 and crosses it. Without a rectangle nothing is hit.
TEST(RouteHitsRect, MapsThePathWhenATransformIsGiven) {
  const core::Rect rect{90, -10, 110, 10};
  const RoutePath path{{-50, 0}, {50, 0}};
  EXPECT_FALSE(route_hits_rect(std::nullopt, path, std::nullopt));
  EXPECT_FALSE(route_hits_rect(rect, path, std::nullopt));
  core::Transform moved;
  moved.position = {100, 0};
  EXPECT_TRUE(route_hits_rect(rect, path, moved));
  // One point makes no segment, so this path does not hit the rectangle even though the point is
  // at its centre.
  EXPECT_FALSE(route_hits_rect(rect, RoutePath{{100, 0}}, std::nullopt));
}

}  // namespace
}  // namespace quillmere::plugins::line
