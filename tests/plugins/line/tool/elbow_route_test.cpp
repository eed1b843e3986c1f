/*
 * Checks how right-angled connector paths are built, squared up, thinned out and led around
 * obstacles. The free functions get plain points or a hand-filled LineDrag, and a world only where
 * an anchor or an obstacle has to be looked up. For a preview, the path from elbow_default_path is
 * handed to elbow_preview_path, which returns it as it is or replaces it by a routed one. The drag
 * carries the state between previews: the collected obstacles and the count of router runs. In the
 * expected points y grows upward, so the top side faces larger y.
 */
#include "quillmere/plugins/line/tool/elbow_route.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "plugins/line/tool/tool_world.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;
using test::connectable_box;

// Fills in target, anchor and side only; t and local_y keep their defaults until a test sets them.
// The default target is a made-up handle for calls that take no world to look it up in.
BindingEndpoint bound(BindingSide side, core::Entity target = core::Entity::from_parts(1, 1),
                      BindingAnchor anchor = BindingAnchor::AutoCenter) {
  BindingEndpoint end;
  end.target = target;
  end.anchor = anchor;
  end.side = side;
  return end;
}

// A segment fails only if both x and y change by more than 0.001, which leaves room for float
// rounding. Writing the bound as i + 1 < size() keeps an empty path from wrapping the unsigned
// size, so paths of zero or one point pass.
bool axis_aligned(const Path& path) {
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    if (std::abs(path[i].x - path[i + 1].x) > 1e-3f && std::abs(path[i].y - path[i + 1].y) > 1e-3f) return false;
  }
  return true;
}

TEST(ElbowDefaultPath, Table) {
  struct Case {
    const char* name;
    ToolLineType type;
    Vec2 start, end;
    std::optional<BindingSide> start_side, end_side;
    Path expected;
  };
  // Unbound, ElbowHorizontal ends on a horizontal leg and ElbowVertical on a vertical one. A bound
  // start leaves along its side instead. If the end lies behind that side, the path first runs 60
  // units outward: the top start climbs to y 60, crosses at x 50, half way to 100, and only then
  // drops to y -100.
  const Case cases[] = {
      {"free horizontal", ToolLineType::ElbowHorizontal, {0, 0}, {100, 50}, {}, {}, {{0, 0}, {0, 50}, {100, 50}}},
      {"free vertical", ToolLineType::ElbowVertical, {0, 0}, {100, 50}, {}, {}, {{0, 0}, {100, 0}, {100, 50}}},
      {"right to left", ToolLineType::ElbowHorizontal, {0, 0}, {200, 100}, BindingSide::Right, BindingSide::Left,
       {{0, 0}, {100, 0}, {100, 100}, {200, 100}}},
      {"top to bottom", ToolLineType::ElbowVertical, {0, 0}, {100, 200}, BindingSide::Top, BindingSide::Bottom,
       {{0, 0}, {0, 100}, {100, 100}, {100, 200}}},
      {"top start behind", ToolLineType::ElbowHorizontal, {0, 0}, {100, -100}, BindingSide::Top, {},
       {{0, 0}, {0, 60}, {50, 60}, {50, -100}, {100, -100}}},
      {"right start ahead", ToolLineType::ElbowHorizontal, {0, 0}, {200, 80}, BindingSide::Right, {},
       {{0, 0}, {200, 0}, {200, 80}}},
      {"left start behind, left end", ToolLineType::ElbowHorizontal, {0, 0}, {200, 80}, BindingSide::Left,
       BindingSide::Left, {{0, 0}, {-60, 0}, {-60, 80}, {200, 80}}},
      {"within one unit", ToolLineType::ElbowHorizontal, {0, 0}, {0.5f, 0.5f}, {}, {}, {{0, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineDrag drag;
    drag.line_type = c.type;
    drag.start_point = c.start;
    drag.end_point = c.end;
    if (c.start_side) drag.start_binding = bound(*c.start_side);
    if (c.end_side) drag.end_binding = bound(*c.end_side);
    EXPECT_EQ(elbow_default_path(drag), c.expected);
  }
}

TEST(FacingSidesRoute, OnlyFacingPairsWithBothStubs) {
  // Two right sides do not face each other, and in the next check a missing start stub rules out
  // even a right-left pair.
  EXPECT_FALSE(facing_sides_route({0, 0}, Vec2{60, 0}, BindingSide::Right, {200, 0}, Vec2{260, 0}, BindingSide::Right));
  EXPECT_FALSE(facing_sides_route({0, 0}, std::nullopt, BindingSide::Right, {200, 0}, Vec2{140, 0}, BindingSide::Left));
  // Stubs held to 0.45 of the distance: 60 is cut to 45 on a 100-wide gap, the middle at 50.
  const auto short_gap = facing_sides_route({0, 0}, Vec2{60, 0}, BindingSide::Right, {100, 40}, Vec2{40, 40},
                                            BindingSide::Left);
  ASSERT_TRUE(short_gap);
  // The shortened stubs end at x 45 and 55, so the crossing leg fits between them at 50. At full
  // length they would end at 60 and 40, past each other.
  EXPECT_EQ(*short_gap, (Path{{0, 0}, {50, 0}, {50, 40}, {100, 40}}));
}

TEST(MakeRouteOrthogonal, CornersFollowTheEndSides) {
  Path right{{0, 0}, {100, 50}};
  // A right start must leave horizontally, which puts the corner at the end's x and the start's y.
  // The top start below leaves vertically and gets the opposite corner.
  make_route_orthogonal(right, BindingSide::Right, std::nullopt);
  EXPECT_EQ(right, (Path{{0, 0}, {100, 0}, {100, 50}}));
  Path top{{0, 0}, {100, 50}};
  make_route_orthogonal(top, BindingSide::Top, BindingSide::Right);
  EXPECT_EQ(top, (Path{{0, 0}, {0, 50}, {100, 50}}));
  Path three{{0, 0}, {10, 0}, {100, 50}};
  // Only the last segment is slanted here, and the left end wants a horizontal arrival, so the
  // corner takes x 10 from the point before it and y 50 from the end.
  make_route_orthogonal(three, BindingSide::Right, BindingSide::Left);
  EXPECT_EQ(three, (Path{{0, 0}, {10, 0}, {10, 50}, {100, 50}}));
  Path middle{{0, 0}, {10, 0}, {20, 100}, {20, 110}};
  // With no sides given, a slanted segment in the middle still gets its corner, and the four given
  // points all stay.
  make_route_orthogonal(middle, std::nullopt, std::nullopt);
  EXPECT_EQ(middle, (Path{{0, 0}, {10, 0}, {10, 100}, {20, 100}, {20, 110}}));
}

TEST(RemoveAlignedPoints, RunsKeepTheirEnds) {
  Path path{{0, 0}, {10, 0}, {20, 0.5f}, {30, 0}, {30, 50}, {30, 80}, {60, 80}};
  // The point at y 0.5 still counts as lying on the run along y 0, so both inner points go and the
  // run keeps (0, 0) and (30, 0). On the upright run (30, 50) goes in the same way.
  remove_aligned_points(path);
  EXPECT_EQ(path, (Path{{0, 0}, {30, 0}, {30, 80}, {60, 80}}));
}

TEST(ObstacleCrossing, BordersAndFarEndsDoNotCount) {
  const std::vector<core::Rect> box{{0, 0, 100, 100}};
  // Running 0.4 inside the lower border is no crossing, and neither is ending 0.5 inside the left
  // one; a path that ends 10 deep is.
  EXPECT_FALSE(route_crosses_obstacles(Path{{-50, 0.4f}, {150, 0.4f}}, box));
  EXPECT_FALSE(route_crosses_obstacles(Path{{-50, 50}, {0.5f, 50}}, box));
  EXPECT_TRUE(route_crosses_obstacles(Path{{-50, 50}, {10, 50}}, box));
  const std::vector<core::Rect> two{{0, 0, 100, 100}, {200, 0, 300, 100}, {0, 500, 10, 510}};
  // Counts boxes, not segments: the path runs through the first two and never comes near the third
  // at y 500.
  EXPECT_EQ(count_crossed_obstacles(Path{{-50, 50}, {350, 50}, {350, 60}}, two), 2u);
}

TEST(BoundEndPoint, AnchorsOnTheirSide) {
  core::WorldContext world;
  const core::Entity box = connectable_box(world, 100, 100, 100, 40);
  // For an AutoCenter end the side passed in decides, not the stored one. The box is centred on
  // (100, 100) and 40 high, so its top middle is (100, 120) although the binding says left.
  EXPECT_EQ(bound_end_point(world, bound(BindingSide::Left, box), BindingSide::Top), (Vec2{100, 120}));
  BindingEndpoint side = bound(BindingSide::Left, box, BindingAnchor::FixedSide);
  // A share above 1 is held to 1, which is the upper end of the left side: x 100 - 50, y 100 + 20.
  side.t = 1.5f;
  EXPECT_EQ(bound_end_point(world, side, BindingSide::Left), (Vec2{50, 120}));
  // A FixedSide end has a point on its own side only, so asking for another side gives none.
  EXPECT_FALSE(bound_end_point(world, side, BindingSide::Right));
  BindingEndpoint point = bound(BindingSide::Bottom, box, BindingAnchor::FixedPoint);
  // For a fixed point t is the local x rather than a share of the side: the centre plus (10, -20)
  // gives (110, 80).
  point.t = 10;
  point.local_y = -20;
  EXPECT_EQ(bound_end_point(world, point, BindingSide::Bottom), (Vec2{110, 80}));
  (void)world.remove_component<core::BoundingBox>(box);
  EXPECT_FALSE(bound_end_point(world, bound(BindingSide::Top, box), BindingSide::Top));
}

// Shape A at the left, B at the right, C between them; the drag runs from A's right side.
class ElbowPreview : public ::testing::Test {
 protected:
  // Sizes are full widths around the centre, so A ends at x 50, C covers x 170 to 230 and y -100
  // to 100, and B begins at x 350. The start point is the middle of A's right side.
  ElbowPreview() {
    a = connectable_box(world, 0, 0, 100, 100);
    b = connectable_box(world, 400, 0, 100, 100);
    c = connectable_box(world, 200, 0, 60, 200);
    drag.line_type = ToolLineType::ElbowHorizontal;
    drag.start_point = {50, 0};
    drag.start_binding = bound(BindingSide::Right, a);
  }
  // Reuses the fixture's drag, so a second call meets the obstacles and the route left by the
  // first. The default path is worked out anew for the new end.
  Path preview_to(Vec2 end) {
    drag.end_point = end;
    return elbow_preview_path(world, drag, elbow_default_path(drag));
  }
  core::WorldContext world;
  core::Entity a, b, c;
  LineDrag drag;
};

TEST_F(ElbowPreview, BetweenTwoBoundEndsTheRouteGoesAroundTheMiddleShape) {
  drag.end_binding = bound(BindingSide::Left, b);
  const Path def = [&] {
    drag.end_point = {350, 0};
    return elbow_default_path(drag);
  }();
  // Makes sure the plain path really runs through C; a clear one would be kept as it is and the
  // router would never run.
  ASSERT_TRUE(route_crosses_obstacles(def, std::vector<core::Rect>{{170, -100, 230, 100}}));
  const Path path = preview_to({350, 0});
  EXPECT_EQ(drag.router_runs, 1u);
  EXPECT_TRUE(axis_aligned(path));
  EXPECT_FALSE(route_crosses_obstacles(path, *drag.obstacle_cache));
  EXPECT_EQ(path.front(), (Vec2{50, 0}));
  EXPECT_EQ(path.back(), (Vec2{350, 0}));
  ASSERT_EQ(drag.obstacle_cache->size(), 1u);  // only C: both targets are left out
}

TEST_F(ElbowPreview, TheRouteIsReusedWithinTwentyUnits) {
  preview_to({320, 0});
  EXPECT_EQ(drag.router_runs, 1u);
  // Ends 10 and 19 units from the first one keep the first run's route. The move to y 45 is more
  // than 20 from both y 0 and y 19, so it needs a second run.
  preview_to({320, 10});
  preview_to({320, 19});
  EXPECT_EQ(drag.router_runs, 1u);
  const Path moved = preview_to({320, 45});
  EXPECT_EQ(drag.router_runs, 2u);
  EXPECT_FALSE(route_crosses_obstacles(moved, *drag.obstacle_cache));
  EXPECT_EQ(moved.back(), (Vec2{320, 45}));
}

TEST_F(ElbowPreview, APathClearOfObstaclesNeverRoutes) {
  // The end lies ahead of the right side, so the path goes along y 0 to x 100 and then up to y
  // 300, which stays left of C's edge at x 170.
  const Path path = preview_to({100, 300});
  EXPECT_EQ(drag.router_runs, 0u);
  EXPECT_EQ(path, elbow_default_path(drag));
}

TEST(ElbowPreviewObstacles, ConnectorsAndTargetsAreLeftOutOutlinesKept) {
  core::WorldContext world;
  const core::Entity target = connectable_box(world, 0, 0, 100, 100);
  const core::Entity connector = connectable_box(world, 200, 0, 10, 10);
  (void)world.insert_component(connector, core::LineGeometry{});
  const core::Entity outlined = connectable_box(world, 400, 0, 20, 20, core::Geometry::rect);
  (void)world.insert_component(outlined, core::PolylineGeometry{});
  // The child's position is relative to its parent: (400, 0) plus (10, 20) gives the centre (410,
  // 20), and a size of 4 gives the rectangle 408 to 412 by 18 to 22.
  const core::Entity child = connectable_box(world, 10, 20, 4, 4);
  (void)world.insert_component(child, core::Parent{outlined});
  LineDrag drag;
  drag.start_binding = bound(BindingSide::Right, target);
  const std::vector<core::Rect> obstacles = collect_obstacles(world, drag);
  // Four boxes went in. The bound target and the one with a LineGeometry are left out, while a
  // PolylineGeometry does not exclude a box that also has a shape geometry.
  ASSERT_EQ(obstacles.size(), 2u);
  EXPECT_EQ(obstacles[0], (core::Rect{390, -10, 410, 10}));
  EXPECT_EQ(obstacles[1], (core::Rect{408, 18, 412, 22}));
}

TEST(ElbowPreviewObstacles, AnEmptyBoardNeverRoutes) {
  core::WorldContext world;
  LineDrag drag;
  drag.line_type = ToolLineType::ElbowVertical;
  drag.end_point = {100, 50};
  const Path def = elbow_default_path(drag);
  EXPECT_EQ(elbow_preview_path(world, drag, def), def);
  EXPECT_EQ(drag.router_runs, 0u);
  // The cache must be set although it is empty, which tells a board without obstacles from one not
  // yet searched.
  ASSERT_TRUE(drag.obstacle_cache);
  EXPECT_TRUE(drag.obstacle_cache->empty());
}

}  // namespace
}  // namespace quillmere::plugins::line
