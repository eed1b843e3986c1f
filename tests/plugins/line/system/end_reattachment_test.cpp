/*
 * Checks what a run of reattach_bound_ends does to connectors whose bound shapes have moved. The
 * pattern is to give a connector its target snapshot with a first run, move a shape, clear the
 * change record, run again, and then read both the components and what the run recorded. Committed
 * moves go through place(), while moves of a drag are shown as transform overrides in an
 * InteractionState. The later tests build worlds of their own and also question the predicates
 * about connectors and targets that move together: moves_with_targets, shared_target_delta and
 * drag_leaves_targets_alone.
 */
#include "quillmere/plugins/line/system/end_reattachment.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "plugins/line/tool/tool_world.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;
using line_element::LineBinding;
using test::connectable_box;

BindingEndpoint end_bound_to(core::Entity target, BindingAnchor anchor, BindingSide side, float t = 0.5f) {
  BindingEndpoint end;
  end.target = target;
  end.anchor = anchor;
  end.side = side;
  end.t = t;
  return end;
}

// A straight connector from `start` to `end` (board points) under an identity transform.
core::Entity straight_connector(core::WorldContext& world, Vec2 start, Vec2 end, const LineBinding& binding,
                                bool curved = false) {
  const core::Entity entity = world.spawn();
  core::LineGeometry geometry;
  geometry.start = start;
  geometry.end = end;
  // Both control points are put 30 off the line, so a test that expects them back at y = 0 can
  // only pass when the run has computed them anew.
  if (curved) {
    geometry.ctrl1 = start + Vec2{10, 30};
    geometry.ctrl2 = end + Vec2{-10, 30};
  }
  (void)world.insert_component(entity, geometry);
  (void)world.insert_component(entity, core::Transform{});
  (void)world.insert_component(entity, core::BoundingBox{{start.x, start.y}, {end.x, end.y}});
  (void)world.insert_component(entity, binding);
  return entity;
}

// Commits a move by writing the whole transform back, which leaves a record of its own. Tests that
// look at what a run recorded therefore clear the changes after calling this. The entity must
// already have a transform, since the result of the lookup is dereferenced unchecked, and a failed
// assertion here leaves this helper but not the calling test.
void place(core::WorldContext& world, core::Entity entity, Vec2 position) {
  core::Transform transform = *world.get<core::Transform>(entity);
  transform.position = position;
  ASSERT_TRUE(world.insert_component(entity, transform).has_value());
}

// Asks about a single component type, so a test can tell a rewritten binding from rewritten
// geometry, where is_clean() would only say that something was written.
bool changed_of(const core::WorldContext& world, core::TypeId type, core::Entity entity) {
  return world.changes.changed_entities({type}).contains(entity);
}

// A box of 100 × 100 at (300, 0) with a connector from (0, 0) to its left side's middle (250, 0), run once so
// that its end has its first snapshot; the change record is clean afterwards.
class Reattach : public ::testing::Test {
 protected:
  Reattach() {
    // The position is the centre of the box: 300 - 100 / 2 puts its left side at x = 250, exactly
    // where the connector already ends.
    shape = connectable_box(world, 300, 0, 100, 100);
    LineBinding binding;
    binding.end = end_bound_to(shape, BindingAnchor::AutoCenter, BindingSide::Left);
    connector = straight_connector(world, {0, 0}, {250, 0}, binding);
    run();
    world.changes.clear();
  }

  // Without a state the run sees committed transforms and no drag. The same cache serves each run
  // of a test, as it would from frame to frame.
  void run(const core::InteractionState* state = nullptr) { reattach_bound_ends(world, state, cache); }
  // This and binding() return copies, so a value taken before a run can be compared with the one
  // after it.
  core::LineGeometry geometry() const { return *world.get<core::LineGeometry>(connector); }
  LineBinding binding() const { return *world.get<LineBinding>(connector); }

  core::WorldContext world;
  DragCache cache;
  core::Entity shape;
  core::Entity connector;
};

// The snapshot checked here was taken by the run in the fixture's constructor. The run below is a
// second one with nothing moved in between, and it must leave the change record empty.
TEST_F(Reattach, TheFirstRunTakesASnapshotAndRecordsNothing) {
  ASSERT_TRUE(binding().end->target_snapshot);
  EXPECT_FLOAT_EQ(binding().end->target_snapshot->position.x, 300.0f);
  run();
  EXPECT_TRUE(world.changes.is_clean());
}

// The box goes 100 to the right, so the middle of its left side goes from 250 to 400 - 50 = 350
// and the bound end goes there too. The start has no binding and must keep its place.
TEST_F(Reattach, AnEndFollowsItsShapeMovedAlongX) {
  place(world, shape, {400, 0});
  world.changes.clear();
  run();
  EXPECT_FLOAT_EQ(geometry().end.x, 350.0f);
  EXPECT_FLOAT_EQ(geometry().end.y, 0.0f);
  EXPECT_FLOAT_EQ(geometry().start.x, 0.0f);
  EXPECT_FLOAT_EQ(geometry().start.y, 0.0f);
  const auto box = *world.get<core::BoundingBox>(connector);
  EXPECT_GE(box.max.x, 350.0f);
  // The bounds may reach a little past the end point, but by less than 2; a larger value would
  // mean that they were not computed from the new geometry.
  EXPECT_LT(box.max.x, 352.0f);
  ASSERT_TRUE(binding().end->target_snapshot);
  EXPECT_FLOAT_EQ(binding().end->target_snapshot->position.x, 400.0f);
  EXPECT_TRUE(changed_of(world, core::TypeId::of<LineBinding>(), connector));
  EXPECT_TRUE(changed_of(world, core::TypeId::of<core::LineGeometry>(), connector));
  EXPECT_TRUE(changed_of(world, core::TypeId::of<core::BoundingBox>(), connector));
  // A connector already at (0, 0) is not given a transform change.
  EXPECT_FALSE(changed_of(world, core::TypeId::of<core::Transform>(), connector));
}

// The attachment point would now be (250.5, 0.5), but a shift of 0.5 on each axis is too small for
// the geometry to be rewritten. The snapshot still advances to the new position, so the binding is
// recorded as changed while the line is not.
TEST_F(Reattach, AMoveOfHalfAUnitKeepsTheGeometryButRecordsTheBinding) {
  place(world, shape, {300.5f, 0.5f});
  world.changes.clear();
  run();
  EXPECT_FLOAT_EQ(geometry().end.x, 250.0f);
  EXPECT_FLOAT_EQ(geometry().end.y, 0.0f);
  EXPECT_FLOAT_EQ(binding().end->target_snapshot->position.x, 300.5f);
  EXPECT_TRUE(changed_of(world, core::TypeId::of<LineBinding>(), connector));
  EXPECT_FALSE(changed_of(world, core::TypeId::of<core::LineGeometry>(), connector));
}

// Transform and local end cancel out: (5, 5) + (245, -5) is still (250, 0) on the board. A rewrite
// of the geometry stores board points under a transform at the origin, so the free start has to
// take over the offset it had from the transform.
TEST_F(Reattach, AConnectorAwayFromTheOriginIsBroughtToIt) {
  core::Transform shifted;
  shifted.position = {5, 5};
  (void)world.insert_component(connector, shifted);
  core::LineGeometry local = geometry();
  local.end = {245, -5};
  (void)world.insert_component(connector, local);
  place(world, shape, {400, 0});
  world.changes.clear();
  run();
  const auto transform = *world.get<core::Transform>(connector);
  EXPECT_FLOAT_EQ(transform.position.x, 0.0f);
  EXPECT_FLOAT_EQ(transform.position.y, 0.0f);
  EXPECT_TRUE(changed_of(world, core::TypeId::of<core::Transform>(), connector));
  EXPECT_FLOAT_EQ(geometry().end.x, 350.0f);
  // The free start stays where it was shown, now in board numbers.
  EXPECT_FLOAT_EQ(geometry().start.x, 5.0f);
  EXPECT_FLOAT_EQ(geometry().start.y, 5.0f);
}

// The override shows the shape at (420, 60) while its committed transform stays at (300, 0).
// Writing a snapshot of the shown place during the drag would make the run after the drop find the
// shape unmoved.
TEST_F(Reattach, DuringADragTheBindingIsNotWrittenBack) {
  const LineBinding before = binding();
  core::InteractionState state;
  state.dragging = true;
  core::Transform moved = *world.get<core::Transform>(shape);
  moved.position = {420, 60};
  state.set_transform_override(shape, moved);
  run(&state);
  EXPECT_EQ(binding(), before);
  EXPECT_FALSE(changed_of(world, core::TypeId::of<LineBinding>(), connector));
  // The first run after the drag, with the shape where it was dropped, decides afresh.
  place(world, shape, {420, 60});
  // No clear is needed before this run: the check above found no binding change so far, and
  // place() writes only the shape's transform, so a binding change found afterwards comes from
  // here.
  run();
  EXPECT_FLOAT_EQ(binding().end->target_snapshot->position.x, 420.0f);
  EXPECT_TRUE(changed_of(world, core::TypeId::of<LineBinding>(), connector));
}

// The start at (0, 0) lies to the left of the box, so the facing side is Left, yet the end was
// drawn on Top at (300, 50). The run without a snapshot respects the drawn side. After a move of
// 20 the side is chosen again and the end lands on 320 - 50 = 270.
TEST_F(Reattach, AnAutoCenterEndKeepsItsDrawnSideOnItsFirstRunOnly) {
  LineBinding drawn;
  drawn.end = end_bound_to(shape, BindingAnchor::AutoCenter, BindingSide::Top);
  const core::Entity other = straight_connector(world, {0, 0}, {300, 50}, drawn);
  run();
  EXPECT_EQ(world.get<LineBinding>(other)->end->side, BindingSide::Top);
  EXPECT_FLOAT_EQ(world.get<core::LineGeometry>(other)->end.y, 50.0f);
  // From then on the side facing the other end wins.
  place(world, shape, {320, 0});
  run();
  EXPECT_EQ(world.get<LineBinding>(other)->end->side, BindingSide::Left);
  EXPECT_FLOAT_EQ(world.get<core::LineGeometry>(other)->end.x, 270.0f);
}

// The binding still names the despawned entity. The run neither clears the binding nor moves the
// end, and the record is cleared after the despawn so that only the run itself is judged.
TEST_F(Reattach, AnEndWhoseTargetIsGoneIsLeftAsItWas) {
  const LineBinding before = binding();
  const core::LineGeometry drawn = geometry();
  ASSERT_TRUE(world.despawn(shape).has_value());
  world.changes.clear();
  run();
  EXPECT_EQ(binding(), before);
  EXPECT_EQ(geometry(), drawn);
  EXPECT_TRUE(world.changes.is_clean());
}

// An elbow polyline from (0, 0) to the box's left side, bound at its end.
// gcc 12 takes the empty optional of handles for an uninitialised vector when the geometry is moved into
// the world (a false positive of its optional moves).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The bounding box is fixed at (0, 0) to (250, 0) whatever `points` holds, so a caller with other
// points gets bounds that do not match them. Like the straight connector, this one starts without
// a snapshot.
core::Entity elbow_connector(core::WorldContext& world, core::Entity target, std::vector<Vec2> points) {
  const core::Entity entity = world.spawn();
  core::PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.orthogonal = true;
  (void)world.insert_component(entity, polyline);
  (void)world.insert_component(entity, core::Transform{});
  (void)world.insert_component(entity, core::BoundingBox{{0, 0}, {250, 0}});
  LineBinding binding;
  binding.end = end_bound_to(target, BindingAnchor::AutoCenter, BindingSide::Left);
  (void)world.insert_component(entity, binding);
  return entity;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

TEST_F(Reattach, AnElbowPolylineFollowsItsShapeAndWritesItsBindingBack) {
  const core::Entity elbow = elbow_connector(world, shape, {{0, 0}, {125, 0}, {250, 0}});
  // The elbow was added after the fixture's own run, so it needs this one to get its snapshot
  // before the shape moves.
  run();
  ASSERT_TRUE(world.get<LineBinding>(elbow)->end->target_snapshot);
  place(world, shape, {400, 0});
  world.changes.clear();
  run();
  const auto points = world.get<core::PolylineGeometry>(elbow)->points;
  // Following the shape may change the number of points in the route, so only the last point is
  // compared and the count just has to leave two ends.
  ASSERT_GE(points.size(), 2u);
  EXPECT_NEAR(points.back().x, 350.0f, 1e-3f);
  EXPECT_NEAR(points.back().y, 0.0f, 1e-3f);
  EXPECT_FLOAT_EQ(world.get<LineBinding>(elbow)->end->target_snapshot->position.x, 400.0f);
  EXPECT_TRUE(changed_of(world, core::TypeId::of<LineBinding>(), elbow));
}

// This is the stub's first run, the one that gives a connector with enough points its snapshot.
// Comparing whole bindings shows that a single point stops the run before that step.
TEST_F(Reattach, APolylineOfOnePointIsLeftAlone) {
  const core::Entity stub = elbow_connector(world, shape, {{0, 0}});
  const LineBinding before = *world.get<LineBinding>(stub);
  world.changes.clear();
  run();
  EXPECT_EQ(*world.get<LineBinding>(stub), before) << "not even a snapshot is kept";
  EXPECT_FALSE(changed_of(world, core::TypeId::of<LineBinding>(), stub));
}

// The boxes touch the connector at x = -50 + 50 = 0 and x = 350 - 50 = 300. Both then move by (30,
// 40), which is read as the whole group having moved, so the line keeps its numbers.
TEST(ReattachBothEnds, TargetsMovedAlikeOnlyRefreshTheSnapshots) {
  core::WorldContext world;
  DragCache cache;
  const core::Entity left = connectable_box(world, -50, 0, 100, 100);
  const core::Entity right = connectable_box(world, 350, 0, 100, 100);
  LineBinding binding;
  binding.start = end_bound_to(left, BindingAnchor::AutoCenter, BindingSide::Right);
  binding.end = end_bound_to(right, BindingAnchor::AutoCenter, BindingSide::Left);
  const core::Entity connector = straight_connector(world, {0, 0}, {300, 0}, binding);
  reattach_bound_ends(world, nullptr, cache);
  const core::LineGeometry before = *world.get<core::LineGeometry>(connector);

  place(world, left, {-20, 40});
  place(world, right, {380, 40});
  world.changes.clear();
  reattach_bound_ends(world, nullptr, cache);
  EXPECT_EQ(*world.get<core::LineGeometry>(connector), before);
  // The snapshots below have new values although nothing is recorded: this refresh is written
  // silently, unlike the one that follows a move of a single target.
  EXPECT_TRUE(world.changes.is_clean());
  const LineBinding after = *world.get<LineBinding>(connector);
  EXPECT_FLOAT_EQ(after.start->target_snapshot->position.y, 40.0f);
  EXPECT_FLOAT_EQ(after.end->target_snapshot->position.x, 380.0f);
}

TEST(ReattachCurved, ControlPointsLeaveTheSidesInProportionToTheLength) {
  struct Case {
    float length;
    float reach;
  };
  // The expected reaches fit 0.35 times the length, held between 48 and 200: 400 gives 140, 100
  // would give 35 and is raised to 48, and 1000 would give 350 and is cut to 200.
  for (const Case c : {Case{400, 140}, Case{100, 48}, Case{1000, 200}}) {
    SCOPED_TRACE(c.length);
    core::WorldContext world;
    DragCache cache;
    const core::Entity left = connectable_box(world, -50, 0, 100, 100);
    // Half the box's width is added to the length, which puts its left side exactly at x = length.
    const core::Entity right = connectable_box(world, c.length + 50, 0, 100, 100);
    LineBinding binding;
    binding.start = end_bound_to(left, BindingAnchor::FixedSide, BindingSide::Right);
    binding.end = end_bound_to(right, BindingAnchor::FixedSide, BindingSide::Left);
    // The stored end lies short of the side, so the run rewrites it.
    const core::Entity connector = straight_connector(world, {0, 0}, {c.length - 10, 0}, binding, true);
    reattach_bound_ends(world, nullptr, cache);
    const core::LineGeometry geometry = *world.get<core::LineGeometry>(connector);
    EXPECT_FLOAT_EQ(geometry.end.x, c.length);
    ASSERT_TRUE(geometry.ctrl1 && geometry.ctrl2);
    // Each control point leaves its side at a right angle, the first to the right of the start and
    // the second to the left of the end. Both sides are vertical and have their middle at y = 0,
    // so y must come back to 0 from the stored 30.
    EXPECT_NEAR(geometry.ctrl1->x, c.reach, 1e-3f);
    EXPECT_NEAR(geometry.ctrl1->y, 0.0f, 1e-3f);
    EXPECT_NEAR(geometry.ctrl2->x, c.length - c.reach, 1e-3f);
    EXPECT_NEAR(geometry.ctrl2->y, 0.0f, 1e-3f);
  }
}

// Both passes bind to the top side at 0.2 of its length. Without an outline that is the box point
// (270, 50); with a circle of radius 50 the end has to lie on the curve instead.
TEST(ReattachFixedSide, AnOutlineGivesThePointWhereTheBoxGivesTheParameter) {
  for (const bool with_outline : {false, true}) {
    SCOPED_TRACE(with_outline);
    core::WorldContext world;
    DragCache cache;
    const auto kind = with_outline ? std::optional<std::uint32_t>(core::Geometry::circle) : std::nullopt;
    const core::Entity circle = connectable_box(world, 300, 0, 100, 100, kind);
    LineBinding binding;
    binding.end = end_bound_to(circle, BindingAnchor::FixedSide, BindingSide::Top, 0.2f);
    const core::Entity connector = straight_connector(world, {0, 300}, {0, 0}, binding);
    reattach_bound_ends(world, nullptr, cache);
    const Vec2 end = world.get<core::LineGeometry>(connector)->end;
    if (with_outline) {
      // On the circle, not on the box's corner region.
      EXPECT_NEAR(std::hypot(end.x - 300.0f, end.y), 50.0f, 0.5f);
      EXPECT_GT(end.y, 0.0f);
      EXPECT_LT(end.y, 50.0f);
    } else {
      EXPECT_FLOAT_EQ(end.x, 270.0f);
      EXPECT_FLOAT_EQ(end.y, 50.0f);
    }
  }
}

// The frame alone is dragged, by (80, 90), and the boxes and the connector come along because they
// follow it, not because they lie inside it. With all three moving alike, the run must leave the
// stored geometry as it is.
TEST(ReattachRigid, AConnectorFollowingAFrameWithItsTargetsMovesNothing) {
  core::WorldContext world;
  DragCache cache;
  const core::Entity frame = connectable_box(world, 150, 0, 800, 400);
  const core::Entity left = connectable_box(world, -50, 0, 100, 100);
  const core::Entity right = connectable_box(world, 350, 0, 100, 100);
  LineBinding binding;
  binding.start = end_bound_to(left, BindingAnchor::AutoCenter, BindingSide::Right);
  binding.end = end_bound_to(right, BindingAnchor::AutoCenter, BindingSide::Left);
  const core::Entity connector = straight_connector(world, {0, 0}, {300, 0}, binding);
  reattach_bound_ends(world, nullptr, cache);
  for (const core::Entity e : {left, right, connector}) (void)world.insert_component(e, core::Follower{frame});
  // The connector lies a little off its ends, so any re-attachment would show.
  core::LineGeometry off = *world.get<core::LineGeometry>(connector);
  // The box's side is at x = 300, so the end is off by 4, well beyond the half unit that a run
  // tolerates without rewriting the line.
  off.end = {296, 0};
  (void)world.insert_component(connector, off);
  world.changes.clear();

  core::InteractionState state;
  state.dragging = true;
  core::Transform dragged = *world.get<core::Transform>(frame);
  dragged.position = {230, 90};
  state.set_transform_override(frame, dragged);
  // The local `binding` was never given snapshots; those went to the copy in the world. The answer
  // during a drag therefore has to come from the overrides and the committed transforms.
  EXPECT_TRUE(moves_with_targets(world, &state, true, connector, binding));
  reattach_bound_ends(world, &state, cache);
  EXPECT_EQ(*world.get<core::LineGeometry>(connector), off);
  EXPECT_TRUE(world.changes.is_clean());
}

// Only one end is bound, so the connector's own shown move is compared with the move of that
// target. The cases place the tolerance between 0.005 and 0.02, and equal moves of zero do not
// count as moving together.
TEST(ReattachRigid, TheConnectorsOwnMoveMustMatchItsTargetsMove) {
  core::WorldContext world;
  const core::Entity target = connectable_box(world, 350, 0, 100, 100);
  const core::Entity other = connectable_box(world, -50, 0, 100, 100);
  LineBinding one_end;
  one_end.end = end_bound_to(target, BindingAnchor::AutoCenter, BindingSide::Left);
  const core::Entity connector = straight_connector(world, {0, 0}, {300, 0}, one_end);
  struct Case {
    const char* name;
    Vec2 own;
    Vec2 target;
    bool rigid;
  };
  const Case cases[] = {
      {"equal", {40, 10}, {40, 10}, true},
      {"within 0.005", {40, 10}, {40.005f, 10}, true},
      {"0.02 apart", {40, 10}, {40.02f, 10}, false},
      {"the connector did not move", {0, 0}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new state for each case keeps the overrides of one case out of the next. The offsets do
    // not add up either, because each starts from the committed transform, which stays unchanged.
    core::InteractionState state;
    state.dragging = true;
    core::Transform own = *world.get<core::Transform>(connector);
    own.position = own.position + c.own;
    state.set_transform_override(connector, own);
    core::Transform moved = *world.get<core::Transform>(target);
    moved.position = moved.position + c.target;
    state.set_transform_override(target, moved);
    EXPECT_EQ(moves_with_targets(world, &state, true, connector, one_end), c.rigid);
  }
  // Without a drag, only two targets translated alike since their snapshots count.
  EXPECT_FALSE(moves_with_targets(world, nullptr, false, connector, one_end));
  (void)other;
}

TEST(SharedTargetDelta, BothTargetsMustMoveAlike) {
  core::WorldContext world;
  const core::Entity a = connectable_box(world, 0, 0, 10, 10);
  const core::Entity b = connectable_box(world, 100, 0, 10, 10);
  LineBinding binding;
  binding.start = end_bound_to(a, BindingAnchor::AutoCenter, BindingSide::Right);
  binding.end = end_bound_to(b, BindingAnchor::AutoCenter, BindingSide::Left);
  core::InteractionState state;
  core::Transform ta = *world.get<core::Transform>(a);
  core::Transform tb = *world.get<core::Transform>(b);
  ta.position = ta.position + Vec2{5, 5};
  tb.position = tb.position + Vec2{5, 5};
  state.set_transform_override(a, ta);
  state.set_transform_override(b, tb);
  const auto shared = shared_target_delta(world, state, binding);
  ASSERT_TRUE(shared);
  EXPECT_FLOAT_EQ(shared->x, 5.0f);
  // The second box has now moved by (6, 5) against (5, 5) for the first, so there is no common
  // move to report.
  tb.position.x += 1.0f;
  state.set_transform_override(b, tb);
  EXPECT_FALSE(shared_target_delta(world, state, binding));
  tb.scale = {2, 2};
  // Taking the extra unit back makes both moves (5, 5) again, which leaves the scale as the one
  // reason for refusing.
  tb.position.x -= 1.0f;
  state.set_transform_override(b, tb);
  EXPECT_FALSE(shared_target_delta(world, state, binding)) << "a scaled target did not only move";
  // The target of this end still shows a move of (5, 5), but with a single bound end there is
  // nothing to share it with.
  LineBinding one;
  one.start = binding.start;
  EXPECT_FALSE(shared_target_delta(world, state, one));
}


// Boards of boxes, some hung under others, some following a leader, some shown moved by a drag, some
// without a transform, and connectors bound between any two of them or at one end: whenever the drag is
// found to leave a connector's targets alone, the full test finds the connector moving with its targets.
TEST(DragLeavesTargetsAlone, AgreesWithTheFullTestWheneverItSaysSo) {
  // The seed makes the generator repeat its numbers from run to run. The distribution and the
  // order in which the arguments of one call draw from it depend on the toolchain, so boards can
  // differ between builds and no check relies on a particular board.
  std::mt19937 random(4242);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  std::size_t left_alone = 0;
  std::size_t not_alone = 0;
  for (int board = 0; board < 40; ++board) {
    core::WorldContext world;
    core::InteractionState state;
    state.dragging = true;
    std::vector<core::Entity> boxes;
    for (int i = 0; i < 12; ++i) {
      const core::Entity box = connectable_box(world, unit(random) * 800.0f, unit(random) * 800.0f, 40, 30);
      // Below 0.15 the box gets a parent, below 0.3 a leader, below 0.35 it loses its transform,
      // and otherwise it stays plain. The first box has no earlier one to hang under, so any roll
      // below 0.35 takes its transform.
      const float roll = unit(random);
      if (roll < 0.15f && !boxes.empty()) {
        (void)world.insert_component(box, core::Parent{boxes[static_cast<std::size_t>(random() % boxes.size())]});
      } else if (roll < 0.3f && !boxes.empty()) {
        (void)world.insert_component(box, core::Follower{boxes[static_cast<std::size_t>(random() % boxes.size())]});
      } else if (roll < 0.35f) {
        (void)world.remove_component<core::Transform>(box);
      }
      // Adding the box only after its links are made means that it can hang under or follow
      // earlier boxes alone, so neither itself nor a cycle can come up.
      boxes.push_back(box);
    }
    for (const core::Entity box : boxes) {
      // About a quarter of the boxes are shown moved. One without a transform is moved from the
      // default transform, and about one in ten of the moved boxes is also turned, so that not
      // every override is a pure translation.
      if (unit(random) > 0.25f) continue;
      core::Transform shown;
      if (const auto own = world.get<core::Transform>(box)) shown = *own;
      shown.position = shown.position + Vec2{unit(random) * 50.0f, unit(random) < 0.3f ? 0.0f : 20.0f};
      if (unit(random) < 0.1f) shown.rotation = 0.3f;
      state.set_transform_override(box, shown);
    }
    for (int c = 0; c < 20; ++c) {
      LineBinding binding;
      binding.start = end_bound_to(boxes[static_cast<std::size_t>(random() % boxes.size())], BindingAnchor::AutoCenter,
                                   BindingSide::Right);
      // About 15 in 100 connectors are bound at the start alone. Both ends may also draw the same
      // box.
      if (unit(random) < 0.85f) {
        binding.end = end_bound_to(boxes[static_cast<std::size_t>(random() % boxes.size())], BindingAnchor::FixedSide,
                                   BindingSide::Left);
      }
      const core::Entity connector = straight_connector(world, {0, 0}, {100, 0}, binding);
      // The agreement is required in one direction only: a yes from the short test must be
      // confirmed by the full one, while a no is just counted, whatever the full test would say.
      if (drag_leaves_targets_alone(world, state, binding)) {
        ++left_alone;
        EXPECT_TRUE(moves_with_targets(world, &state, true, connector, binding)) << board << " " << c;
      } else {
        ++not_alone;
      }
    }
  }
  // Both answers came up often enough for the agreement to mean something.
  EXPECT_GT(left_alone, 100u);
  // The boards give 40 * 20 = 800 connectors, and each answer must account for more than 100 of
  // them.
  EXPECT_GT(not_alone, 100u);
}

}  // namespace
}  // namespace quillmere::plugins::line
