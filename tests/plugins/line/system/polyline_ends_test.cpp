/*
 * Checks how the ends of polyline connectors follow their bound shapes: choosing curve sides,
 * straightening end handles, stretching and shortening elbow paths, and reusing routes during a
 * drag. The first tests call the geometry helpers directly with literal points. The later ones use
 * a fixture holding one world and one drag cache, where each update reads the connector's current
 * geometry, writes its result back to the world and changes the caller's binding in place. Tests
 * that move a target therefore run an update before the move and pass the same binding again
 * afterwards, except in the drag tests.
 */
#include "quillmere/plugins/line/system/polyline_ends.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "plugins/line/tool/tool_world.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/type_id.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line/system/end_operations.hpp"
#include "quillmere/plugins/line/system/route_choice.hpp"
#include "quillmere/plugins/line_element/geometry/curve_sides.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;
using test::connectable_box;

// Sets just the target, anchor and side. The end starts without a target snapshot, so the first
// update meets it as one that no run has placed yet.
BindingEndpoint ends_end(core::Entity target, BindingAnchor anchor, BindingSide side) {
  BindingEndpoint end;
  end.target = target;
  end.anchor = anchor;
  end.side = side;
  return end;
}

// A segment fails when both x and y change by more than 0.01, so legs without length pass, and so
// does a path of fewer than two points.
bool runs_axis_parallel(std::span<const Vec2> path) {
  // Adding to i rather than subtracting from the unsigned size keeps an empty path from wrapping
  // round to a huge count.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (std::abs(path[i].x - path[i + 1].x) > 0.01f && std::abs(path[i].y - path[i + 1].y) > 0.01f) return false;
  }
  return true;
}

// The size check must come first: a fatal assertion returns from this helper, which keeps the loop
// from indexing past the shorter path. The calling test still goes on after such a return.
void expect_points_near(std::span<const Vec2> actual, std::span<const Vec2> expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, 1e-3f);
    EXPECT_NEAR(actual[i].y, expected[i].y, 1e-3f);
  }
}

// Shared edges count as contained, so bounds that exactly touch a target's box pass.
bool contains_rect(const core::BoundingBox& outer, const core::Rect& inner) {
  return outer.min.x <= inner.min_x && outer.min.y <= inner.min_y && outer.max.x >= inner.max_x &&
         outer.max.y >= inner.max_y;
}

// Both components must exist, since they are dereferenced unchecked. The stored Transform is read,
// so a position that exists only as a drag override does not show here.
core::Rect board_box(const core::WorldContext& world, core::Entity entity) {
  return core::transformed_aabb(*world.get<core::BoundingBox>(entity), *world.get<core::Transform>(entity));
}

// Copies the whole transform and replaces the position alone, so any rotation or scale the entity
// has survives the move.
void move_target(core::WorldContext& world, core::Entity entity, Vec2 position) {
  core::Transform transform = *world.get<core::Transform>(entity);
  transform.position = position;
  ASSERT_TRUE(world.insert_component(entity, transform).has_value());
}

// The straight line along y = 0 misses the rectangle, which starts at y = 20, while the curve
// between the same points rises into it.
TEST(CurvePath, HitsAndLengthFollowTheFlattenedCurve) {
  const std::vector<Vec2> points{{0, 0}, {100, 0}};
  const core::Rect above{40, 20, 60, 60};
  // Handles are offsets from their points, given as in, then out. The control points are thus (0,
  // 60) and (100, 60), and the curve's middle lies at (50, 45), since 0.75 × 60 = 45, inside the
  // rectangle.
  const HandleList bulge{{std::nullopt, Vec2{0, 60}}, {Vec2{0, 60}, std::nullopt}};
  EXPECT_FALSE(path_hits_rect(points, std::nullopt, above));
  EXPECT_TRUE(path_hits_rect(points, bulge, above));
  EXPECT_FLOAT_EQ(path_length(points, std::nullopt), 100.0f);
  // The curve's length must lie between its chord of 100 and its control polygon of 60 + 100 + 60
  // = 220, so 120 tells it apart from the straight line without fixing the flattening's precision.
  EXPECT_GT(path_length(points, bulge), 120.0f);
  // A path that only reaches the rectangle with its last point does not cross it.
  EXPECT_FALSE(path_hits_rect(std::vector<Vec2>{{0, 30}, {40, 30}}, std::nullopt, above));
}

// Each criterion counts only when the ones before it tie, so the candidates are given worse later
// values where they should win and better ones where they should lose.
TEST(CurveCandidateBeats, CrossingsThenMisalignmentThenLength) {
  const auto candidate = [](int crossings, float misalignment, float length) {
    CurveCandidate c;
    c.crossings = crossings;
    c.misalignment = misalignment;
    c.length = length;
    return c;
  };
  const CurveCandidate best = candidate(1, 0.2f, 300);
  // No crossing beats one crossing, although this candidate is worse aligned (0.7 against 0.2) and
  // three times as long.
  EXPECT_TRUE(curve_candidate_beats(candidate(0, 0.7f, 900), best));
  EXPECT_FALSE(curve_candidate_beats(candidate(2, 0.0f, 10), best));
  EXPECT_TRUE(curve_candidate_beats(candidate(1, 0.1f, 900), best));
  EXPECT_FALSE(curve_candidate_beats(candidate(1, 0.3f, 10), best));
  EXPECT_TRUE(curve_candidate_beats(candidate(1, 0.2f, 299), best));
  // A full tie does not beat the best, so the comparison is strict and an equal candidate gives no
  // reason to replace the one already held.
  EXPECT_FALSE(curve_candidate_beats(candidate(1, 0.2f, 300), best));
}

// A handle's direction is compared with the outward normal of its side. Moderate slants stay,
// strong ones are replaced by the normal at the same length or at 48 if shorter, and a handle
// pointing straight into the shape is left as it is.
TEST(AdjustEndHandles, OnlySlantedHandlesAreLaidAlongTheNormal) {
  const Vec2 right{1, 0};
  // Angles are measured from the positive x axis, which is also the outward normal used here, so
  // the degrees given are the deviation from square.
  const auto at_angle = [](float degrees, float length) {
    const float r = degrees * std::numbers::pi_v<float> / 180.0f;
    return Vec2{std::cos(r) * length, std::sin(r) * length};
  };
  struct Case {
    const char* name;
    std::optional<Vec2> out;
    std::optional<Vec2> expected;
  };
  const Case cases[] = {
      {"30 degrees off: kept", at_angle(30, 80), at_angle(30, 80)},
      {"60 degrees off: along the normal at its length", at_angle(60, 80), Vec2{80, 0}},
      {"60 degrees off and short: at least 48", at_angle(60, 10), Vec2{48, 0}},
      {"straight into the shape: kept", Vec2{-60, 0}, Vec2{-60, 0}},
      {"none: counts as square and stays none", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two points with one handle between them: the start has an out offset, the end has nothing.
    // With no normal passed for the end, its missing in offset must stay missing.
    const HandleList handles{{std::nullopt, c.out}, {}};
    const HandleList adjusted = adjust_end_handles(handles, right, std::nullopt);
    ASSERT_EQ(adjusted[0].out.has_value(), c.expected.has_value());
    EXPECT_FALSE(adjusted[1].in);
    // The case without a handle ends here, because neither optional holds a value to dereference.
    if (!c.expected) continue;
    EXPECT_NEAR(adjusted[0].out->x, c.expected->x, 1e-3f);
    EXPECT_NEAR(adjusted[0].out->y, c.expected->y, 1e-3f);
  }
  // The end's in offset lies in front of its side: along the outward normal.
  const HandleList slanted_end{{}, {Vec2{10, 70}, std::nullopt}};
  // The offset (10, 70) points away from the normal (-1, 0) and has the length √(100 + 4900) =
  // √5000, about 70.7. That is above 48, so the length is kept and only the direction changes.
  const HandleList adjusted = adjust_end_handles(slanted_end, std::nullopt, Vec2{-1, 0});
  ASSERT_TRUE(adjusted[1].in);
  EXPECT_NEAR(adjusted[1].in->x, -std::sqrt(5000.0f), 1e-3f);
  EXPECT_NEAR(adjusted[1].in->y, 0.0f, 1e-3f);
  EXPECT_FALSE(adjusted[0].out);
}

// The change between the ends is split per axis: horizontal legs share the x part and vertical
// legs the y part, each in proportion to its length. That way each leg keeps its axis while the
// last point lands exactly.
TEST(StretchElbowLegs, EachAxisShareFollowsTheLegLengths) {
  struct Case {
    const char* name;
    std::vector<Vec2> old_points;
    Vec2 last;
    std::vector<Vec2> expected;
  };
  // In the second case the end moves by 30 in x over legs of 100 to the right and 50 to the left.
  // They take 20 and 10, which gives 120 and then 120 - 40 = 80. In the third, the leg without
  // length counts as the horizontal one and takes all 40, while the vertical leg takes the 20 in
  // y.
  const Case cases[] = {
      // Moved by (50, 20): the horizontal legs of 60 and 140 take 15 and 35, the one vertical leg all 20.
      {"four points moved by (50, 20)", {{0, 0}, {60, 0}, {60, 80}, {200, 80}}, {250, 100},
       {{0, 0}, {75, 0}, {75, 100}, {250, 100}}},
      {"opposite legs keep their directions' shares", {{0, 0}, {100, 0}, {100, 50}, {50, 50}}, {80, 50},
       {{0, 0}, {120, 0}, {120, 50}, {80, 50}}},
      {"legs without length share the change evenly", {{0, 0}, {0, 0}, {0, 100}}, {40, 120},
       {{0, 0}, {40, 0}, {40, 120}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The old first point is passed as the new one, so the whole change comes from the last point.
    const RoutePath stretched = stretch_elbow_legs(c.old_points, c.old_points.front(), c.last);
    expect_points_near(stretched, c.expected);
    EXPECT_TRUE(runs_axis_parallel(stretched));
  }
}

// The stubs at both ends are kept and everything between them is replaced by one corner, chosen by
// how few turns it costs and then by its distance from the start stub.
TEST(ShortcutElbowPath, SevenPointsCollapseThroughOneCorner) {
  const std::vector<Vec2> path{{0, 0}, {20, 0}, {20, 50}, {100, 50}, {100, -30}, {180, -30}, {200, -30}};
  // Both stubs horizontal: both corners turn once, and (20, −30) lies nearer the start stub.
  expect_points_near(shortcut_elbow_path(path, true, true),
                     std::vector<Vec2>{{0, 0}, {20, 0}, {20, -30}, {180, -30}, {200, -30}});
  // A vertical end stub prefers the corner (e.x, s.y), which turns into it once only.
  const std::vector<Vec2> into_top{{0, 0}, {20, 0}, {20, 50}, {100, 50}, {100, 90}, {180, 90}, {180, 120}};
  // The stubs end at (20, 0) and (180, 90). Through (180, 0) the path runs straight on from the
  // start stub and turns once; through (20, 90) it would turn at both stubs and at the corner.
  expect_points_near(shortcut_elbow_path(into_top, true, true),
                     std::vector<Vec2>{{0, 0}, {20, 0}, {180, 0}, {180, 90}, {180, 120}});
  // Without sides the ends themselves are the corners' anchors.
  expect_points_near(shortcut_elbow_path(into_top, false, false), std::vector<Vec2>{{0, 0}, {0, 120}, {180, 120}});
  // Four points are too few to gain from a shortcut, so the path keeps its length.
  EXPECT_EQ(shortcut_elbow_path(std::vector<Vec2>{{0, 0}, {0, 10}, {10, 10}, {10, 20}}, true, true).size(), 4u);
}

// The new ends equal the old ones, so stretching has nothing to spread and any difference comes
// from the tidying that follows.
TEST(StretchAndTidy, ShortcutIsDroppedWhenItCrossesATarget) {
  // A path that went out of the right, up and round and into the top of its end.
  const std::vector<Vec2> old_points{{0, 0}, {30, 0}, {30, 150}, {150, 150}, {150, -100}, {300, -100}, {300, -50}};
  core::Transform plain;
  // Neither target has a box yet, so no shortcut can be turned down for crossing one.
  EndTarget start{plain, std::nullopt};
  EndTarget end{plain, std::nullopt};
  const RoutePath free = stretch_and_tidy(old_points, {0, 0}, {300, -50}, BindingSide::Right, BindingSide::Bottom,
                                          start, end, std::nullopt);
  EXPECT_TRUE(runs_axis_parallel(free));
  EXPECT_LE(free.size(), 5u);

  // A box where the shortcut runs keeps the longer path clear of it.
  end.box = core::Rect{200, -20, 280, 20};
  // The shortcut's leg along y = 0 would pass through the box, which spans x 200 to 280 and y -20
  // to 20. The old path goes round it, down x = 150 and along y = -100.
  const RoutePath kept = stretch_and_tidy(old_points, {0, 0}, {300, -50}, BindingSide::Right, BindingSide::Bottom,
                                          start, end, std::nullopt);
  EXPECT_TRUE(runs_axis_parallel(kept));
  EXPECT_GT(kept.size(), 5u);
  // The point count alone would not show that the longer path is a clear one, so the crossing is
  // tested as well.
  EXPECT_FALSE(route_hits_rect(end.box, kept, std::nullopt));
}

// Gives each test a fresh world and an empty drag cache, which then persist across the updates
// within that test.
class PolylineEndsWorld : public ::testing::Test {
 protected:
  // A polyline connector under an identity transform.
  core::Entity polyline_connector(core::PolylineGeometry geometry) {
    // The bounding box starts at its default, so bounds that hold a target's box later on must
    // have been written by an update.
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, geometry);
    (void)world.insert_component(entity, core::BoundingBox{});
    (void)world.insert_component(entity, core::Transform{});
    return entity;
  }

  // Returns a copy, so a geometry taken before an update can still be compared after it.
  core::PolylineGeometry geometry_of(core::Entity entity) const { return *world.get<core::PolylineGeometry>(entity); }

  // The binding belongs to the caller and is not stored in the world. Sides and snapshots carry
  // over to the next update only if the same binding object is passed again.
  PolylineEndsUpdate update(core::Entity connector, line_element::LineBinding& binding,
                            const core::InteractionState* state = nullptr, bool drag = false) {
    return update_polyline_ends(world, connector, geometry_of(connector), &binding, state, drag, cache);
  }

  core::WorldContext world;
  // Shared by updates run as a drag and by direct calls that apply a drag route, so the router
  // runs counted in it add up over a test.
  DragCache cache;
};

// An automatic end may leave the side it was drawn on. Here Left wins over Bottom, the end snaps
// to the middle of that side, and explicit handles take the place of automatic smoothing.
TEST_F(PolylineEndsWorld, CurvedEndPicksASquareSideAndHandleClearOfItsShape) {
  // The free start lies above and to the left of the shape; the end was drawn on its bottom side.
  const core::Entity shape = connectable_box(world, 400, 0, 100, 100);
  core::PolylineGeometry geometry;
  // The shape spans x 350 to 450 and y -50 to 50, so the last point starts on its left edge, 20
  // away from the middle of that side, even though the binding names the bottom.
  geometry.points = {{300, 100}, {350, 50}, {350, 20}};
  geometry.auto_smooth = true;
  const core::Entity connector = polyline_connector(geometry);
  line_element::LineBinding binding;
  binding.end = ends_end(shape, BindingAnchor::AutoCenter, BindingSide::Bottom);

  const PolylineEndsUpdate result = update(connector, binding);
  ASSERT_TRUE(result.ran);
  EXPECT_TRUE(result.binding_changed);
  EXPECT_EQ(binding.end->side, BindingSide::Left);
  const core::PolylineGeometry after = geometry_of(connector);
  EXPECT_FALSE(after.auto_smooth);
  // Only the bound end moves, from (350, 20) to the middle of the left side; the free start and
  // the inner point stay where they were drawn.
  expect_points_near(after.points, std::vector<Vec2>{{300, 100}, {350, 50}, {350, 0}});
  // Shorter handles would cut the shape's corner: the end comes in square to the left side, 96 out.
  ASSERT_TRUE(after.handles);
  ASSERT_TRUE(after.handles->back().in);
  // The offset puts the control point at 350 - 96 = 254, straight out from the left side.
  EXPECT_EQ(*after.handles->back().in, (Vec2{-96, 0}));

  const core::Rect box = board_box(world, shape);
  EXPECT_FALSE(path_hits_rect(after.points, after.handles, box));
  // A view into the handles of the local copy, which must therefore outlive the check below.
  const std::optional<std::span<const core::PolylineHandle>> drawn = std::span<const core::PolylineHandle>(*after.handles);
  EXPECT_FLOAT_EQ(line_element::side_misalignment(line_element::polyline_end_direction(after.points, drawn, false),
                                                  static_cast<std::uint8_t>(binding.end->side),
                                                  *world.get<core::Transform>(shape)),
                  0.0f);
  // The connector's bounds take in the whole target, not just the path that touches its edge.
  EXPECT_TRUE(contains_rect(*world.get<core::BoundingBox>(connector), box));

  // Searched again with nothing moved, the same path comes out and nothing is written.
  world.changes.clear();
  (void)update(connector, binding);
  EXPECT_TRUE(world.changes.is_clean());
}

// The search needs at least one automatic end to choose a side for; with both sides fixed it
// returns nothing.
TEST_F(PolylineEndsWorld, BothEndsFixedMakeNoSearch) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 400, 0, 100, 100);
  line_element::LineBinding binding;
  binding.start = ends_end(a, BindingAnchor::FixedSide, BindingSide::Right);
  binding.end = ends_end(b, BindingAnchor::FixedSide, BindingSide::Left);
  const std::vector<Vec2> points{{50, 0}, {200, 100}, {350, 0}};
  // One handle entry per point, all empty, so the path starts out straight.
  const HandleList handles(3);
  const EndTarget plain{core::Transform{}, std::nullopt};
  EXPECT_FALSE(search_curve_sides(world, binding, points, handles, plain, plain));
  // One automatic end is enough.
  binding.end->anchor = BindingAnchor::AutoCenter;
  EXPECT_TRUE(search_curve_sides(world, binding, points, handles, plain, plain));
  // A bound end whose target lost its box ends the search.
  (void)world.remove_component<core::BoundingBox>(a);
  // The target without a box belongs to the fixed end. Its box is needed too, although the side
  // being searched for is that of the other end.
  EXPECT_FALSE(search_curve_sides(world, binding, points, handles, plain, plain));
}

// The free end must stay put while the start follows its shape, so the legs between them absorb
// the difference.
TEST_F(PolylineEndsWorld, ElbowWithoutRouteIsStretchedToItsMovedTarget) {
  const core::Entity shape = connectable_box(world, 0, 0, 100, 100);
  core::PolylineGeometry geometry;
  geometry.orthogonal = true;
  geometry.points = {{50, 0}, {150, 0}, {150, 200}, {400, 200}};
  const core::Entity connector = polyline_connector(geometry);
  // Bound at its start only: with a free end there is no route to choose.
  line_element::LineBinding binding;
  binding.start = ends_end(shape, BindingAnchor::AutoCenter, BindingSide::Right);
  // The start already sits at the middle of the right side, (50, 0), so this first update runs but
  // must leave the points unchanged.
  ASSERT_TRUE(update(connector, binding).ran);
  EXPECT_EQ(geometry_of(connector).points, geometry.points);

  // The right side's middle goes from (50, 0) to (50 + 50, 20) = (100, 20), which is where the
  // start is expected below.
  move_target(world, shape, {50, 20});
  const PolylineEndsUpdate moved = update(connector, binding);
  EXPECT_TRUE(moved.binding_changed);
  const core::PolylineGeometry after = geometry_of(connector);
  EXPECT_TRUE(runs_axis_parallel(after.points));
  EXPECT_EQ(after.points.front(), (Vec2{100, 20}));
  EXPECT_EQ(after.points.back(), (Vec2{400, 200}));
  EXPECT_TRUE(contains_rect(*world.get<core::BoundingBox>(connector), board_box(world, shape)));
}

// The single horizontal leg from (50, 0) to (300, 0) cannot take up a vertical move of 80 and stay
// parallel to an axis, so the path needs new corners.
TEST_F(PolylineEndsWorld, ShortElbowWithoutRouteIsBuiltAfresh) {
  const core::Entity shape = connectable_box(world, 0, 0, 100, 100);
  core::PolylineGeometry geometry;
  geometry.orthogonal = true;
  geometry.points = {{50, 0}, {300, 0}};
  const core::Entity connector = polyline_connector(geometry);
  line_element::LineBinding binding;
  binding.start = ends_end(shape, BindingAnchor::AutoCenter, BindingSide::Right);
  (void)update(connector, binding);
  move_target(world, shape, {0, -80});
  (void)update(connector, binding);
  const core::PolylineGeometry after = geometry_of(connector);
  EXPECT_EQ(after.points.front(), (Vec2{50, -80}));
  EXPECT_EQ(after.points.back(), (Vec2{300, 0}));
  EXPECT_GT(after.points.size(), 2u);
  EXPECT_TRUE(runs_axis_parallel(after.points));
  EXPECT_FALSE(after.handles);
}

// With both ends bound there is a route to choose, and the connector's bounds must cover both
// shapes as well as the path.
TEST_F(PolylineEndsWorld, BoundElbowIsRoutedAndItsBoundsHoldBothTargets) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 400, 0, 100, 100);
  core::PolylineGeometry geometry;
  geometry.orthogonal = true;
  geometry.points = {{50, 0}, {350, 0}};
  const core::Entity connector = polyline_connector(geometry);
  line_element::LineBinding binding;
  binding.start = ends_end(a, BindingAnchor::AutoCenter, BindingSide::Right);
  binding.end = ends_end(b, BindingAnchor::AutoCenter, BindingSide::Left);
  (void)update(connector, binding);

  move_target(world, b, {400, 300});
  (void)update(connector, binding);
  const core::PolylineGeometry after = geometry_of(connector);
  EXPECT_TRUE(runs_axis_parallel(after.points));
  // The expected points are derived from the sides left in the binding after the update, because
  // an automatic end may have switched sides when its target moved.
  EXPECT_EQ(after.points.front(), *end_point_on_side(world, *binding.start, binding.start->side));
  EXPECT_EQ(after.points.back(), *end_point_on_side(world, *binding.end, binding.end->side));
  const core::BoundingBox bounds = *world.get<core::BoundingBox>(connector);
  EXPECT_TRUE(contains_rect(bounds, board_box(world, a)));
  EXPECT_TRUE(contains_rect(bounds, board_box(world, b)));

  // Nothing moved since: the next update records no change.
  world.changes.clear();
  (void)update(connector, binding);
  EXPECT_TRUE(world.changes.is_clean());
}

// The router's run count shows whether a frame reused the cached route. A small move of the end
// keeps it; a larger move or another side makes the router run again.
TEST_F(PolylineEndsWorld, DragReusesTheCachedRouteWhileTheEndsStayWithinOneUnit) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 500, 0, 100, 100);
  // An element between them, so that the router has something to lead around.
  (void)connectable_box(world, 250, 0, 60, 300);
  core::PolylineGeometry geometry;
  geometry.orthogonal = true;
  geometry.points = {{50, 0}, {450, 0}};
  const core::Entity connector = polyline_connector(geometry);
  line_element::LineBinding stored;
  stored.start = ends_end(a, BindingAnchor::AutoCenter, BindingSide::Right);
  stored.end = ends_end(b, BindingAnchor::AutoCenter, BindingSide::Left);

  core::InteractionState state;
  state.dragging = true;
  // Each frame starts from the stored binding, so a side chosen in one frame does not leak into
  // the next. The position goes into the state as an override, and the box's stored transform
  // stays at (500, 0).
  const auto drag_to = [&](Vec2 position) {
    core::Transform shown = *world.get<core::Transform>(b);
    shown.position = position;
    state.set_transform_override(b, shown);
    line_element::LineBinding binding = stored;
    (void)update(connector, binding, &state, true);
  };

  EXPECT_TRUE(cache.empty());
  drag_to({500, 10});
  ASSERT_TRUE(cache.contains(connector));
  // Refers to the cached entry itself, so the checks after later frames read its current run count
  // and side.
  const DragRouteEntry& entry = cache.at(connector);
  EXPECT_EQ(entry.router_runs, 1u);
  ASSERT_TRUE(entry.route);
  const core::PolylineGeometry routed = geometry_of(connector);
  EXPECT_TRUE(runs_axis_parallel(routed.points));
  EXPECT_FALSE(routed.handles);
  // The box of the element in between: 60 by 300 around (250, 0) gives x 220 to 280 and y -150 to
  // 150.
  const std::vector<line_element::RouteObstacle> wall{{std::nullopt, {220, -150, 280, 150}}};
  EXPECT_EQ(count_obstacle_hits(routed.points, wall), 0u);

  // Half a unit on each axis from the position the route was made for, so the router does not run.
  drag_to({500.5f, 10.5f});
  EXPECT_EQ(entry.router_runs, 1u);
  // Six units away from the routed position (500, 10), so the cached route no longer fits.
  drag_to({500, 16});
  EXPECT_EQ(entry.router_runs, 2u);
  // Far below and left of the start the automatic end turns to another side: computed again.
  drag_to({-20, 400});
  EXPECT_EQ(entry.router_runs, 3u);
  EXPECT_NE(entry.end_side, OptionalSide{BindingSide::Left});
}

// The drag route is written to the geometry without marking it as changed, so the world's change
// record stays clean although the points differ.
TEST_F(PolylineEndsWorld, DragRouteWriteRecordsNoChange) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 500, 0, 100, 100);
  (void)connectable_box(world, 250, 0, 60, 300);
  core::PolylineGeometry geometry;
  geometry.orthogonal = true;
  geometry.points = {{50, 0}, {450, 0}};
  const core::Entity connector = polyline_connector(geometry);
  // Building the board records changes of its own; they are cleared so that the check below sees
  // only what the drag route does.
  world.changes.clear();

  const DragRouteEnds ends{BindingSide::Right, BindingSide::Left,
                           EndTarget{*world.get<core::Transform>(a), board_box(world, a)},
                           EndTarget{*world.get<core::Transform>(b), board_box(world, b)}};
  apply_drag_route(world, connector, nullptr, ends, cache);
  // The straight path along y = 0 would pass through the element in the middle, so more than two
  // points show that a route was written.
  EXPECT_GT(geometry_of(connector).points.size(), 2u);
  EXPECT_TRUE(world.changes.is_clean());
  EXPECT_EQ(cache.at(connector).router_runs, 1u);

  // The same ends reuse the route; another side at the same anchor does not.
  apply_drag_route(world, connector, nullptr, ends, cache);
  EXPECT_EQ(cache.at(connector).router_runs, 1u);
  // Only the side differs from the previous call, so the extra router run can come from nothing
  // else.
  DragRouteEnds turned = ends;
  turned.end_side = BindingSide::Top;
  apply_drag_route(world, connector, nullptr, turned, cache);
  EXPECT_EQ(cache.at(connector).router_runs, 2u);
  EXPECT_EQ(cache.at(connector).end_side, OptionalSide{BindingSide::Top});
}

TEST_F(PolylineEndsWorld, DragRouteWithoutObstaclesKeepsThePath) {
  // Only the connector itself is on the board: no obstacle, no route, and the path stays as written.
  core::PolylineGeometry geometry;
  geometry.orthogonal = true;
  geometry.points = {{50, 0}, {200, 0}, {200, 100}};
  const core::Entity connector = polyline_connector(geometry);
  apply_drag_route(world, connector, nullptr, DragRouteEnds{}, cache);
  EXPECT_EQ(geometry_of(connector).points, geometry.points);
  // An entry is made even when there is nothing to route. This must be a fatal check, since
  // looking up a missing entry below would throw.
  ASSERT_TRUE(cache.contains(connector));
  EXPECT_FALSE(cache.at(connector).route);
  EXPECT_EQ(cache.at(connector).router_runs, 0u);
}

// A single point has no segment to attach, so the update reports that it did not run, takes no
// snapshot of the target and writes nothing.
TEST_F(PolylineEndsWorld, FewerThanTwoPointsAreLeftAlone) {
  const core::Entity shape = connectable_box(world, 0, 0, 100, 100);
  core::PolylineGeometry geometry;
  geometry.points = {{50, 0}};
  const core::Entity connector = polyline_connector(geometry);
  line_element::LineBinding binding;
  binding.start = ends_end(shape, BindingAnchor::AutoCenter, BindingSide::Right);
  // Clears the changes made by the setup, so that the final check covers the update alone.
  world.changes.clear();
  const PolylineEndsUpdate result = update(connector, binding);
  EXPECT_FALSE(result.ran);
  EXPECT_FALSE(binding.start->target_snapshot);
  EXPECT_TRUE(world.changes.is_clean());
}

}  // namespace
}  // namespace quillmere::plugins::line
