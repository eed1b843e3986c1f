// The connector from a node's parent to the node: its ends, its shape per map style, its way round other
// nodes, and how it is written onto the connector entity.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "geometry/connector_route.hpp"
#include "mind_map_fixture.hpp"
#include "quillmere/core/spatial/rect_contains.hpp"
#include "quillmere/plugins/mindmap_node/geometry/mind_map_connector_path.hpp"

namespace quillmere::core {
// Points print as (x, y) in failures.
inline void PrintTo(const Vec2& p, std::ostream* out) { *out << "(" << p.x << ", " << p.y << ")"; }
}  // namespace quillmere::core

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// Builds small maps in the fixture's world and unpacks the computed path. Tests that loop over
// cases assign a fresh world before each one, since nodes left from an earlier case would count as
// obstacles for the next.
class ConnectorPath : public testing::MindMapWorld {
 protected:
  // A root at the origin, 60 × 42, with the map settings given.
  Entity map_root(json keys = {}) { return node(std::nullopt, std::nullopt, std::move(keys)); }
  // Root and parent are passed separately because deeper nodes have different ones; the tests here
  // pass the root twice, for a child directly below it.
  Entity child_of(Entity root, Entity parent, json keys) { return node(root, parent, std::move(keys)); }

  // Asks for the path and reports a missing one as a failure, but then returns an empty path, so
  // the calling test runs on to its other checks instead of reading an empty optional.
  MindMapConnectorPath path_of(Entity child, const MindMapTransformResolver* resolver = nullptr) {
    auto path = mind_map_connector_path(world, resolver, child);
    EXPECT_TRUE(path.has_value());
    return path.value_or(MindMapConnectorPath{});
  }

  // Unpacks the curve alternative; if the path is a polyline, the failure is recorded and an empty
  // line returned, so the comparisons that follow fail too but nothing is dereferenced.
  static core::LineGeometry curve(const MindMapConnectorPath& path) {
    const auto* c = std::get_if<MindMapConnectorCurve>(&path);
    EXPECT_NE(c, nullptr) << "a curve";
    return c ? c->line : core::LineGeometry{};
  }
  static core::PolylineGeometry polyline(const MindMapConnectorPath& path) {
    const auto* p = std::get_if<MindMapConnectorPolyline>(&path);
    EXPECT_NE(p, nullptr) << "a polyline";
    return p ? p->polyline : core::PolylineGeometry{};
  }
};

// Obstacles from plain rectangles given as left, top, right, bottom. They name no entity.
std::vector<RouteObstacle> boxes(std::initializer_list<core::Rect> rects) {
  std::vector<RouteObstacle> out;
  for (const core::Rect& r : rects) out.push_back(RouteObstacle{std::nullopt, r});
  return out;
}

// A segment counts as diagonal when its ends differ by more than 0.5 in both x and y, so (0, 0) to
// (50, 0.4) still passes. Writing i + 1 < size keeps an empty span from wrapping below zero.
bool axis_aligned(std::span<const Vec2> points) {
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    if (std::fabs(points[i].x - points[i + 1].x) > 0.5f && std::fabs(points[i].y - points[i + 1].y) > 0.5f) return false;
  }
  return true;
}

TEST_F(ConnectorPath, NoPathWithoutANodeOrAParent) {
  const Entity root = map_root();
  // The root has a node but no parent, the freshly spawned entity on the next line not even a
  // node; both give no path instead of an error.
  EXPECT_FALSE(mind_map_connector_path(world, nullptr, root));
  EXPECT_FALSE(mind_map_connector_path(world, nullptr, world.spawn()));
}

TEST_F(ConnectorPath, AChildAloneIsTheSCurveBetweenTheFacingSidesInItsBranchColour) {
  const Entity root = map_root();
  const Entity child = child_of(root, root, {{"side", "right"}, {"x", 200}, {"y", 60}, {"branchColor", "#22C55E"}});
  const MindMapConnectorPath path = path_of(child);
  // The centres are (0, 0) and (200, 60) and both nodes are 60 wide, so the facing sides lie at x
  // = 30 and 200 - 30 = 170. Both control points take the middle, (30 + 170) / 2 = 100, each at
  // the height of its own end, which makes the curve leave and arrive horizontally.
  const core::LineGeometry line = curve(path);
  EXPECT_EQ(line.start, (Vec2{30, 0}));
  EXPECT_EQ(line.end, (Vec2{170, 60}));
  EXPECT_EQ(line.ctrl1, (Vec2{100, 0}));
  EXPECT_EQ(line.ctrl2, (Vec2{100, 60}));
  EXPECT_EQ(line.thickness, 3.0f);
  EXPECT_EQ(line.pattern, core::LineGeometry::solid);
  EXPECT_EQ(line.arrow, 0u);
  EXPECT_NEAR(line.color.g, 0xC5 / 255.0f, 1e-6);
  EXPECT_EQ(line.color.a, 1.0f);
  // The box round the ends and control points, 30 to 170 by 0 to 60, grown by 8 on every side.
  EXPECT_EQ(connector_path_bounds(path), (core::Rect{22, -8, 178, 68}));
}

TEST_F(ConnectorPath, ACentreWithinOneUnitAlongTheAxisTakesTheSidesDirection) {
  struct Case {
    const char* name;
    json side;
    float sign;
  };
  // Up counts as negative and down as positive even though this map connects horizontally, so only
  // the sign of the side matters, not its axis. A node without a side goes the positive way.
  const Case cases[] = {{"left", "left", -1}, {"up", "up", -1}, {"right", "right", 1}, {"down", "down", 1},
                        {"no side", nullptr, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world = core::WorldContext{};
    const Entity root = map_root({{"x", 1000}, {"y", 1000}});
    // The centres are 0.8 apart in x, too little to tell which node is on the left, so the side
    // decides. With left, the line starts at 1000 - 30 = 970 and ends at 1000.8 + 30 = 1030.8.
    json keys = {{"x", 1000.8}, {"y", 1100}};
    if (!c.side.is_null()) keys["side"] = c.side;
    const core::LineGeometry line = curve(path_of(child_of(root, root, keys)));
    EXPECT_FLOAT_EQ(line.start.x, 1000.0f + c.sign * 30.0f);
    EXPECT_FLOAT_EQ(line.end.x, 1000.8f - c.sign * 30.0f);
  }
}

TEST_F(ConnectorPath, AManualMapDrawsNearlyAlignedEndsStraight) {
  struct Case {
    const char* name;
    float child_y;
    float child_height;
    float start_y;
    float end_y;
  };
  // The parent spans y from -21 to 21. A child at 10 with height 42 spans -11 to 31, which holds
  // the parent's centre 0, so its end moves to 0. With height 10 it spans 5 to 15, which does not,
  // but the parent holds 10, so the parent's end moves there. At 13 the spans still overlap, yet
  // the distance is already too large for any move.
  const Case cases[] = {
      {"the parent's centre in the child's height: the child's end moves", 10, 42, 0, 0},
      {"the child's centre in the parent's height: the parent's end moves", 10, 10, 10, 10},
      {"13 apart: nothing moves", 13, 42, 0, 13},
      {"13 apart, short child: nothing moves", 13, 10, 0, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world = core::WorldContext{};
    // The setting is given to the root alone: the root's value governs the connectors of its map.
    const Entity root = map_root({{"auto", false}});
    const Entity child = child_of(root, root, {{"side", "right"}, {"x", 200}, {"y", c.child_y}, {"height", c.child_height}});
    const core::LineGeometry line = curve(path_of(child));
    EXPECT_FLOAT_EQ(line.start.y, c.start_y);
    EXPECT_FLOAT_EQ(line.end.y, c.end_y);
  }
  // An automatic map keeps its centres.
  world = core::WorldContext{};
  // The same offset of 10 as in the first case, now in an automatic map, where the end stays at
  // the child's centre.
  const Entity root = map_root({{"x", 5000}});
  const core::LineGeometry line = curve(path_of(child_of(root, root, {{"side", "right"}, {"x", 5200}, {"y", 10}})));
  EXPECT_FLOAT_EQ(line.end.y, 10.0f);
}

TEST_F(ConnectorPath, AManualMapConnectsAlongTheAxisOfTheClearlyLargerDistance) {
  struct Case {
    const char* name;
    float dy;
    bool vertical;
  };
  // A vertical map: neither distance a quarter larger keeps its direction.
  for (const Case& c : {Case{"100 by 90: the map's", 90, true}, Case{"100 by 70: horizontal", 70, false},
                        Case{"100 by 130: vertical", 130, true}}) {
    SCOPED_TRACE(c.name);
    world = core::WorldContext{};
    const Entity root = map_root({{"auto", false}, {"direction", "vertical"}});
    // The axis changes when one distance exceeds the other by more than a quarter: 100 against 90
    // does not (90 × 1.25 = 112.5), 100 against 70 does (87.5) and so does 130 against 100 (125).
    const Entity child = child_of(root, root, {{"side", "down"}, {"x", 100}, {"y", c.dy}});
    const core::LineGeometry line = curve(path_of(child));
    if (c.vertical) {
      EXPECT_EQ(line.start, (Vec2{0, 21}));
      EXPECT_EQ(line.end, (Vec2{100, c.dy - 21}));
      // A control point with the x of the start means that the curve leaves downwards; in the
      // other branch it shares the y and leaves sideways.
      EXPECT_EQ(line.ctrl1->x, 0.0f);
    } else {
      EXPECT_EQ(line.start, (Vec2{30, 0}));
      EXPECT_EQ(line.end, (Vec2{70, c.dy}));
      EXPECT_EQ(line.ctrl1->y, 0.0f);
    }
  }
}

TEST_F(ConnectorPath, AnElbowRunsThroughTheMiddleAndSharedYGivesTwoPoints) {
  const Entity root = map_root({{"connectorStyle", "elbow"}});
  const Entity bent = child_of(root, root, {{"side", "left"}, {"x", -200}, {"y", 80}});
  const core::PolylineGeometry elbow = polyline(path_of(bent));
  // The bend lies halfway between the facing sides, at (-30 - 170) / 2 = -100.
  EXPECT_EQ(elbow.points, (std::vector<Vec2>{{-30, 0}, {-100, 0}, {-100, 80}, {-170, 80}}));
  EXPECT_TRUE(elbow.orthogonal);
  EXPECT_EQ(elbow.joint, core::LineJoint::Sharp);
  EXPECT_FALSE(elbow.handles);
  EXPECT_TRUE(elbow.round_caps);
  EXPECT_FALSE(elbow.closed);
  EXPECT_FALSE(elbow.fill_color);
  EXPECT_EQ(elbow.thickness, 3.0f);

  // A height difference of 0.4 counts as the same y: the bend is left out, but the end keeps its
  // 0.4 and is not pulled onto the parent's line.
  world.get_mut<core::Transform>(bent)->position = {-200, 0.4f};
  EXPECT_EQ(polyline(path_of(bent)).points, (std::vector<Vec2>{{-30, 0}, {-170, 0.4f}}));
}

TEST_F(ConnectorPath, ScaleAndTheResolverPlaceTheEnds) {
  const Entity root = map_root();
  const Entity child = child_of(root, root, {{"side", "right"}, {"x", 200}});
  world.get_mut<core::Transform>(child)->scale = {-2, 1};
  // Half the scaled width is 60 × 2 / 2 = 60, so the end lies at 200 - 60 = 140. If the sign were
  // kept, the end would land on the far side of the child.
  EXPECT_EQ(curve(path_of(child)).end, (Vec2{140, 0})) << "the scaled width, whatever its sign";

  // The resolver answers for the child alone; for an entity without an answer the stored Transform
  // is used. Its scale of 1 also replaces the stored -2, hence the end at 400 - 30 = 370.
  const MindMapTransformResolver dragged = [&](Entity entity) -> std::optional<core::Transform> {
    if (entity != child) return std::nullopt;
    return core::Transform{.position = {400, 50}, .scale = {1, 1}};
  };
  const core::LineGeometry line = curve(path_of(child, &dragged));
  EXPECT_EQ(line.start, (Vec2{30, 0})) << "the parent stays at its Transform";
  EXPECT_EQ(line.end, (Vec2{370, 50}));
}

// ---- Round other nodes ----

// A root at the origin, its child 300 to the right and, in a map of its own, a tall node between them.
class RoutedConnector : public ConnectorPath {
 protected:
  // Returns the child whose connector is blocked. The tall node belongs to a different map and is
  // still an obstacle, since routing looks beyond the connector's own map.
  Entity setup(const char* style) {
    const Entity root = map_root({{"connectorStyle", style}});
    const Entity child = child_of(root, root, {{"side", "right"}, {"x", 300}});
    (void)map_root({{"x", 150}, {"width", 60}, {"height", 200}});
    return child;
  }
  // The tall node's own box: 150 ± 30 across and ± 100 down. The routes are checked against this
  // box.
  const std::vector<RouteObstacle> wall = boxes({{120, -100, 180, 100}});
};

TEST_F(RoutedConnector, ACurveThroughANodeBecomesARoundedRouteThatKeepsClear) {
  const Entity child = setup("curved");
  // Proves the premise first: the plain curve from 30 to 270, with both control points at 150,
  // does run through the wall. Otherwise the route below would show nothing.
  ASSERT_TRUE(cubic_hits_obstacles({30, 0}, {150, 0}, {150, 0}, {270, 0}, wall));
  const core::PolylineGeometry routed = polyline(path_of(child));
  EXPECT_EQ(routed.joint, core::LineJoint::Rounded);
  EXPECT_FALSE(routed.orthogonal);
  ASSERT_TRUE(routed.handles);
  // Handles and points are read by the same index, so the two lists must be equally long.
  ASSERT_EQ(routed.handles->size(), routed.points.size());
  // The rounded outline and the straight lines between its points are tested separately, because
  // the handles make the drawn curve leave those lines.
  EXPECT_FALSE(rounded_path_hits_obstacles(routed.points, *routed.handles, wall));
  EXPECT_FALSE(polyline_hits_obstacles(routed.points, wall));
  EXPECT_EQ(routed.points.front(), (Vec2{30, 0}));
  EXPECT_EQ(routed.points.back(), (Vec2{270, 0}));
}

TEST_F(RoutedConnector, AnElbowThroughANodeBecomesAnAxisAlignedRouteThatKeepsClear) {
  const Entity child = setup("elbow");
  const core::PolylineGeometry routed = polyline(path_of(child));
  EXPECT_TRUE(routed.orthogonal);
  EXPECT_EQ(routed.joint, core::LineJoint::Sharp);
  // Both ends lie at y = 0, where an unblocked elbow has just two points, so more than two means
  // that a detour was taken.
  EXPECT_GT(routed.points.size(), 2u);
  EXPECT_TRUE(axis_aligned(routed.points));
  EXPECT_FALSE(polyline_hits_obstacles(routed.points, wall));
  EXPECT_EQ(routed.points.front(), (Vec2{30, 0}));
  EXPECT_EQ(routed.points.back(), (Vec2{270, 0}));
}

TEST_F(RoutedConnector, HiddenNodesAreNoObstacles) {
  const Entity child = setup("curved");
  std::vector<Entity> walls;
  // Setup returns only the child, so the wall is found by its height of 200. It is marked hidden
  // after the loop, so no component is inserted while the query is being walked.
  for (auto [entity, node] : world.query<const MindMapNode>()) {
    if (node.height == 200.0f) walls.push_back(entity);
  }
  ASSERT_EQ(walls.size(), 1u);
  ASSERT_TRUE(world.insert_component(walls[0], MindMapHidden{}));
  // With the wall hidden the plain curve comes back, not a route that happens to be short.
  EXPECT_TRUE(std::holds_alternative<MindMapConnectorCurve>(path_of(child)));
}

TEST_F(ConnectorPath, ABlockedEndTakesTheCheapestOtherSideOfTheChild) {
  for (const char* style : {"curved", "elbow"}) {
    SCOPED_TRACE(style);
    world = core::WorldContext{};
    const Entity root = map_root({{"connectorStyle", style}});
    const Entity child = child_of(root, root, {{"side", "right"}, {"x", 300}});
    // Right before the child's left side: its way in from the parent is walled off.
    (void)map_root({{"x", 245}, {"width", 30}, {"height", 120}});
    const auto obstacles = boxes({{230, -60, 260, 60}});
    // The child's left side is at 270 and its way in starts 24 further left, at 246, inside the
    // box from 230 to 260. This is the condition under which another side of the child is chosen.
    ASSERT_TRUE(anchor_blocked({270, 0}, 3, obstacles));

    const ConnectorChildBox box{{300, 0}, 60, 42};
    std::optional<ConnectorSideRoute> best;
    // Works out the expected answer from the routing step itself. Side 3, the blocked left one, is
    // left out. The layout is the same above and below y = 0, so top and bottom may cost the same;
    // the strict comparison then keeps the side tried first, which makes the order 1, 0, 2 part of
    // the expectation.
    for (const RouteSide side : {RouteSide{1}, RouteSide{0}, RouteSide{2}}) {
      auto found = route_to_child_side({30, 0}, 1, box, side, obstacles);
      if (found && (!best || found->cost < best->cost)) best = std::move(found);
    }
    ASSERT_TRUE(best) << "some side can be reached";
    const core::PolylineGeometry routed = polyline(path_of(child));
    // Comparing the last point is enough to tell which side was taken, as each side has its own
    // middle.
    EXPECT_EQ(routed.points.back(), best->end);
    EXPECT_FALSE(polyline_hits_obstacles(routed.points, obstacles));
    if (std::string(style) == "elbow") {
      EXPECT_TRUE(axis_aligned(routed.points));
    }
  }
}

TEST(ConnectorSides, ASideWhoseWayOutIsBlockedGivesNoRoute) {
  const ConnectorChildBox box{{300, 0}, 60, 42};
  // Pins the numbering of the sides, on which the routing calls rely: 0 is the side towards larger
  // y, 1 right, 2 towards smaller y and 3 left.
  EXPECT_EQ(child_side_middle(box, 0), (Vec2{300, 21}));
  EXPECT_EQ(child_side_middle(box, 1), (Vec2{330, 0}));
  EXPECT_EQ(child_side_middle(box, 2), (Vec2{300, -21}));
  EXPECT_EQ(child_side_middle(box, 3), (Vec2{270, 0}));
  // 24 beyond the right side lies in this box.
  const auto obstacles = boxes({{350, -5, 360, 5}});
  // The way out of the right side leads from 330 to 354, inside the box from 350 to 360, so this
  // side gives no route at all rather than an expensive one. Out of side 0 the same point is free,
  // because its way leads along y.
  EXPECT_FALSE(route_to_child_side({30, 0}, 1, box, 1, obstacles));
  EXPECT_TRUE(anchor_blocked({330, 0}, 1, obstacles));
  EXPECT_FALSE(anchor_blocked({330, 0}, 0, obstacles));
  EXPECT_TRUE(anchor_blocked({355, 0}, 0, obstacles)) << "the point itself";
  // 326 + 24 = 350 falls exactly on the box's left edge, and on its upper one as well, and is
  // still blocked.
  EXPECT_TRUE(anchor_blocked({326, 0}, 1, boxes({{350, 0, 360, 5}}))) << "borders count";
}

// ---- The steps ----

TEST(ConnectorSteps, RouteCostIsLengthPlusOneAndAHalfTimesTheLargestDeviation) {
  // The detour is 40 + 100 + 40 = 180 long and strays 40 from the straight line between the ends,
  // so it costs 180 + 60 = 240. The penalty favours routes that stay near the direct line over
  // equally long ones that swing wide.
  const std::vector<Vec2> detour = {{0, 0}, {0, 40}, {100, 40}, {100, 0}};
  EXPECT_FLOAT_EQ(route_cost(detour, {0, 0}, {100, 0}), 180.0f + 1.5f * 40.0f);
  EXPECT_FLOAT_EQ(route_cost(std::vector<Vec2>{{0, 0}, {3, 4}}, {0, 0}, {3, 4}), 5.0f);
  // Ends closer than 1: the cross product is divided by 1.
  EXPECT_FLOAT_EQ(route_cost(std::vector<Vec2>{{0, 0}, {0, 10}, {0.5f, 0}}, {0, 0}, {0.5f, 0}),
                  10.0f + std::sqrt(0.25f + 100.0f) + 1.5f * 5.0f);
}

TEST(ConnectorSteps, RoundingReplacesEachCornerByTwoTangentPoints) {
  const std::vector<Vec2> corner = {{0, 0}, {100, 0}, {100, 100}};
  const RoundedPolyline rounded = round_polyline_corners(corner, 20);
  // The corner at (100, 0) is cut 20 before and 20 after it, giving (80, 0) and (100, 20).
  ASSERT_EQ(rounded.points, (std::vector<Vec2>{{0, 0}, {80, 0}, {100, 20}, {100, 100}}));
  ASSERT_EQ(rounded.handles.size(), 4u);
  EXPECT_FALSE(rounded.handles[0].in || rounded.handles[0].out);
  EXPECT_FALSE(rounded.handles[1].in);
  // Handles are offsets from their own point, not positions. Their length of 0.5522848 times the
  // radius is the usual factor for drawing a quarter circle as a cubic. Only the two sides facing
  // the corner have handles, so the legs up to it stay straight.
  EXPECT_NEAR(rounded.handles[1].out->x, 20 * 0.5522848f, 1e-5);
  EXPECT_EQ(rounded.handles[1].out->y, 0.0f);
  EXPECT_FALSE(rounded.handles[2].out);
  EXPECT_EQ(rounded.handles[2].in->x, 0.0f);
  EXPECT_NEAR(rounded.handles[2].in->y, -20 * 0.5522848f, 1e-5);
  // The radius is held to 0.4 of the shorter leg.
  EXPECT_EQ(round_polyline_corners(std::vector<Vec2>{{0, 0}, {10, 0}, {10, 100}}, 20).points[1], (Vec2{6, 0}));
  // And to 1 at least.
  EXPECT_EQ(round_polyline_corners(std::vector<Vec2>{{0, 0}, {2, 0}, {2, 100}}, 20).points[1], (Vec2{1, 0}));
}

TEST(ConnectorSteps, CornersOnShortOrNearlyStraightLegsAreDropped) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::size_t kept;
  };
  // Three points with their corner dropped leave the two ends, while a rounded corner leaves four
  // points. In the dropped cases there is no sensible arc: a leg is shorter than 1, or the path
  // hardly turns, or it turns right back on itself.
  const Case cases[] = {
      {"a leg under 1", {{0, 0}, {0.5f, 0}, {0.5f, 100}}, 2},
      {"nearly straight", {{0, 0}, {100, 0}, {200, 10}}, 2},
      {"doubling back", {{0, 0}, {100, 0}, {0, 0.5f}}, 2},
      {"a right angle", {{0, 0}, {100, 0}, {100, 100}}, 4},
      {"two points", {{0, 0}, {100, 0}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RoundedPolyline rounded = round_polyline_corners(c.points, 16);
    EXPECT_EQ(rounded.points.size(), c.kept);
    // The handle list shrinks together with the points.
    EXPECT_EQ(rounded.handles.size(), c.kept);
    EXPECT_EQ(rounded.points.front(), c.points.front());
    EXPECT_EQ(rounded.points.back(), c.points.back());
  }
}

TEST(ConnectorSteps, SimplifyingDropsRepeatsAndMiddlesOfStraightRuns) {
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    std::vector<Vec2> kept;
  };
  // The tolerance is 0.5 on an axis: (5, 0.2) and (0.4, 9) still count as lying on their straight
  // runs. The first and last points of a run stay, and an empty list comes back empty.
  const Case cases[] = {
      {"a repeat within 0.5", {{0, 0}, {0.3f, 0.3f}, {10, 0}}, {{0, 0}, {10, 0}}},
      {"a horizontal run", {{0, 0}, {5, 0.2f}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
      {"a vertical run", {{0, 0}, {0, 5}, {0.4f, 9}, {0, 20}}, {{0, 0}, {0, 20}}},
      {"a real corner", {{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}, {10, 10}}},
      {"empty", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(simplify_polyline(c.points), c.kept);
  }
}

TEST(ConnectorSteps, SegmentsAreSampledEveryFourUnitsAndCubicsAtFortyNinePoints) {
  // A box of 2 between the samples at 4 and 8 of a segment from 0 to 12 is missed; one holding 8 is not.
  EXPECT_FALSE(polyline_hits_obstacles(std::vector<Vec2>{{0, 0}, {12, 0}}, boxes({{5, -1, 7, 1}})));
  // 12 / 4 = 3 steps give samples at 0, 4, 8 and 12. The box ends exactly at 8, so it is hit by
  // its border.
  EXPECT_TRUE(polyline_hits_obstacles(std::vector<Vec2>{{0, 0}, {12, 0}}, boxes({{7, -1, 8, 1}})));
  EXPECT_TRUE(polyline_hits_obstacles(std::vector<Vec2>{{0, 0}, {12, 0}}, boxes({{12, 0, 13, 1}}))) << "borders";
  EXPECT_FALSE(polyline_hits_obstacles(std::vector<Vec2>{{0, 0}, {12, 0}}, {}));
  // A straight cubic from 0 to 480 samples every 10.
  EXPECT_FALSE(cubic_hits_obstacles({0, 0}, {160, 0}, {320, 0}, {480, 0}, boxes({{11, -1, 19, 1}})));
  // 48 steps over 480 units are 10 apart, so a box from 11 to 19 slips between the samples and one
  // reaching 20 is touched.
  EXPECT_TRUE(cubic_hits_obstacles({0, 0}, {160, 0}, {320, 0}, {480, 0}, boxes({{11, -1, 20, 1}})));
}

// The curve test looks only at boxes that meet the control points' box; its answers must be the plain test's.
TEST(ConnectorSteps, TheCubicTestAgreesWithTestingEverySampleAgainstEveryBox) {
  // A fixed seed repeats the same rounds on each run with the same standard library, so the round
  // number in a failure can be looked up again.
  std::mt19937 random(7);
  std::uniform_real_distribution<float> coordinate(-200, 200);
  std::uniform_real_distribution<float> extent(1, 60);
  int hits = 0;
  for (int round = 0; round < 400; ++round) {
    const Vec2 p[4] = {{coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)},
                       {coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)}};
    std::vector<RouteObstacle> obstacles;
    for (int i = 0; i < 6; ++i) {
      const float x = coordinate(random), y = coordinate(random);
      obstacles.push_back(RouteObstacle{std::nullopt, {x, y, x + extent(random), y + extent(random)}});
    }
    bool plain = false;
    // The reference: the same 49 samples, each held against the boxes without any filter
    // beforehand. It stops at the first hit, since only yes or no is compared.
    for (int i = 0; i <= 48 && !plain; ++i) {
      const float t = static_cast<float>(i) / 48.0f, u = 1.0f - t;
      const float b0 = u * u * u, b1 = 3 * u * u * t, b2 = 3 * u * t * t, b3 = t * t * t;
      const Vec2 s{b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x,
                   b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y};
      for (const RouteObstacle& o : obstacles) plain = plain || core::rect_contains_point(o.box, s.x, s.y);
    }
    hits += plain;
    EXPECT_EQ(cubic_hits_obstacles(p[0], p[1], p[2], p[3], obstacles), plain) << "round " << round;
  }
  // If nearly all rounds missed, a test that always answered no would agree as well; the count
  // rules that out.
  EXPECT_GT(hits, 20) << "the cases include hits";
}

// The segment test clips each segment to each box and tests only the samples near it; its answers must be
// those of testing every sample every 4 units.
TEST(ConnectorSteps, TheSegmentTestAgreesWithTestingEverySample) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> coordinate(-300, 300);
  std::uniform_real_distribution<float> extent(0.5f, 40);
  int hits = 0;
  for (int round = 0; round < 600; ++round) {
    // Every third segment is axis-aligned, as elbows are.
    Vec2 a{coordinate(random), coordinate(random)};
    Vec2 b{coordinate(random), coordinate(random)};
    // Out of three rounds one segment is horizontal, one vertical and one runs in any direction,
    // so the clipping also meets segments whose extent on one axis is zero.
    if (round % 3 == 0) b.y = a.y;
    if (round % 3 == 1) b.x = a.x;
    std::vector<RouteObstacle> obstacles;
    for (int i = 0; i < 8; ++i) {
      const float x = coordinate(random), y = coordinate(random);
      obstacles.push_back(RouteObstacle{std::nullopt, {x, y, x + extent(random), y + extent(random)}});
    }
    // A box whose edge lies on the segment's line, where only the borders can meet it.
    if (round % 3 == 0) obstacles.push_back(RouteObstacle{std::nullopt, {a.x, a.y, a.x + 10, a.y + 5}});
    const Vec2 d = b - a;
    const float length = std::sqrt(d.x * d.x + d.y * d.y);
    // A quarter of the length, rounded up: a segment of 10 gets 3 steps of about 3.33, so samples
    // are at most 4 apart. The minimum of 1 keeps the division below from dividing by zero when
    // both ends coincide.
    const auto n = static_cast<std::size_t>(std::fmax(std::ceil(length * 0.25f), 1.0f));
    bool plain = false;
    // Runs up to and including n, so both ends of the segment are samples.
    for (std::size_t k = 0; k <= n && !plain; ++k) {
      const Vec2 p = a + d * (static_cast<float>(k) / static_cast<float>(n));
      for (const RouteObstacle& o : obstacles) plain = plain || core::rect_contains_point(o.box, p.x, p.y);
    }
    hits += plain;
    EXPECT_EQ(polyline_hits_obstacles(std::vector<Vec2>{a, b}, obstacles), plain) << "round " << round;
  }
  EXPECT_GT(hits, 50) << "the cases include hits";
}

// A node placed absurdly far away makes segments millions of units long: each box costs a few samples, not
// one per 4 units, and coordinates that are not numbers meet nothing.
TEST(ConnectorSteps, FarAwayAndBrokenCoordinatesAreTestedQuickly) {
  std::vector<RouteObstacle> row;
  // 300 boxes, each 60 wide with a gap of 40, covering y from 5 to 47: a line at y = 0 passes
  // beneath all of them in number and one at y = 20 crosses them.
  for (int i = 0; i < 300; ++i) row.push_back(RouteObstacle{std::nullopt, {i * 100.0f, 5, i * 100.0f + 60, 47}});
  // At one sample per 4 units this would be 2.5e29 samples, and the square of 1e30 no longer fits
  // a float but becomes infinite.
  EXPECT_FALSE(polyline_hits_obstacles(std::vector<Vec2>{{0, 0}, {1e30f, 0}}, row));
  EXPECT_TRUE(polyline_hits_obstacles(std::vector<Vec2>{{0, 20}, {1e12f, 20}}, row));
  // The start (0, 20) lies in the first box, and the answer is still no: one coordinate that is
  // not a number rules out the whole segment, not just its far end.
  EXPECT_FALSE(polyline_hits_obstacles(std::vector<Vec2>{{0, 20}, {NAN, 20}}, row));
  EXPECT_FALSE(polyline_hits_obstacles(std::vector<Vec2>{{-INFINITY, 20}, {INFINITY, 20}}, row));
}

TEST(ConnectorSteps, ADiagonalStepOfARouteGetsTheCornerThatKeepsClear) {
  // The step from (40, 0) to (100, 60) is the diagonal one. The leg before it is horizontal, so
  // the corner put in is (100, 0), and the other candidate is (40, 60).
  const std::vector<Vec2> diagonal = {{0, 0}, {40, 0}, {100, 60}, {140, 60}};
  // Nothing in the way: the corner goes on along the leg before it.
  EXPECT_EQ(square_diagonal_steps(diagonal, 1, {}),
            (std::vector<Vec2>{{0, 0}, {40, 0}, {100, 0}, {100, 60}, {140, 60}}));
  // A node where that corner would be: the other one.
  const auto blocked = boxes({{90, -10, 110, 10}});
  // The box covers (100, 0), so the corner at (40, 60) is taken, although the path then turns one
  // step earlier.
  const std::vector<Vec2> squared = square_diagonal_steps(diagonal, 1, blocked);
  EXPECT_EQ(squared, (std::vector<Vec2>{{0, 0}, {40, 0}, {40, 60}, {100, 60}, {140, 60}}));
  EXPECT_TRUE(axis_aligned(squared));
  EXPECT_FALSE(polyline_hits_obstacles(squared, blocked));
  // A first step out of a vertical side goes on vertically.
  EXPECT_EQ(square_diagonal_steps(std::vector<Vec2>{{0, 0}, {50, 50}}, 0, {}),
            (std::vector<Vec2>{{0, 0}, {0, 50}, {50, 50}}));
  // A first step has no leg before it, so the side number in the second argument sets its
  // direction, 0 meaning vertical. Here the y difference of 0.4 is too small for a corner, and the
  // points come back unchanged.
  EXPECT_EQ(square_diagonal_steps(std::vector<Vec2>{{0, 0}, {50, 0.4f}}, 0, {}),
            (std::vector<Vec2>{{0, 0}, {50, 0.4f}})) << "within 0.5 is no diagonal";
}

TEST(ConnectorSteps, PolylineBoundsTakeTheHandlesEnds) {
  std::vector<core::PolylineHandle> handles(2);
  // The handle is an offset from (0, 0), so it reaches to y = -30. The box 0, -30, 100, 50 is then
  // grown by 8 on every side.
  handles[0].out = Vec2{0, -30};
  const MindMapConnectorPolyline path =
      connector_polyline_path({{0, 0}, {100, 50}}, handles, utils::Color{1, 0, 0, 0.5f}, true, false);
  EXPECT_EQ(path.bounds, (core::Rect{-8, -38, 108, 58}));
  // The colour came in with an alpha of 0.5; connectors are drawn opaque whatever the branch
  // colour's alpha.
  EXPECT_EQ(path.polyline.color.a, 1.0f);
  EXPECT_EQ(path.polyline.joint, core::LineJoint::Rounded);
}

// ---- Onto the connector entity ----

TEST_F(ConnectorPath, ApplyingTheSamePathTwiceRecordsNoChangeTheSecondTime) {
  const Entity root = map_root();
  const Entity child = child_of(root, root, {{"side", "right"}, {"x", 200}, {"y", 60}});
  const Entity connector = world.spawn();
  const MindMapConnectorPath path = path_of(child);
  apply_connector_path(world, connector, path);
  ASSERT_TRUE(world.get<core::LineGeometry>(connector));
  // The first application did record a change. Clearing it and noting the counter make the second
  // one measurable, both in the change list and in the counter.
  world.changes.clear();
  const std::uint64_t counter = world.change_counter;
  apply_connector_path(world, connector, path);
  EXPECT_EQ(world.change_counter, counter);
  EXPECT_TRUE(world.changes.changed_entities_of<core::LineGeometry>().empty());

  // An end moved by less than 0.01 is no change either; one moved by 0.1 is.
  MindMapConnectorPath nudged = path;
  // The end is compared with what the entity holds. As this nudge is not written, the stored end
  // stays where it was, and the next nudge is 0.005 + 0.1 = 0.105 away from it.
  std::get<MindMapConnectorCurve>(nudged).line.end.x += 0.005f;
  apply_connector_path(world, connector, nudged);
  EXPECT_EQ(world.change_counter, counter);
  std::get<MindMapConnectorCurve>(nudged).line.end.x += 0.1f;
  apply_connector_path(world, connector, nudged);
  EXPECT_TRUE(world.changes.changed_entities_of<core::LineGeometry>().contains(connector));
}

TEST_F(ConnectorPath, SwitchingTheMapToElbowsReplacesTheCurveByAPolylineAndBack) {
  const Entity root = map_root();
  const Entity child = child_of(root, root, {{"side", "right"}, {"x", 200}, {"y", 60}});
  const Entity connector = world.spawn();
  apply_connector_path(world, connector, path_of(child));

  // The style is changed on the root alone, after the child was made: it is read from the root
  // whenever a path is worked out.
  world.get_mut<MindMapNode>(root)->connector_style = MindMapConnectorStyle::Elbow;
  const MindMapConnectorPath elbow = path_of(child);
  apply_connector_path(world, connector, elbow);
  // The connector carries one kind of geometry at a time, so applying a path of the other kind
  // must also remove the old component; otherwise both would remain on the entity.
  EXPECT_FALSE(world.get<core::LineGeometry>(connector));
  ASSERT_TRUE(world.get<core::PolylineGeometry>(connector));
  EXPECT_EQ(*world.get<core::PolylineGeometry>(connector), std::get<MindMapConnectorPolyline>(elbow).polyline);
  world.changes.clear();
  const std::uint64_t counter = world.change_counter;
  apply_connector_path(world, connector, elbow);
  EXPECT_EQ(world.change_counter, counter) << "an equal polyline is left alone";

  // The way back needs its own check, as here the polyline is the component that has to go.
  world.get_mut<MindMapNode>(root)->connector_style = MindMapConnectorStyle::Curved;
  apply_connector_path(world, connector, path_of(child));
  EXPECT_TRUE(world.get<core::LineGeometry>(connector));
  EXPECT_FALSE(world.get<core::PolylineGeometry>(connector));
}

}  // namespace
}  // namespace quillmere::plugins::mindmap_node
