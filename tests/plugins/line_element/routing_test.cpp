/*
 * Exercises a router that joins two points by axis-parallel legs around boxes and outlines, and
 * the steps it is made of. Control in the tested code runs from fixed L and Z candidates through
 * stubs, simplification and hit tests to a search on a grid of lines drawn from the obstacles. The
 * hand-written tests mainly compare exact point lists; the seeded random ones compare answers with
 * a plain recomputation. Routes are judged apart from the router: near_obstacles rebuilds the kept
 * and grown boxes, and route_hits_obstacles is asked about the returned points.
 */
#include "quillmere/plugins/line_element/geometry/routing.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "geometry/route_candidates.hpp"
#include "geometry/route_obstacles.hpp"
#include "geometry/route_search.hpp"

namespace quillmere::plugins::line_element {
namespace {

using core::Vec2;

// The values matter beyond their names: random_scene draws 0 to 3 and casts the number straight to
// a side. Top faces larger y and bottom smaller y, so a stub of 10 out of {0, 0} through top ends
// at {0, 10}.
constexpr RouteSide top = 0, right = 1, bottom = 2, left = 3;

// The outline stays empty, which makes the hit tests work on the box itself. Corners must come as
// minimum first, then maximum.
RouteObstacle box(float min_x, float min_y, float max_x, float max_y) {
  return RouteObstacle{std::nullopt, {min_x, min_y, max_x, max_y}};
}

// What the router keeps of the obstacles for a route between the two ends: those within 200 of the ends'
// box, and the same grown by 12.
struct Near {
  // Entry i here and entry i of inflated come from the same obstacle, as both are pushed in one
  // step. The hit test is handed the two lists together, so neither may be filtered or sorted
  // alone.
  std::vector<RouteObstacle> kept;
  std::vector<RouteObstacle> inflated;
};
Near near_obstacles(Vec2 start, Vec2 end, const std::vector<RouteObstacle>& obstacles) {
  // For ends {0, 0} and {100, 50} the region runs from {-200, -200} to {300, 250}. Taking min and
  // max first makes the order of the ends irrelevant.
  const core::Rect region{std::min(start.x, end.x) - 200, std::min(start.y, end.y) - 200,
                          std::max(start.x, end.x) + 200, std::max(start.y, end.y) + 200};
  Near n;
  for (const RouteObstacle& o : obstacles) {
    // The comparisons include equality, so a box that just touches the region is kept. A NaN edge
    // fails its comparison and drops the box, while an infinite one can pass.
    if (o.box.max_x >= region.min_x && region.max_x >= o.box.min_x && o.box.max_y >= region.min_y &&
        region.max_y >= o.box.min_y) {
      n.kept.push_back(o);
      // Copying the whole obstacle carries its outline along unchanged; only the box is widened.
      RouteObstacle grown = o;
      grown.box = {o.box.min_x - 12, o.box.min_y - 12, o.box.max_x + 12, o.box.max_y + 12};
      n.inflated.push_back(grown);
    }
  }
  return n;
}

// A leg counts as slanted only if it moves by more than 0.001 along both axes, which leaves room
// for float rounding. Routes of no or one point pass, since i + 1 < size() lets no pair through.
bool is_orthogonal(const Route& route) {
  for (std::size_t i = 0; i + 1 < route.size(); ++i) {
    if (std::abs(route[i].x - route[i + 1].x) > 1e-3f && std::abs(route[i].y - route[i + 1].y) > 1e-3f) return false;
  }
  return true;
}

TEST(RouteOrthogonal, DeclinesWithoutObstaclesNearTheEnds) {
  EXPECT_FALSE(route_orthogonal_default({0, 0}, {100, 50}, free_side, free_side, {}));
  // The ends' region stops at {300, 250} and starts at {-200, -200}: the first box begins at 400
  // and the second ends at -250, so neither is kept and the case equals an empty list.
  const std::vector<RouteObstacle> far{box(400, 400, 450, 450), box(-300, -300, -250, -250)};
  EXPECT_FALSE(route_orthogonal_default({0, 0}, {100, 50}, free_side, free_side, far));
  EXPECT_FALSE(route_orthogonal({0, 0}, {100, 50}, free_side, free_side, far, 24, 1));
}

TEST(RouteOrthogonal, FreeEndsTakeTheFirstLRouteThatIsClear) {
  // This box hits neither L: grown by 12 it starts at y = 68, and the routes stay at or below 50.
  // It has to be here because the router gives no route when nothing is near.
  const std::vector<RouteObstacle> aside{box(30, 80, 60, 120)};
  EXPECT_EQ(route_orthogonal_default({0, 0}, {100, 50}, free_side, free_side, aside),
            (Route{{0, 0}, {100, 0}, {100, 50}}));
  // With the horizontal-first corner blocked, the vertical-first L.
  const std::vector<RouteObstacle> blocking{box(40, -10, 60, 10)};
  // Grown, the blocker spans x 28 to 72 and y -22 to 22, so it lies across the leg along y = 0.
  // The other L crosses those x values at y = 50 and stays clear.
  EXPECT_EQ(route_orthogonal_default({0, 0}, {100, 50}, free_side, free_side, blocking),
            (Route{{0, 0}, {0, 50}, {100, 50}}));
}

TEST(RouteOrthogonal, CollinearEndsGiveTheStraightSegment) {
  const std::vector<RouteObstacle> aside{box(30, 80, 60, 120)};
  // The flag picks which axis is walked first. On a level line the corner falls on one of the
  // ends, so both orders must collapse to two points instead of leaving a repeated one.
  EXPECT_EQ(l_route({0, 0}, {100, 0}, true), (Route{{0, 0}, {100, 0}}));
  EXPECT_EQ(l_route({0, 0}, {100, 0}, false), (Route{{0, 0}, {100, 0}}));
  EXPECT_EQ(route_orthogonal_default({0, 0}, {100, 0}, free_side, free_side, aside), (Route{{0, 0}, {100, 0}}));
}

TEST(RouteOrthogonal, RoutesAroundAnObstacleBetweenTheEnds) {
  // A wall between two ends on one line: every answer goes around it without touching it.
  const std::vector<RouteObstacle> wall{box(80, -60, 120, 60)};
  // The two weights take the router through different choices: with 0 a clear candidate can be the
  // answer, with 1 the grid's route is preferred. The demands below hold for both.
  for (const float weight : {0.0f, 1.0f}) {
    SCOPED_TRACE(weight);
    // The grown wall reaches from y = -72 to 72, so a clear route must swing out about that far
    // although both ends lie on y = 0.
    const auto route = route_orthogonal({0, 0}, {200, 0}, right, left, wall, 48, weight);
    ASSERT_TRUE(route);
    EXPECT_EQ(route->front(), (Vec2{0, 0}));
    EXPECT_EQ(route->back(), (Vec2{200, 0}));
    EXPECT_TRUE(is_orthogonal(*route));
    const Near n = near_obstacles({0, 0}, {200, 0}, wall);
    EXPECT_FALSE(route_hits_obstacles(*route, n.kept, n.inflated, right, left));
    // Being clear of the wall is not enough for bound ends: the first leg must run to larger x,
    // and the last must arrive from smaller x.
    EXPECT_TRUE(first_segment_leaves_side((*route)[0], (*route)[1], right));
    EXPECT_TRUE(last_segment_enters_side((*route)[route->size() - 2], route->back(), left));
  }
}

TEST(RouteOrthogonal, EndsAtNoFinitePlaceHaveNoRoute) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const std::vector<RouteObstacle> near{box(30, 80, 60, 120)};
  // The same box gives a route between finite ends in the L-route test, so the refusal here is
  // down to the NaN or infinite coordinate and not to a lack of obstacles.
  EXPECT_FALSE(route_orthogonal({nan, 0}, {100, 50}, free_side, free_side, near, 24, 1));
  EXPECT_FALSE(route_orthogonal({0, 0}, {100, inf}, free_side, free_side, near, 24, 1));
  // A box without bounds is kept and blocks every route; its edges make no grid lines.
  const std::vector<RouteObstacle> endless{box(-inf, 20, inf, 30)};
  // The box fills y 20 to 30 for every x, so it separates an end at y = 0 from one at y = 50 and
  // no detour can exist.
  const auto route = route_orthogonal({0, 0}, {100, 50}, free_side, free_side, endless, 24, 1);
  EXPECT_FALSE(route);
}

TEST(RouteOrthogonal, EndsSharingAGridCellStillGiveBothEnds) {
  // The ends are closer than a grid spacing: the search starts on the end's own cell.
  const std::vector<RouteObstacle> near{box(30, 80, 60, 120)};
  const auto route = route_orthogonal({0, 0}, {0.3f, 0.2f}, free_side, free_side, near, 24, 1);
  ASSERT_TRUE(route);
  // Two points mean a tiny slanted step is accepted here: a move of 0.3 by 0.2 keeps no corner,
  // and what must survive is both exact ends.
  ASSERT_EQ(route->size(), 2u);
  EXPECT_EQ(route->front(), (Vec2{0, 0}));
  EXPECT_EQ(route->back(), (Vec2{0.3f, 0.2f}));
}

// The grid search keeps its tables for the next search: searches of grids of every size, one after the
// other and again in another order, answer as each does alone.
TEST(RouteGridSearch, KeptTablesGiveTheAnswersOfFreshOnes) {
  // A fixed seed makes the grids the same on every run, so a failing index can be reproduced.
  std::mt19937 random(808);
  std::uniform_real_distribution<float> coordinate(-500.0f, 500.0f);
  std::uniform_real_distribution<float> size(10.0f, 120.0f);
  struct Search {
    RouteGridAxes axes;
    Vec2 p0, p1;
    KeptObstacles obstacles;
  };
  std::vector<Search> searches;
  for (int i = 0; i < 40; ++i) {
    Search search;
    search.p0 = {coordinate(random), coordinate(random)};
    search.p1 = {coordinate(random), coordinate(random)};
    // Between 2 and 31 boxes, so that small and large grids follow each other and a table sized
    // for one is reused for another.
    const int count = 2 + static_cast<int>(random() % 30);
    for (int k = 0; k < count; ++k) {
      const float x = coordinate(random), y = coordinate(random), w = size(random), h = size(random);
      const core::Rect box{x, y, x + w, y + h};
      search.obstacles.push_back({box, {box.min_x - 12, box.min_y - 12, box.max_x + 12, box.max_y + 12}, nullptr});
    }
    search.axes = route_grid_axes(search.p0, search.p1, search.obstacles);
    searches.push_back(std::move(search));
  }
  std::vector<std::optional<Route>> first;
  for (const Search& search : searches) {
    // The first pass sets the reference answers, searching in creation order. Searches without a
    // route are stored too, as empty optionals, and must stay empty in the second pass.
    first.push_back(route_grid_search(search.axes, search.p0, search.p1, route_pos_x, search.obstacles, 0.0f));
  }
  // Walking backwards changes what went before: search 5 first followed search 4 and now follows
  // search 6, so cells left over from another grid would show as a different route. Testing i-- >
  // 0 visits 39 down to 0 without wrapping the unsigned index.
  for (std::size_t i = searches.size(); i-- > 0;) {
    const Search& search = searches[i];
    EXPECT_EQ(route_grid_search(search.axes, search.p0, search.p1, route_pos_x, search.obstacles, 0.0f), first[i]) << i;
  }
}

TEST(RouteStubs, FirstStubFollowsTheDistanceAndMaxStubCapsTheRest) {
  // The results run from a floor of 8 to a ceiling of 48: ends 10 apart on both axes get 8, while
  // {100, 60} already reaches 48.
  EXPECT_FLOAT_EQ(route_first_stub({0, 0}, {60, 40}), 25);
  EXPECT_FLOAT_EQ(route_first_stub({0, 0}, {10, 10}), 8);
  EXPECT_FLOAT_EQ(route_first_stub({0, 0}, {100, 60}), 48);
  EXPECT_FLOAT_EQ(route_first_stub({0, 0}, {500, 0}), 48);
  // The results fit the smaller of the first stub and the cap, but at least 1: 48 capped by 24
  // gives 24, 8 stays 8 under the same cap, and a cap of 0 gives 1.
  EXPECT_FLOAT_EQ(route_stub({0, 0}, {500, 0}, 24), 24);
  EXPECT_FLOAT_EQ(route_stub({0, 0}, {60, 40}, 24), 24);
  EXPECT_FLOAT_EQ(route_stub({0, 0}, {10, 10}, 24), 8);
  EXPECT_FLOAT_EQ(route_stub({0, 0}, {500, 0}, 0), 1);
  // The fifth candidate keeps the first stub length whatever the cap: its end stub reaches 48 above the
  // end (the start's stub lies on its first leg and is simplified away).
  const auto candidates = route_candidates({0, 0}, {500, 300}, right, top);
  ASSERT_EQ(candidates.size(), 5u);
  // The stub point lies at 300 + 48 = 348 and is put in before the end without moving the corner
  // at {250, 300}, so the leg between them is slanted. Candidates are therefore not all
  // axis-parallel.
  EXPECT_EQ(candidates[4], (Route{{0, 0}, {250, 0}, {250, 300}, {500, 348}, {500, 300}}));
  // With a free start the stubbed fifth candidate is left out, although the end is bound.
  EXPECT_EQ(route_candidates({0, 0}, {500, 300}, free_side, left).size(), 4u);
}

TEST(AddRouteStubs, InsertsOutOfBoundEndsOnly) {
  // Each stub point lies outward from its own end: 0 + 20 through right and 100 - 20 = 80 through
  // left.
  EXPECT_EQ(add_route_stubs({{0, 0}, {100, 0}}, right, left, 20), (Route{{0, 0}, {20, 0}, {80, 0}, {100, 0}}));
  EXPECT_EQ(add_route_stubs({{0, 0}, {0, 100}}, top, bottom, 10), (Route{{0, 0}, {0, 10}, {0, 90}, {0, 100}}));
  // Code 4 lies past the four sides and is treated like a free end, so no point is added.
  EXPECT_EQ(add_route_stubs({{0, 0}, {100, 0}}, free_side, 4, 20), (Route{{0, 0}, {100, 0}}));
  // A length of 1, the least that route_stub returns, adds nothing even at a bound start. A single
  // point, as in the next case, comes back as it is.
  EXPECT_EQ(add_route_stubs({{0, 0}, {100, 0}}, right, free_side, 1), (Route{{0, 0}, {100, 0}}));
  EXPECT_EQ(add_route_stubs({{5, 5}}, right, left, 20), (Route{{5, 5}}));
}

TEST(SimplifyRoute, DropsStraightRunsAndNearDuplicates) {
  EXPECT_EQ(simplify_route(Route{{0, 0}, {10, 0}, {20, 0}, {20, 10}}), (Route{{0, 0}, {20, 0}, {20, 10}}));
  // The point 0.3 from the last kept one goes, and the slanted step from {0, 0} to {5, 5} that
  // remains is accepted: simplifying does not restore right angles.
  EXPECT_EQ(simplify_route(Route{{0, 0}, {0.3f, 0}, {5, 5}}), (Route{{0, 0}, {5, 5}}));
  EXPECT_EQ(simplify_route(Route{{0, 0}, {0, 10}, {0, 20}}), (Route{{0, 0}, {0, 20}}));
  // The end itself can go when it is too near the last kept point.
  EXPECT_EQ(simplify_route(Route{{0, 0}, {5, 5}, {5.2f, 5.2f}}), (Route{{0, 0}, {5, 5}}));
  EXPECT_EQ(simplify_route(Route{{1, 2}, {3, 4}}), (Route{{1, 2}, {3, 4}}));
}

TEST(RouteCost, LengthBendsAndShortInnerSegments) {
  // The length is 100 + 10 + 100 = 210 and two bends cost 20 each. The middle leg of 10 is shorter
  // than 18 and adds 24 * (1 - 10 / 18), about 10.67, for a total near 260.67.
  EXPECT_FLOAT_EQ(route_cost(Route{{0, 0}, {100, 0}, {100, 10}, {200, 10}}), 210 + 40 + 24 * (1 - 10.0f / 18));
  // Length 150 plus one bend of 20. With two legs there is no inner one, so the charge for short
  // legs cannot apply.
  EXPECT_FLOAT_EQ(route_cost(Route{{0, 0}, {100, 0}, {100, 50}}), 170);
  EXPECT_EQ(route_bend_count(Route{{0, 0}, {100, 0}, {100, 10}, {200, 10}}), 2u);
  EXPECT_EQ(route_bend_count(Route{{0, 0}, {100, 0}}), 0u);
  EXPECT_FLOAT_EQ(route_cost(Route{}), 0);
}

TEST(SegmentHitsObstacle, OnlyTheShrunkInsideOfABoxCounts) {
  const RouteObstacle b = box(0, 0, 100, 50);
  struct Case {
    const char* name;
    Vec2 a, b;
    bool hits;
  };
  // The box shrinks by 0.5 on each side to x 0.5 to 99.5 and y 0.5 to 49.5, and its border does
  // not count. So y = 49.6 misses and 49.4 hits, and a leg that stops at exactly 0.5 misses while
  // 0.6 hits.
  const Case cases[] = {
      {"through", {-10, 25}, {110, 25}, true},
      {"along the top edge", {-10, 50}, {110, 50}, false},
      {"within half a unit inside", {-10, 49.6f}, {110, 49.6f}, false},
      {"just past the half unit", {-10, 49.4f}, {110, 49.4f}, true},
      {"vertical at min x + 0.5", {0.5f, -10}, {0.5f, 60}, false},
      {"vertical just inside", {0.6f, -10}, {0.6f, 60}, true},
      {"vertical stopping short", {50, -10}, {50, 0.5f}, false},
      {"vertical reaching in", {50, -10}, {50, 0.6f}, true},
      {"horizontal beside", {101, 10}, {200, 10}, false},
      // Nearly vertical: taken as vertical at a.x.
      {"nearly vertical", {50, -10}, {50.9f, 60}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(segment_hits_obstacle(c.a, c.b, b), c.hits) << c.name;
}

TEST(SegmentHitsObstacle, OutlinesAreTestedByTheirPolygonOnly) {
  // A diamond whose box would be hit, while the segment passes beside its outline.
  RouteObstacle diamond{std::vector<Vec2>{{50, 0}, {100, 50}, {50, 100}, {0, 50}}, {0, 0, 100, 100}};
  // At y = 5 the diamond spans only x 45 to 55, so a segment ending at x = 20 misses it, although
  // it runs through the box's corner.
  EXPECT_FALSE(segment_hits_obstacle({-10, 5}, {20, 5}, diamond));
  EXPECT_TRUE(segment_hits_obstacle({-10, 40}, {110, 40}, diamond));
  EXPECT_TRUE(segment_hits_obstacle({40, 40}, {60, 40}, diamond));  // wholly inside
  RouteObstacle two_points{std::vector<Vec2>{{0, 0}, {100, 100}}, {0, 0, 100, 100}};
  // Two points enclose no area, and such an outline is never hit here. The segment crosses both
  // the line at {40, 40} and the box, so this also shows that the box is no fallback.
  EXPECT_FALSE(segment_hits_obstacle({-10, 40}, {110, 40}, two_points));
  EXPECT_TRUE(point_in_polygon(50, 50, *diamond.outline));
  EXPECT_FALSE(point_in_polygon(5, 5, *diamond.outline));
}

TEST(RouteHitsObstacles, ABoundEndMayLeaveItsOwnBoxThroughItsSide) {
  // The start lies on the right side of the box that holds it.
  const std::vector<RouteObstacle> own{box(-100, -50, 0, 50)};
  const Near n = near_obstacles({0, 0}, {200, 0}, own);
  // Grown by 12, the own box reaches x = 12 and holds the start. The first leg crosses that margin
  // but leaves through the bound side, so it is let off; the leg along x = 100 is clear anyway.
  EXPECT_FALSE(route_hits_obstacles(Route{{0, 0}, {100, 0}, {100, 100}}, n.kept, n.inflated, right, free_side));
  // Leaving by another side, or without a bound side, the inflated box is hit.
  EXPECT_TRUE(route_hits_obstacles(Route{{0, 0}, {0, 100}, {100, 100}}, n.kept, n.inflated, right, free_side));
  EXPECT_TRUE(route_hits_obstacles(Route{{0, 0}, {100, 0}, {100, 100}}, n.kept, n.inflated, free_side, free_side));
  EXPECT_TRUE(route_hits_obstacles(Route{{0, 0}, {100, 0}, {100, 100}}, n.kept, n.inflated, top, free_side));
  // A later segment back through the box is no exemption.
  EXPECT_TRUE(route_hits_obstacles(Route{{0, 0}, {20, 0}, {20, 30}, {-200, 30}}, n.kept, n.inflated, right, free_side));
  // Arriving at a bound end through its side likewise.
  EXPECT_FALSE(route_hits_obstacles(Route{{200, 100}, {100, 100}, {100, 0}, {0, 0}}, n.kept, n.inflated, free_side, right));
  // The point lies inside the grown box, but a route of one point has no segment to test and so
  // hits nothing.
  EXPECT_FALSE(route_hits_obstacles(Route{{0, 0}}, n.kept, n.inflated, free_side, free_side));
}

TEST(SegmentSides, LeavingAndEntering) {
  EXPECT_TRUE(first_segment_leaves_side({0, 0}, {0, 10}, top));
  // Sideways drift is allowed up to about half a unit: 0.6 fails here, and 0.4 passes in the next
  // case.
  EXPECT_FALSE(first_segment_leaves_side({0, 0}, {0.6f, 10}, top));
  EXPECT_TRUE(first_segment_leaves_side({0, 0}, {-10, 0.4f}, left));
  // The step must go outward by more than half a unit; exactly 0.5 is not enough to count as
  // leaving.
  EXPECT_FALSE(first_segment_leaves_side({0, 0}, {0, 0.5f}, top));
  // Entering is judged from outside: an end bound to top is reached from larger y, one bound to
  // left from smaller x.
  EXPECT_TRUE(last_segment_enters_side({0, 10}, {0, 0}, top));
  EXPECT_TRUE(last_segment_enters_side({-10, 0}, {0, 0}, left));
  EXPECT_FALSE(last_segment_enters_side({10, 0}, {0, 0}, left));
  EXPECT_FALSE(first_segment_leaves_side({0, 0}, {0, 10}, free_side));
  // The padding is 0.5 with its border included, so 100.5 is in and 100.6 is out.
  EXPECT_TRUE(point_in_padded_box({100.5f, 0}, {0, 0, 100, 10}));
  EXPECT_FALSE(point_in_padded_box({100.6f, 0}, {0, 0, 100, 10}));
}

TEST(ShortcutRoute, ReplacesDetoursByClearLRoutes) {
  const Route detour{{0, 0}, {0, 50}, {50, 50}, {50, 100}, {100, 100}};
  EXPECT_EQ(shortcut_route(detour, {}, {}, free_side, free_side), (Route{{0, 0}, {100, 0}, {100, 100}}));
  // The segment out of a bound start and the one into a bound end stay.
  EXPECT_EQ(shortcut_route(detour, {}, {}, top, right), detour);
  const Route longer{{0, 0}, {0, 50}, {50, 50}, {50, 100}, {80, 100}, {80, 150}, {100, 150}};
  const Route kept_ends = shortcut_route(longer, {}, {}, top, left);
  // Checked with ASSERT because the next lines index from both ends, and four points keep the
  // second and the last but one apart.
  ASSERT_GE(kept_ends.size(), 4u);
  EXPECT_EQ(kept_ends[1], (Vec2{0, 50}));
  EXPECT_EQ(kept_ends[kept_ends.size() - 2], (Vec2{80, 150}));
  EXPECT_LT(kept_ends.size(), longer.size());
  // A shortcut that would run through an obstacle is refused.
  const std::vector<RouteObstacle> block{box(60, -20, 80, 20)};
  const Near n = near_obstacles({0, 0}, {100, 100}, block);
  // Grown, the block lies across y = 0 from x = 48 to 92, so the corner at {100, 0} is refused and
  // the L through {0, 100} is taken instead.
  EXPECT_EQ(shortcut_route(detour, n.kept, n.inflated, free_side, free_side), (Route{{0, 0}, {0, 100}, {100, 100}}));
}

TEST(FirstOverlappingObstacle, BoundsIncluded) {
  const std::vector<RouteObstacle> obstacles{box(-50, -50, -10, -10), box(100, 0, 120, 20), box(-10, 0, 0, 5)};
  const core::Rect region{0, 0, 100, 100};
  // The second argument is the index to start from, and the result counts from the start of the
  // list, not from there. Box 1 only touches the region at x = 100 and box 2 at x = 0. Starting at
  // 3, past the end, finds nothing.
  EXPECT_EQ(first_overlapping_obstacle(obstacles, 0, region), 1u);
  EXPECT_EQ(first_overlapping_obstacle(obstacles, 2, region), 2u);
  EXPECT_FALSE(first_overlapping_obstacle(obstacles, 3, region));
}

TEST(RouteQueue, PopsByFThenG) {
  std::vector<RouteSearchEntry> heap;
  const float entries[][2] = {{5, 1}, {3, 2}, {3, 1}, {7, 0}, {-0.0f, 4}, {0.0f, 3}, {4, 4}};
  // The pairs are written with f first, while the entry takes g before f, hence e[1] ahead of
  // e[0].
  for (const auto& e : entries) route_queue_push(heap, {0, e[1], e[0], 0});
  std::vector<std::pair<float, float>> popped;
  while (auto e = route_queue_pop(heap)) popped.emplace_back(e->f, e->g);
  // The total order puts −0 before +0.
  const std::vector<std::pair<float, float>> expected{{-0.0f, 4}, {0.0f, 3}, {3, 1}, {3, 2}, {4, 4}, {5, 1}, {7, 0}};
  ASSERT_EQ(popped.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    // Since -0 and +0 compare equal, the pair comparison below cannot tell them apart; the sign
    // bit can.
    EXPECT_EQ(std::signbit(popped[i].first), std::signbit(expected[i].first)) << i;
    EXPECT_EQ(popped[i], expected[i]) << i;
  }
}

TEST(RouteGrid, CoordinatesHeuristicAndDirections) {
  const std::vector<float> xs{-10, 0, 0.8f, 5};
  // The first line close enough wins, not the nearest: 0.5 is only 0.3 from 0.8 but 0.5 from 0,
  // and index 1 comes back. With no line close, as for 100, the result is index 0.
  EXPECT_EQ(find_near_coordinate(xs, 1.5f), 2u);
  EXPECT_EQ(find_near_coordinate(xs, 0.5f), 1u);
  EXPECT_EQ(find_near_coordinate(xs, 100), 0u);
  // The distance is counted along the axes: 3 in x plus 4 in y. Moves on the grid are
  // axis-parallel, so no path between the points can be shorter.
  EXPECT_FLOAT_EQ(route_grid_heuristic({1, 2}, {4, -2}), 7);
  EXPECT_EQ(route_axis_of_direction(route_none), 2);
  EXPECT_EQ(route_axis_of_direction(route_neg_x), 1);
  EXPECT_EQ(route_axis_of_direction(route_pos_y), 0);
  // Axes: the stub points, their middle, the boxes grown once more, a channel between the two boxes.
  const KeptObstacles kept{{{0, 0, 10, 10}, {-12, -12, 22, 22}, nullptr}, {{100, 0, 110, 10}, {88, -12, 122, 22}, nullptr}};
  const RouteGridAxes axes = route_grid_axes({-100, 5}, {300, 5}, kept);
  // The grown boxes widen by another 12 to -24 and 34, and to 76 and 134. The gap between the
  // boxes gives its middle, 55, and the ends give -100, 300 and their middle 100. In y both boxes
  // give the same lines, which appear once.
  EXPECT_EQ(axes.xs, (std::vector<float>{-100, -24, 34, 55, 76, 100, 134, 300}));
  EXPECT_EQ(axes.ys, (std::vector<float>{-24, 5, 34}));
}

TEST(RouteOrthogonal, DeviationWeightRunsTheGridSearch) {
  // Both L routes are blocked and the Z route with a horizontal middle is clear: without a weight it is
  // the answer; with one, the grid's route is.
  const std::vector<RouteObstacle> pair{box(150, -20, 170, 20), box(80, 80, 100, 120)};
  const Near n = near_obstacles({0, 0}, {200, 100}, pair);
  const auto plain = route_orthogonal({0, 0}, {200, 100}, free_side, free_side, pair, 24, 0);
  const auto weighted = route_orthogonal({0, 0}, {200, 100}, free_side, free_side, pair, 24, 1);
  ASSERT_TRUE(plain);
  ASSERT_TRUE(weighted);
  EXPECT_EQ(*plain, (Route{{0, 0}, {0, 50}, {200, 50}, {200, 100}}));
  EXPECT_FALSE(route_hits_obstacles(*plain, n.kept, n.inflated, free_side, free_side));
  EXPECT_FALSE(route_hits_obstacles(*weighted, n.kept, n.inflated, free_side, free_side));
  // The difference is the evidence that the weight changed the path through the router; the points
  // of the weighted route are left open.
  EXPECT_NE(*plain, *weighted);
}

// The blocked moves of a grid are those whose segment hits an obstacle, move by move: on grids with lines
// closer than one unit (whose moves along x the box test takes for vertical ones), boxes reaching past the
// grid, boxes at no finite place and outlines.
TEST(RouteGridSearch, BlockedMovesAreTheMovesWhoseSegmentsHit) {
  std::mt19937 random(311);
  std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
  std::uniform_real_distribution<float> size(0.5f, 400.0f);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Sized up front with one slot per round, because the obstacles hold plain pointers to these
  // outlines and the vector must not grow while they do.
  std::vector<std::vector<Vec2>> outlines(40);
  std::size_t marked = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    KeptObstacles obstacles;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) {
      const float x = coordinate(random), y = coordinate(random);
      core::Rect box{x, y, x + size(random), y + size(random)};
      // The edges are spoilt before the grown box and the outline are derived, so infinity and NaN
      // reach those too: adding 12 leaves both as they are.
      if (unit(random) < 0.05f) box.max_x = std::numeric_limits<float>::infinity();
      if (unit(random) < 0.05f) box.min_y = std::numeric_limits<float>::quiet_NaN();
      const std::vector<Vec2>* outline = nullptr;
      // In every fourth round the first obstacle is a triangle on the box's corners, so box and
      // outline tests meet in one grid.
      if (k == 0 && round % 4 == 0) {
        outlines[std::size_t(round)] = {{box.min_x, box.min_y}, {box.max_x, box.min_y}, {x, box.max_y}};
        outline = &outlines[std::size_t(round)];
      }
      obstacles.push_back({box, {box.min_x - 12, box.min_y - 12, box.max_x + 12, box.max_y + 12}, outline});
    }
    const Vec2 p0{coordinate(random), coordinate(random)};
    const Vec2 p1{coordinate(random), coordinate(random)};
    RouteGridAxes axes = route_grid_axes(p0, p1, obstacles);
    // Lines 0.5 to 1 apart beside some of the box edges.
    for (std::vector<float>* values : {&axes.xs, &axes.ys}) {
      // The count is taken before the loop appends, so added lines are not themselves used as a
      // base for more.
      const std::size_t before = values->size();
      for (std::size_t i = 0; i < before; i += 3) values->push_back((*values)[i] + 0.5f + 0.4f * unit(random));
      // Added lines sit at the end until sorted, and neighbours in the list must be neighbours on
      // the grid. Sorting also brings equal values together, which unique needs in order to drop
      // them.
      std::sort(values->begin(), values->end());
      values->erase(std::unique(values->begin(), values->end()), values->end());
    }
    std::vector<std::uint8_t> blocked;
    route_blocked_moves(axes, obstacles, blocked);
    const std::size_t nx = axes.xs.size(), ny = axes.ys.size();
    ASSERT_EQ(blocked.size(), nx * ny);
    const auto hits = [&](Vec2 a, Vec2 b) {
      // The plain reference: one segment against each obstacle in turn, with the grown box and the
      // optional outline.
      return std::any_of(obstacles.begin(), obstacles.end(),
                         [&](const KeptObstacle& o) { return segment_hits(a, b, o.inflated, o.outline); });
    };
    for (std::size_t iy = 0; iy < ny; ++iy) {
      for (std::size_t ix = 0; ix < nx; ++ix) {
        const Vec2 at{axes.xs[ix], axes.ys[iy]};
        std::uint8_t expected = 0;
        // Direction d owns bit d - 1 of the cell's byte. A move off the edge of the grid is not
        // tested and its bit is expected to be 0.
        if (ix + 1 < nx && hits(at, {axes.xs[ix + 1], at.y})) expected |= 1u << (route_pos_x - 1);
        if (ix > 0 && hits(at, {axes.xs[ix - 1], at.y})) expected |= 1u << (route_neg_x - 1);
        if (iy + 1 < ny && hits(at, {at.x, axes.ys[iy + 1]})) expected |= 1u << (route_pos_y - 1);
        if (iy > 0 && hits(at, {at.x, axes.ys[iy - 1]})) expected |= 1u << (route_neg_y - 1);
        // Cells are stored row by row, nx to a row, so {2, 1} on a grid 5 wide is entry 7. The
        // casts make a failure print numbers, since a std::uint8_t would print as a character.
        ASSERT_EQ(int(blocked[iy * nx + ix]), int(expected)) << "cell " << ix << ", " << iy;
        marked += expected != 0 ? 1 : 0;
      }
    }
  }
  // Keeps the test from passing on empty ground: two tables of zeros would agree as well.
  EXPECT_GT(marked, 1000u);
}

// A stub point deep inside a box (a frame around both ends) leaves the grid search nothing to find: the
// router skips it on that ground, so the search itself must agree, whatever else is around.
TEST(RouteGridSearch, AnEndDeepInsideABoxHasNoGridRoute) {
  std::mt19937 random(97);
  std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
  std::uniform_real_distribution<float> size(10.0f, 120.0f);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const Vec2 p0{coordinate(random), coordinate(random)};
    const Vec2 p1{coordinate(random), coordinate(random)};
    // Ends this close could share a grid cell, and then a route exists without any move, whatever
    // surrounds them.
    if (std::abs(p0.x - p1.x) <= 2.0f && std::abs(p0.y - p1.y) <= 2.0f) continue;
    // Even rounds enclose the start and odd rounds the end, so the search must fail both when it
    // cannot get out and when it cannot get in.
    const Vec2 inside = round % 2 == 0 ? p0 : p1;
    KeptObstacles obstacles;
    // Just over 3 from the point on its nearest side.
    const core::Rect frame{inside.x - 3.5f, inside.y - 3.5f - size(random), inside.x + 800.0f, inside.y + 900.0f};
    // The frame also stands as its own grown box, which is what moves are tested against, so the
    // nearest edge stays 3.5 away instead of moving out by 12.
    obstacles.push_back({frame, frame, nullptr});
    for (int k = 0; k < 10; ++k) {
      const float x = coordinate(random), y = coordinate(random);
      const core::Rect box{x, y, x + size(random), y + size(random)};
      obstacles.push_back({box, {box.min_x - 12, box.min_y - 12, box.max_x + 12, box.max_y + 12}, nullptr});
    }
    const RouteGridAxes axes = route_grid_axes(p0, p1, obstacles);
    for (const std::uint8_t direction : {route_none, route_pos_x, route_neg_y}) {
      EXPECT_FALSE(route_grid_search(axes, p0, p1, direction, obstacles, 0.0f));
    }
  }
}

TEST(FlattenPolyline, CurvedSegmentsBecomeTwelvePoints) {
  const std::vector<Vec2> points{{0, 0}, {100, 0}, {200, 100}};
  std::vector<core::PolylineHandle> handles(3);
  handles[1].out = Vec2{50, 0};
  handles[2].in = Vec2{0, -50};
  const Route flat = flatten_polyline(points, std::span<const core::PolylineHandle>(handles));
  // The straight first segment gives its two ends and the curved second one adds 12 points: 2 + 12
  // = 14.
  ASSERT_EQ(flat.size(), 14u);
  EXPECT_EQ(flat[0], points[0]);
  EXPECT_EQ(flat[1], points[1]);
  EXPECT_NEAR(flat.back().x, 200, 1e-3);
  EXPECT_NEAR(flat.back().y, 100, 1e-3);
  EXPECT_EQ(flatten_polyline(points, std::nullopt), (Route{{0, 0}, {100, 0}, {200, 100}}));
  // A short handle list leaves the later segments straight.
  const std::vector<core::PolylineHandle> one(1, core::PolylineHandle{std::nullopt, Vec2{1, 1}});
  EXPECT_EQ(flatten_polyline(points, std::span<const core::PolylineHandle>(one)).size(), 3u);
  EXPECT_EQ(flatten_polyline(std::vector<Vec2>{{4, 4}}, std::nullopt), (Route{{4, 4}}));
}

// Random boxes around two random ends, some ends bound to a side of a box that holds them.
struct Scene {
  Vec2 start, end;
  RouteSide start_side = free_side, end_side = free_side;
  std::vector<RouteObstacle> obstacles;
};
Scene random_scene(std::mt19937& rng) {
  std::uniform_real_distribution<float> coordinate(-400, 400);
  std::uniform_real_distribution<float> size(10, 120);
  std::uniform_int_distribution<int> count(1, 14);
  // Six codes for four sides: 4 and 5 leave the end free, which happens in about a third of the
  // draws.
  std::uniform_int_distribution<int> side(0, 5);
  Scene s;
  s.start = {coordinate(rng), coordinate(rng)};
  s.end = {coordinate(rng), coordinate(rng)};
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    const float x = coordinate(rng), y = coordinate(rng);
    s.obstacles.push_back(box(x, y, x + size(rng), y + size(rng)));
  }
  // A bound end sits on the middle of its box's side.
  const auto bind = [&](Vec2& end, RouteSide& end_side) {
    const int code = side(rng);
    if (code > 3) return;
    end_side = static_cast<RouteSide>(code);
    const float w = size(rng) / 2, h = size(rng) / 2;
    // Steps back from the end by half the box. For code 1, an end at {100, 0} and w = 30, the
    // centre is {70, 0} and the box spans x 40 to 100, which puts the end on its right side.
    const Vec2 c = end - Vec2{code == 1 ? w : code == 3 ? -w : 0, code == 0 ? h : code == 2 ? -h : 0};
    s.obstacles.push_back(box(c.x - w, c.y - h, c.x + w, c.y + h));
  };
  bind(s.start, s.start_side);
  bind(s.end, s.end_side);
  return s;
}

TEST(RouteOrthogonal, GeneratedScenesNeverHitAndDeclineOnlyWhenEveryStubbedCandidateHits) {
  std::mt19937 rng(20260517);
  int routed = 0;
  for (int i = 0; i < 200; ++i) {
    const Scene s = random_scene(rng);
    const Near n = near_obstacles(s.start, s.end, s.obstacles);
    for (const float weight : {0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "scene " << i << " weight " << weight);
      const auto route = route_orthogonal(s.start, s.end, s.start_side, s.end_side, s.obstacles, 48, weight);
      if (route) {
        ++routed;
        EXPECT_FALSE(route_hits_obstacles(*route, n.kept, n.inflated, s.start_side, s.end_side));
        EXPECT_EQ(route->front(), s.start);
        EXPECT_EQ(route->back(), s.end);
        continue;
      }
      // With nothing near, declining is the expected answer and there is no candidate to blame.
      if (n.kept.empty()) continue;
      const float stub = route_stub(s.start, s.end, 48);
      for (const Route& c : route_candidates(s.start, s.end, s.start_side, s.end_side)) {
        // Repeats the router's own preparation: stubs go in first and simplifying comes after, so
        // that stub points on a straight leg vanish again. A refusal is justified only if the
        // result hits something for every candidate.
        const Route stubbed = simplify_route(add_route_stubs(c, s.start_side, s.end_side, stub));
        EXPECT_TRUE(route_hits_obstacles(stubbed, n.kept, n.inflated, s.start_side, s.end_side));
      }
    }
  }
  // There are 200 scenes with two weights, so 400 calls, and more than half must give a route.
  // Otherwise a router that declined too often could slip through.
  EXPECT_GT(routed, 200);
}

// Counts the processor time of the calling thread, so waiting for other processes does not use up
// the limit below. One second and 500,000,000 ns give 1500.
double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool instrumented = true;
#else
constexpr bool instrumented = false;
#endif

TEST(RouteOrthogonal, DenseNeighbourhoodSkipsTheGridAndAnswersQuickly) {
  // 600 boxes scattered over the region: every edge is a grid line of its own, far more than 65,536 cells.
  std::mt19937 rng(600);
  std::uniform_real_distribution<float> coordinate(-300, 900);
  std::vector<RouteObstacle> dense;
  for (int i = 0; i < 600; ++i) {
    const float x = coordinate(rng), y = coordinate(rng);
    dense.push_back(box(x, y, x + 9, y + 7));
  }
  const Vec2 start{-330, -230}, end{900, 600};
  // Holds all 600 boxes, while the router first drops those outside the region, such as one that
  // starts above y = 800.
  KeptObstacles kept;
  for (const RouteObstacle& o : dense) {
    kept.push_back({o.box, {o.box.min_x - 12, o.box.min_y - 12, o.box.max_x + 12, o.box.max_y + 12}, nullptr});
  }
  EXPECT_FALSE(route_grid_searchable(route_grid_axes(start, end, kept), kept.size()));
  const double started = thread_cpu_ms();
  const auto route = route_orthogonal(start, end, free_side, free_side, dense, 24, 1);
  const double took = thread_cpu_ms() - started;
  // Sanitizers slow the code down many times over, so the limit would say nothing in such builds.
  // The check of the route itself still runs.
  if (!instrumented) {
    EXPECT_LT(took, 50.0);
  }
  // Both outcomes are accepted, a route from the candidates or none at all; only a route through
  // an obstacle fails.
  if (route) {
    const Near n = near_obstacles(start, end, dense);
    EXPECT_FALSE(route_hits_obstacles(*route, n.kept, n.inflated, free_side, free_side));
  }
}

}  // namespace
}  // namespace quillmere::plugins::line_element
