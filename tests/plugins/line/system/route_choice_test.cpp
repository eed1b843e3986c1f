/*
 * Checks how an elbow connector picks its sides and its path, from the small parts up to the whole
 * choice. The first tests fix the order of sides and the counting of crossings and obstacle hits
 * on hand-made paths. Those on the shared fixture place a few boxes in a world and check anchors,
 * the collected obstacles and connector paths, and the chosen routes. A slow reference built from
 * the same helpers tries every pair of sides and must agree with the real choice on random boards.
 * The last tests pin the thresholds by which one candidate beats another.
 */
#include "quillmere/plugins/line/system/route_choice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "plugins/line/tool/tool_world.hpp"
#include "quillmere/plugins/line/system/end_operations.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;
using test::connectable_box;

// For a fixed side t is the fraction along the side, so 0.5 is its middle. A fixed point needs t
// and local_y set afterwards, as its offset from the target's centre.
BindingEndpoint bound_to(core::Entity target, BindingAnchor anchor, BindingSide side, float t = 0.5f) {
  BindingEndpoint end;
  end.target = target;
  end.anchor = anchor;
  end.side = side;
  end.t = t;
  return end;
}

// Every run horizontal or vertical.
bool is_orthogonal_path(const RoutePath& path) {
  // Written as i + 1 < size so that an empty path does not wrap round below zero; paths of no or
  // one point count as orthogonal.
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    // A run is slanted only when both coordinates differ by more than 0.01, so rounding is
    // forgiven: from (0, 0) to (100, 0.005) still counts as horizontal.
    if (std::abs(path[i].x - path[i + 1].x) > 0.01f && std::abs(path[i].y - path[i + 1].y) > 0.01f) return false;
  }
  return true;
}

// Needs at least one point, since the box starts from the first and grows over the rest. The box
// is tight, with no margin added for the width of a line.
ConnectorPath other_path(RoutePath points) {
  core::Rect box{points[0].x, points[0].y, points[0].x, points[0].y};
  for (const Vec2 p : points) {
    box.min_x = std::min(box.min_x, p.x);
    box.min_y = std::min(box.min_y, p.y);
    box.max_x = std::max(box.max_x, p.x);
    box.max_y = std::max(box.max_y, p.y);
  }
  return {std::move(points), box};
}

// The order matters for ties: candidates are compared in it, and a later one replaces an earlier
// one only if it beats it. The stored side is not listed a second time.
TEST(SideTryOrder, StoredSideFirstThenTopRightBottomLeft) {
  using enum BindingSide;
  EXPECT_EQ(side_try_order(Bottom), (std::array{Bottom, Top, Right, Left}));
  EXPECT_EQ(side_try_order(Top), (std::array{Top, Right, Bottom, Left}));
  EXPECT_EQ(side_try_order(Left), (std::array{Left, Top, Right, Bottom}));
}

TEST(CountConnectorCrossings, CountsEachMeetingPathOnce) {
  // An elbow that runs along y = 0 to x = 100 and then up to y = 100; the cases below are placed
  // against these two runs.
  const RoutePath path{{0, 0}, {100, 0}, {100, 100}};
  struct Case {
    const char* name;
    std::vector<ConnectorPath> others;
    std::uint64_t expected;
  };
  // By its points this path would cross the first run at (50, 0).
  ConnectorPath far_box = other_path({{50, -50}, {50, 50}});
  // Points that cross, filed under a box more than 8 away: the box decides that it is not looked at.
  far_box.box = {200, 200, 210, 210};
  // Meeting counts by path, not by point: the path that crosses twice meets the first run at (50,
  // 0) and the second at (100, 50) and still adds one. Touching and overlapping count as well. The
  // shared end is the exception: (100.3, 100.2) lies within 0.5 of the end at (100, 100), so
  // connectors that meet at their ends are not charged for it.
  const Case cases[] = {
      {"crossing segments", {other_path({{50, -50}, {50, 50}})}, 1},
      {"an end point shared within 0.5", {other_path({{100.3f, 100.2f}, {200, 200}})}, 0},
      {"touching a run with an end", {other_path({{50, 0}, {50, 80}})}, 1},
      {"collinear overlap", {other_path({{20, 0}, {60, 0}})}, 1},
      {"parallel and apart", {other_path({{0, 5}, {90, 5}})}, 0},
      {"one path crossing twice counts once", {other_path({{50, -50}, {50, 50}, {150, 50}})}, 1},
      {"two paths", {other_path({{50, -50}, {50, 50}}), other_path({{50, 60}, {150, 60}})}, 2},
      {"a box far away is never tested", {far_box}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(count_connector_crossings(path, c.others), c.expected);
  }
  // A path without points has no runs and so crosses nothing, whatever the others are.
  EXPECT_EQ(count_connector_crossings({}, std::vector{other_path({{0, 0}, {1, 1}})}), 0u);
}

TEST(CountObstacleHits, EachObstacleCountsOnce) {
  // Running along an edge is no hit: the run at x = 100 follows the left edge of the last box and
  // does not enter it, so only the first two boxes count.
  const std::vector<line_element::RouteObstacle> obstacles{
      {std::nullopt, {40, -10, 60, 10}},    // crossed by the first run
      {std::nullopt, {90, 40, 110, 60}},    // crossed by the second run
      {std::nullopt, {-50, 20, -30, 40}},   // apart
      {std::nullopt, {100, -10, 120, 10}},  // touched only at its edge by the corner
  };
  const RoutePath path{{0, 0}, {100, 0}, {100, 100}, {40, 100}, {40, -20}};
  // The last run goes back through the first box: still one hit for it.
  EXPECT_EQ(count_obstacle_hits(path, obstacles), 2u);
}

// A new fixture is made for every test, so each starts from an empty world holding only the
// connector, and nothing spawned in one test is seen in another.
class RouteChoiceWorld : public ::testing::Test {
 protected:
  // Must stay declared before the connector, whose initialiser spawns from it; members are
  // initialised in the order of their declaration.
  core::WorldContext world;
  // The connector itself: a polyline without a shape geometry, so never an obstacle.
  core::Entity connector = world.spawn();
};

TEST_F(RouteChoiceWorld, AnchorOnSideFollowsTheAnchorKind) {
  // Spans x from 50 to 150 and y from 20 to 80. The y axis points up, so the top side lies at y =
  // 80 and the bottom at y = 20.
  const core::Entity box = connectable_box(world, 100, 50, 100, 60);
  const core::Entity circle = connectable_box(world, 400, 0, 100, 100, core::Geometry::circle);
  struct Case {
    const char* name;
    BindingEndpoint end;
    BindingSide side;
    std::optional<Vec2> expected;
  };
  // The offset (30, 10) from the circle's centre at (400, 0) is a point inside it, so the anchor
  // has to be brought out to the outline and then to the side.
  BindingEndpoint fixed_point = bound_to(circle, BindingAnchor::FixedPoint, BindingSide::Right);
  fixed_point.t = 30;
  fixed_point.local_y = 10;
  // The offset (10, 20) from the centre (100, 50) is the point (110, 70). This box has no shape
  // outline, so the anchor stays there and is not moved onto the top side at y = 80.
  BindingEndpoint box_point = bound_to(box, BindingAnchor::FixedPoint, BindingSide::Top);
  box_point.t = 10;
  box_point.local_y = 20;
  // An automatic anchor can use any side, while a fixed one is bound to its stored side and gives
  // nothing for the others. On the bottom side, which is 100 long and starts at x = 50, a fraction
  // of 0.25 gives x = 75.
  const Case cases[] = {
      {"autoCenter: the middle of any side", bound_to(box, BindingAnchor::AutoCenter, BindingSide::Top),
       BindingSide::Left, Vec2{50, 50}},
      {"autoCenter top", bound_to(box, BindingAnchor::AutoCenter, BindingSide::Left), BindingSide::Top,
       Vec2{100, 80}},
      {"fixedSide on its own side", bound_to(box, BindingAnchor::FixedSide, BindingSide::Bottom, 0.25f),
       BindingSide::Bottom, Vec2{75, 20}},
      {"fixedSide on another side", bound_to(box, BindingAnchor::FixedSide, BindingSide::Bottom), BindingSide::Top,
       std::nullopt},
      {"fixedPoint on another side", fixed_point, BindingSide::Left, std::nullopt},
      // The circle's outline point nearest (30, 10) lies at x = 50·cos(atan(1/3)), moved out onto the box side.
      {"fixedPoint on an outline: onto the box side", fixed_point, BindingSide::Right,
       Vec2{450, 50.0f * 10.0f / std::sqrt(1000.0f)}},
      {"fixedPoint without an outline keeps its point", box_point, BindingSide::Top, Vec2{110, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto anchor = route_anchor_on_side(c.end, world, c.side);
    // Stops the test when only one of the two has a value, since both are dereferenced below.
    ASSERT_EQ(anchor.has_value(), c.expected.has_value());
    if (!anchor) continue;
    EXPECT_NEAR(anchor->x, c.expected->x, 1e-3f);
    EXPECT_NEAR(anchor->y, c.expected->y, 1e-3f);
  }

  // Without a box or any transform there is no anchor.
  const core::Entity bare = world.spawn();
  EXPECT_FALSE(route_anchor_on_side(bound_to(bare, BindingAnchor::AutoCenter, BindingSide::Top), world,
                                    BindingSide::Top));
}

TEST_F(RouteChoiceWorld, OneUnboundEndOrTooFewPointsGiveNone) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 300, 0, 100, 100);
  const auto start = bound_to(a, BindingAnchor::AutoCenter, BindingSide::Right);
  const auto end = bound_to(b, BindingAnchor::AutoCenter, BindingSide::Left);
  const RoutePath points{{50, 0}, {250, 0}};
  // A choice needs both ends bound and a current path of at least two points; each of the next
  // three calls breaks one of these conditions.
  EXPECT_FALSE(choose_elbow_route(connector, start, std::nullopt, world, points, false, {}, {}));
  EXPECT_FALSE(choose_elbow_route(connector, std::nullopt, end, world, points, false, {}, {}));
  EXPECT_FALSE(choose_elbow_route(connector, start, end, world, RoutePath{{50, 0}}, false, {}, {}));
  // The same ends and points do give a route, so the refusals above come from the one thing each
  // left out. It also shows that the target transforms may be left empty.
  EXPECT_TRUE(choose_elbow_route(connector, start, end, world, points, false, {}, {}));
}

TEST_F(RouteChoiceWorld, StoredFacingSidesWinAStraightPath) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 300, 0, 100, 100);
  // The right side of A is at x = 50 and the left side of B at x = 250, both centred on y = 0, so
  // the stored sides already allow a path without a bend that no other pair can improve on.
  const auto route = choose_elbow_route(connector, bound_to(a, BindingAnchor::AutoCenter, BindingSide::Right),
                                        bound_to(b, BindingAnchor::AutoCenter, BindingSide::Left), world,
                                        RoutePath{{50, 0}, {250, 0}}, false, core::Transform{}, core::Transform{});
  ASSERT_TRUE(route);
  EXPECT_EQ(route->start_side, static_cast<std::uint8_t>(BindingSide::Right));
  EXPECT_EQ(route->end_side, static_cast<std::uint8_t>(BindingSide::Left));
  EXPECT_EQ(route->route.front(), (Vec2{50, 0}));
  EXPECT_EQ(route->route.back(), (Vec2{250, 0}));
  EXPECT_EQ(line_element::count_direction_changes(route->route), 0u);
}

TEST_F(RouteChoiceWorld, StoredSidesThatTurnAwayGiveWayToFewerBends) {
  // Stored: out of the left of A and into the right of B, which lies to A's right: a detour round both.
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 400, 0, 100, 100);
  const auto route = choose_elbow_route(connector, bound_to(a, BindingAnchor::AutoCenter, BindingSide::Left),
                                        bound_to(b, BindingAnchor::AutoCenter, BindingSide::Right), world,
                                        RoutePath{{-50, 0}, {450, 0}}, false, core::Transform{}, core::Transform{});
  ASSERT_TRUE(route);
  // Both sides have changed, which counts against a candidate, but the straight run from x = 50 to
  // x = 350 has no bends and wins over the detour.
  EXPECT_EQ(route->start_side, static_cast<std::uint8_t>(BindingSide::Right));
  EXPECT_EQ(route->end_side, static_cast<std::uint8_t>(BindingSide::Left));
  EXPECT_TRUE(is_orthogonal_path(route->route));
}

TEST_F(RouteChoiceWorld, FixedEndsNeverChangeSide) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 400, 0, 100, 100);
  // The two fixed anchors are run through the same scene, in which an automatic start would turn
  // to the right side, as the test above shows.
  for (const BindingAnchor anchor : {BindingAnchor::FixedSide, BindingAnchor::FixedPoint}) {
    SCOPED_TRACE(static_cast<int>(anchor));
    BindingEndpoint start = bound_to(a, anchor, BindingSide::Left);
    // Here t is an offset from the centre and not a fraction: (-50, 0) is the middle of the left
    // side, the same place a fixed side gives with t = 0.5.
    if (anchor == BindingAnchor::FixedPoint) {
      start.t = -50;
      start.local_y = 0;
    }
    const auto route = choose_elbow_route(connector, start, bound_to(b, BindingAnchor::AutoCenter, BindingSide::Right),
                                          world, RoutePath{{-50, 0}, {450, 0}}, false, core::Transform{},
                                          core::Transform{});
    ASSERT_TRUE(route);
    EXPECT_EQ(route->start_side, static_cast<std::uint8_t>(BindingSide::Left));
    // The automatic end may still turn to face the connector.
    EXPECT_TRUE(is_orthogonal_path(route->route));
    // The route must also begin on the left side itself, not merely report that side.
    EXPECT_NEAR(route->route.front().x, -50, 1e-3f);
  }
}

TEST_F(RouteChoiceWorld, KeptShapeTurnsOneSlantedRunIntoOneCorner) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 300, 300, 100, 100);
  // The kept shape is asked for by the true argument. The path leaves A at (50, 0) and enters B at
  // (300, 250), the middle of its bottom side, so the one slanted run has to be split.
  const auto route = choose_elbow_route(connector, bound_to(a, BindingAnchor::AutoCenter, BindingSide::Right),
                                        bound_to(b, BindingAnchor::AutoCenter, BindingSide::Bottom), world,
                                        RoutePath{{50, 0}, {300, 250}}, true, core::Transform{}, core::Transform{});
  ASSERT_TRUE(route);
  EXPECT_EQ(route->start_side, static_cast<std::uint8_t>(BindingSide::Right));
  EXPECT_EQ(route->end_side, static_cast<std::uint8_t>(BindingSide::Bottom));
  ASSERT_EQ(route->route.size(), 3u);
  // The corner takes its x from the end and its y from the start, so the path leaves the right
  // side horizontally. The other corner, (50, 250), would run along the side of A instead.
  EXPECT_EQ(route->route[1], (Vec2{300, 0}));
  // The last run is vertical: perpendicular to the bottom side it enters.
  EXPECT_EQ(route->route[1].x, route->route[2].x);
  EXPECT_EQ(route->route[2], (Vec2{300, 250}));
}

TEST_F(RouteChoiceWorld, RouterLeadsAroundAnElementInTheWay) {
  const core::Entity a = connectable_box(world, 0, 0, 100, 100);
  const core::Entity b = connectable_box(world, 400, 0, 100, 100);
  // Covers x from 170 to 230 and y from -150 to 150, so the straight run along y = 0 between the
  // two boxes would go through it.
  const core::Entity wall = connectable_box(world, 200, 0, 60, 300);
  const auto route = choose_elbow_route(connector, bound_to(a, BindingAnchor::AutoCenter, BindingSide::Right),
                                        bound_to(b, BindingAnchor::AutoCenter, BindingSide::Left), world,
                                        RoutePath{{50, 0}, {350, 0}}, false, core::Transform{}, core::Transform{});
  ASSERT_TRUE(route);
  // The wall's own rectangle, written out by hand, so the check does not depend on how obstacles
  // are collected. The sides are left open, since the way round may use others.
  const std::vector<line_element::RouteObstacle> in_the_way{{std::nullopt, {170, -150, 230, 150}}};
  EXPECT_EQ(count_obstacle_hits(route->route, in_the_way), 0u);
  EXPECT_TRUE(is_orthogonal_path(route->route));
  (void)wall;
}

TEST_F(RouteChoiceWorld, ObstaclesLeaveOutConnectorsButKeepShapeOutlines) {
  const core::Entity shape = connectable_box(world, 0, 0, 100, 100);
  // Has a box and a transform like any element, but its polyline comes without a shape geometry,
  // which marks it as a connector and keeps it out of the obstacles.
  const core::Entity connector_box = world.spawn();
  (void)world.insert_component(connector_box, core::BoundingBox{{0, 0}, {10, 10}});
  (void)world.insert_component(connector_box, core::Transform{});
  (void)world.insert_component(connector_box, core::PolylineGeometry{});
  // Also carries a polyline, but its shape geometry makes it an element in the way, so it must
  // stay among the obstacles.
  const core::Entity outline = connectable_box(world, 300, 0, 20, 20, core::Geometry::rect);
  (void)world.insert_component(outline, core::PolylineGeometry{});
  const core::Entity dragged = connectable_box(world, 600, 0, 20, 20);

  core::InteractionState state;
  // The override shows the box at x = 700 while its stored transform still says 600, so the two
  // collections below must differ for it.
  core::Transform moved;
  moved.position = {700, 0};
  state.set_transform_override(dragged, moved);

  const std::array excluded{shape};
  const auto rects = collect_obstacle_rects(world, excluded, &state);
  // Of the four elements with a box, the excluded one and the connector drop out, leaving the
  // outline and the dragged box in the order they were made.
  ASSERT_EQ(rects.size(), 2u);
  EXPECT_EQ(rects[0], (core::Rect{290, -10, 310, 10}));
  EXPECT_EQ(rects[1], (core::Rect{690, -10, 710, 10}));
  // Without a state the stored position counts. With nothing excluded the first shape is back in
  // front, so the dragged box stands at index 2.
  EXPECT_EQ(collect_obstacle_rects(world, {}, nullptr)[2], (core::Rect{590, -10, 610, 10}));
  EXPECT_EQ(collect_obstacles(world, excluded, &state).size(), 2u);
}

TEST_F(RouteChoiceWorld, ConnectorPathsAreFlattenedOnTheBoard) {
  const core::Entity target = connectable_box(world, 0, 0, 100, 100);
  const core::Entity straight = world.spawn();
  core::LineGeometry line;
  line.start = {0, 0};
  line.end = {100, 0};
  (void)world.insert_component(straight, line);
  // The shift must show in the collected points: the line from (0, 0) to (100, 0) comes out from
  // (10, 20) to (110, 20).
  core::Transform shifted;
  shifted.position = {10, 20};
  (void)world.insert_component(straight, shifted);
  const core::Entity curved = world.spawn();
  line.ctrl1 = Vec2{0, 50};
  line.ctrl2 = Vec2{100, 50};
  (void)world.insert_component(curved, line);
  (void)world.insert_component(curved, core::Transform{});
  // Has points but no transform, so it has no place on the board and must be left out instead of
  // being read as if it lay at the origin.
  const core::Entity untransformed = world.spawn();
  core::PolylineGeometry bare_polyline;
  bare_polyline.points = {{0, 0}, {5, 5}};
  (void)world.insert_component(untransformed, bare_polyline);
  const core::Entity polyline = world.spawn();
  core::PolylineGeometry geometry;
  geometry.points = {{0, 0}, {100, 0}, {100, 100}};
  geometry.handles = std::vector<core::PolylineHandle>{{std::nullopt, Vec2{0, 20}}, {Vec2{0, 20}, std::nullopt}, {}};
  (void)world.insert_component(polyline, geometry);
  (void)world.insert_component(polyline, core::Transform{});
  (void)world.insert_component(connector, geometry);
  (void)world.insert_component(connector, core::Transform{});

  const std::array targets{target};
  const auto paths = collect_connector_paths(world, connector, targets);
  // Five elements carry a line or a polyline. The one without a transform and the asking connector
  // are left out, although the latter has the same geometry as the one that stays.
  ASSERT_EQ(paths.size(), 3u);
  EXPECT_EQ(paths[0].points, (RoutePath{{10, 20}, {110, 20}}));
  EXPECT_EQ(paths[0].box, (core::Rect{10, 20, 110, 20}));
  // Twelve steps along the curve give twelve points after the start.
  EXPECT_EQ(paths[1].points.size(), 13u);
  // The curve is highest at its middle, where both control points weigh 3/8: 2 · 3/8 · 50 = 37.5.
  // Twelve is an even number of steps, so the sixth lands exactly there.
  EXPECT_NEAR(paths[1].box.max_y, 37.5f, 1e-3f);
  // One curved segment of 12 steps, one straight.
  EXPECT_EQ(paths[2].points.size(), 1u + 12u + 1u);
}

// The choice as a plain loop over every pair with the router asked each time: what the choice must give
// however it saves router calls.
std::optional<ElbowRoute> every_pair_choice(core::Entity connector, const BindingEndpoint& start,
                                            const BindingEndpoint& end, const core::WorldContext& world,
                                            const RoutePath& current, const core::Transform& start_target,
                                            const core::Transform& end_target) {
  // The same elements are collected in two forms: finishing a route takes plain rectangles, while
  // the router and the hit count take obstacles.
  const auto rects = collect_obstacle_rects(world, {}, nullptr);
  const auto obstacles = collect_obstacles(world, {}, nullptr);
  const std::array targets{start.target, end.target};
  const auto connectors = collect_connector_paths(world, connector, targets);
  const auto measured = [&](const RoutePath& path) {
    return RouteMeasures{count_obstacle_hits(path, obstacles), count_connector_crossings(path, connectors),
                         line_element::count_direction_changes(path), line_element::polyline_length(path)};
  };
  std::optional<RouteCandidate> best;
  // Up to sixteen pairs are tried, the stored pair first. A side on which an anchor cannot lie is
  // skipped, so a fixed start leaves at most four.
  for (const BindingSide s : side_try_order(start.side)) {
    const auto a = route_anchor_on_side(start, world, s);
    if (!a) continue;
    for (const BindingSide e : side_try_order(end.side)) {
      const auto b = route_anchor_on_side(end, world, e);
      if (!b) continue;
      // The first path for a pair is the current one with its ends moved to the two anchors, made
      // orthogonal for these sides, simplified and then finished against the rectangles.
      RoutePath path = current;
      path.front() = *a;
      path.back() = *b;
      path = simplify_route(orthogonalize_route(path, s, e), false, false);
      finish_elbow_route(path, s, start_target, e, end_target, rects);
      RouteCandidate candidate{path, s, e, measured(path), 0};
      // The router is asked even when the first path is already good. If it finds nothing, the
      // first path stands for this pair.
      if (auto routed = line_element::route_orthogonal_default(*a, *b, line_element::route_side(s),
                                                               line_element::route_side(e), obstacles)) {
        RoutePath plain = *routed;
        insert_route_corners(plain);
        RoutePath finished = plain;
        finish_elbow_route(finished, s, start_target, e, end_target, rects);
        // Finishing may push the path into an obstacle, so the finished form is kept only if it
        // hits strictly fewer; on a tie the router's own path stays.
        const RoutePath& kept = count_obstacle_hits(finished, obstacles) < count_obstacle_hits(plain, obstacles)
                                    ? finished
                                    : plain;
        const RouteMeasures alternative = measured(kept);
        if (router_path_beats(alternative, candidate.measures)) {
          candidate.path = kept;
          candidate.measures = alternative;
        }
      }
      // Is 0, 1 or 2, and is set before the comparison below, which weighs candidates by it.
      candidate.side_changes = static_cast<int>(s != start.side) + static_cast<int>(e != end.side);
      // The first pair is taken as it is, and ties leave the earlier one in place. The kept shape
      // is fixed to false, so this reference stands only for choices made without it.
      if (!best || route_candidate_beats(candidate, *best, false)) best = candidate;
    }
  }
  if (!best) return std::nullopt;
  // The ends are attached after the winner is known, so the measures compared above are those of
  // the paths between the bare anchors.
  attach_route_ends(best->path, end_point_on_side(world, start, best->start_side),
                    end_point_on_side(world, end, best->end_side), best->start_side, best->end_side);
  return ElbowRoute{best->path, static_cast<std::uint8_t>(best->start_side),
                    static_cast<std::uint8_t>(best->end_side)};
}

TEST(ChooseElbowRoute, SameAsAskingTheRouterForEveryPair) {
  std::mt19937 random(1187);
  std::uniform_real_distribution<float> coordinate(-300.0f, 900.0f);
  std::uniform_real_distribution<float> size(20.0f, 120.0f);
  std::uniform_int_distribution<int> side(0, 3);
  for (int board = 0; board < 40; ++board) {
    SCOPED_TRACE(board);
    core::WorldContext world;
    const core::Entity a = connectable_box(world, coordinate(random), coordinate(random), 100, 80);
    const core::Entity b = connectable_box(world, coordinate(random), coordinate(random), 90, 110);
    // Obstacles are dropped anywhere, also over the two targets, so crowded boards on which hits
    // cannot be avoided are covered too.
    for (int i = 0; i < 25; ++i) (void)connectable_box(world, coordinate(random), coordinate(random), size(random), size(random));
    // Slanted paths of two points give the choice something to cross, so that crossings play a
    // part in the comparison.
    for (int i = 0; i < 3; ++i) {
      const core::Entity other = world.spawn();
      core::PolylineGeometry geometry;
      geometry.points = {{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}};
      (void)world.insert_component(other, geometry);
      (void)world.insert_component(other, core::Transform{});
    }
    const core::Entity connector = world.spawn();
    BindingEndpoint start = bound_to(a, BindingAnchor::AutoCenter, static_cast<BindingSide>(side(random)));
    BindingEndpoint end = bound_to(b, BindingAnchor::AutoCenter, static_cast<BindingSide>(side(random)));
    // On every fifth board, eight of the forty, the start keeps to its side, which also covers the
    // skipping of sides without an anchor.
    if (board % 5 == 0) start.anchor = BindingAnchor::FixedSide;
    const core::Transform ta = *world.get<core::Transform>(a);
    const core::Transform tb = *world.get<core::Transform>(b);
    // The corner takes its x from A and its y from B, so the current path leaves vertically,
    // whatever side was drawn for the start.
    const RoutePath current{ta.position, {ta.position.x, tb.position.y}, tb.position};
    const auto chosen = choose_elbow_route(connector, start, end, world, current, false, ta, tb);
    const auto expected = every_pair_choice(connector, start, end, world, current, ta, tb);
    ASSERT_EQ(chosen.has_value(), expected.has_value());
    if (!chosen) continue;
    EXPECT_EQ(chosen->start_side, expected->start_side);
    EXPECT_EQ(chosen->end_side, expected->end_side);
    // Compared point by point without tolerance: saving router calls must not alter even the last
    // digit of the route.
    EXPECT_EQ(chosen->route, expected->route);
  }
}

TEST(RouteCandidateBeats, StoredSidesArePreferred) {
  // Mind the order: the arguments are side changes, hits, bends, length and then crossings, while
  // the measures are filled in as hits, crossings, bends, length.
  const auto candidate = [](int side_changes, std::uint64_t hits, std::uint64_t bends, float length,
                            std::uint64_t crossings = 0, BindingSide start = BindingSide::Top) {
    RouteCandidate c;
    c.side_changes = side_changes;
    c.measures = {hits, crossings, bends, length};
    // The start side tells whether two candidates use the same sides. The end side is left as it
    // is by default, so it plays no part in these cases.
    c.start_side = start;
    return c;
  };
  const RouteCandidate stored = candidate(0, 0, 2, 400);
  struct Case {
    const char* name;
    RouteCandidate challenger;
    RouteCandidate best;
    bool keep_shape;
    bool takes;
  };
  // The limits are strict: against a length of 400, a candidate on other sides wins at 279 but not
  // at 280, and between equal numbers of changes at 351 but not at 352. The way back to the stored
  // sides is easier: at equal hits and bends 515 is accepted, being 115 longer, while 521 is not.
  // With the shape kept, hits fall from 3 to 1 without effect, and only from 3 to 0 do they
  // justify new sides.
  const Case cases[] = {
      {"one side changed, otherwise equal", candidate(1, 0, 2, 400, 0, BindingSide::Left), stored, false, false},
      {"other sides, fewer bends", candidate(1, 0, 1, 500, 0, BindingSide::Left), stored, false, true},
      {"other sides, 120 shorter is not enough", candidate(1, 0, 2, 280, 0, BindingSide::Left), stored, false, false},
      {"other sides, more than 120 shorter", candidate(1, 0, 2, 279, 0, BindingSide::Left), stored, false, true},
      {"other sides, fewer hits", candidate(2, 0, 4, 900, 0, BindingSide::Left), candidate(0, 1, 2, 400), false,
       true},
      {"other sides, more crossings and not much longer", candidate(1, 0, 1, 300, 1, BindingSide::Left), stored,
       false, false},
      {"keep shape: two fewer hits are not enough", candidate(1, 1, 2, 400, 0, BindingSide::Left),
       candidate(0, 3, 2, 400), true, false},
      {"keep shape: three fewer hits are", candidate(1, 0, 2, 400, 0, BindingSide::Left), candidate(0, 3, 2, 400),
       true, true},
      {"back to stored sides at equal bends and hits", candidate(0, 0, 2, 515), candidate(1, 0, 2, 400), false, true},
      {"back to stored sides, more than 120 longer", candidate(0, 0, 2, 521), candidate(1, 0, 2, 400), false, false},
      {"back to stored sides with more hits", candidate(0, 1, 1, 100), candidate(1, 0, 2, 400), false, false},
      {"equal changes: fewer crossings within 160", candidate(1, 0, 3, 550, 0, BindingSide::Left),
       candidate(1, 0, 2, 400, 1, BindingSide::Right), false, true},
      {"equal changes, other sides: 48 shorter is not enough", candidate(1, 0, 2, 352, 0, BindingSide::Left),
       candidate(1, 0, 2, 400, 0, BindingSide::Right), false, false},
      {"equal changes, other sides: more than 48 shorter", candidate(1, 0, 2, 351, 0, BindingSide::Left),
       candidate(1, 0, 2, 400, 0, BindingSide::Right), false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(route_candidate_beats(c.challenger, c.best, c.keep_shape), c.takes);
  }
}

TEST(RouterPathBeats, HitsThenCrossingsThenBendsThenLength) {
  struct Case {
    const char* name;
    RouteMeasures alternative;
    RouteMeasures base;
    bool takes;
  };
  // An earlier measure outweighs the later ones: no hits win even with five crossings and a length
  // of 2000 against 100. Fewer crossings win only up to 160 longer, so 260 passes and 261 does
  // not. At equal bends the path must be more than 64 shorter, so 35 wins and 36 leaves the base
  // in place.
  const Case cases[] = {
      {"fewer hits", {0, 5, 9, 2000}, {1, 0, 0, 100}, true},
      {"more hits", {2, 0, 0, 10}, {1, 0, 0, 100}, false},
      {"fewer crossings within 160", {0, 0, 4, 260}, {0, 1, 2, 100}, true},
      {"fewer crossings but too long", {0, 0, 4, 261}, {0, 1, 2, 100}, false},
      {"more crossings", {0, 2, 0, 100}, {0, 1, 2, 100}, false},
      {"fewer bends", {0, 0, 1, 300}, {0, 0, 2, 100}, true},
      {"equal bends, 64 shorter is not enough", {0, 0, 2, 36}, {0, 0, 2, 100}, false},
      {"equal bends, more than 64 shorter", {0, 0, 2, 35}, {0, 0, 2, 100}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(router_path_beats(c.alternative, c.base), c.takes);
  }
}

}  // namespace
}  // namespace quillmere::plugins::line
