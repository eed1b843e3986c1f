/*
 * Checks the spatial index that route code asks for nearby obstacles and connector paths against
 * plain walks of the same board, which serve as the truth. Random boards come from fixed seeds, so
 * a failing board can be met again on the next run. The first test feeds bare rectangles to the
 * buckets, and the next ones query the index directly, with and without the interaction state. The
 * later ones compute route choices and drag routes once with the index and once without and demand
 * equal results, and the last keeps one set of obstacles across the indexes of a drag.
 */
#include "quillmere/plugins/line/system/route_board.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "plugins/line/tool/tool_world.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line/system/polyline_ends.hpp"
#include "quillmere/plugins/line/system/route_choice.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;

// Sets t and local_y whatever the anchor, so one helper serves every kind: a fixed side reads t as
// a fraction along the side, a fixed point reads t and local_y as an offset from the target's
// centre.
BindingEndpoint end_on(core::Entity target, BindingAnchor anchor, BindingSide side) {
  BindingEndpoint end;
  end.target = target;
  end.anchor = anchor;
  end.side = side;
  end.t = 0.35f;
  end.local_y = 4.0f;
  return end;
}

// A wide board: clusters of boxes of every size (a few as large as frames), some turned, some hung under a
// parent, shape outlines, and connectors of every kind, straight, curved and elbow, on and off the paths
// that routes between two of the boxes take.
struct RandomBoard {
  core::WorldContext world;
  // Holds 126 boxes once built, the 120 scattered ones first and the six equal ones last. The
  // tests pick from it by index, with fixed numbers up to 100, so it must not shrink below that.
  std::vector<core::Entity> boxes;
  std::vector<core::Entity> connectors;

  // Every draw comes from the caller's generator, taken by reference, so successive boards in one
  // test differ, and a draw added or removed here changes everything drawn after it.
  explicit RandomBoard(std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const auto between = [&](float low, float high) { return low + unit(random) * (high - low); };
    // The number of boxes stays the same while the board's half width runs from 800 to 6000, which
    // gives crowded boards as well as sparse ones.
    const float spread = between(800.0f, 6000.0f);
    for (int i = 0; i < 120; ++i) {
      // About one box in twenty is 600 to 2400 wide, so that an obstacle can reach far beyond the
      // place where its centre lies.
      const float size = unit(random) < 0.05f ? between(600, 2400) : between(10, 200);
      const auto kind = unit(random) < 0.3f ? std::optional(core::Geometry::rect) : std::nullopt;
      const core::Entity box = test::connectable_box(world, between(-spread, spread), between(-spread, spread), size,
                                                     between(0.3f, 1.5f) * size, kind);
      if (unit(random) < 0.1f) {
        core::Transform turned = *world.get<core::Transform>(box);
        turned.rotation = between(-1.0f, 1.0f);
        (void)world.insert_component(box, turned);
      }
      // A parent is picked only among the boxes made before this one, so these links cannot form a
      // cycle. The factor 0.99 keeps the index below the size: with 50 boxes the highest draw
      // gives 49.5, cut to 49.
      if (unit(random) < 0.08f && !boxes.empty()) {
        (void)world.insert_component(box, core::Parent{boxes[static_cast<std::size_t>(unit(random) * 0.99f * boxes.size())]});
      }
      boxes.push_back(box);
    }
    // Equal boxes side by side: the router's channels between them follow the order it is given them in.
    for (int i = 0; i < 6; ++i) boxes.push_back(test::connectable_box(world, 100.0f + 60.0f * i, 40.0f, 40, 40));
    for (int i = 0; i < 40; ++i) {
      const core::Entity connector = world.spawn();
      const Vec2 a{between(-spread, spread), between(-spread, spread)};
      const Vec2 b = a + Vec2{between(-900, 900), between(-900, 900)};
      // One draw settles the kind: below 0.2 a curved line, up to 0.4 a straight one, up to 0.8 an
      // elbow polyline, and above that a polyline with handles.
      const float kind = unit(random);
      if (kind < 0.4f) {
        core::LineGeometry line;
        line.start = a;
        line.end = b;
        if (kind < 0.2f) {
          line.ctrl1 = a + Vec2{120, 0};
          line.ctrl2 = b - Vec2{0, 120};
        }
        (void)world.insert_component(connector, line);
      } else {
        core::PolylineGeometry polyline;
        // The middle point takes its x from b and its y from a, so the first run is horizontal and
        // the second vertical.
        polyline.points = {a, {b.x, a.y}, b};
        polyline.orthogonal = kind < 0.8f;
        if (!polyline.orthogonal) {
          polyline.handles = std::vector<core::PolylineHandle>(3);
          (*polyline.handles)[0].out = Vec2{40, 30};
          (*polyline.handles)[1].in = Vec2{-40, 0};
        }
        (void)world.insert_component(connector, polyline);
      }
      (void)world.insert_component(connector, core::Transform{});
      (void)world.insert_component(connector, core::BoundingBox{{std::min(a.x, b.x), std::min(a.y, b.y)},
                                                                {std::max(a.x, b.x), std::max(a.y, b.y)}});
      connectors.push_back(connector);
    }
  }
};

// Rectangles added again where they now lie, inside the grid, beyond it and across too many cells, are
// found there and where they were, each once, beside every built one that meets the area.
TEST(RectBuckets, AddedRectanglesAreFoundWhereTheyNowLieEachOnce) {
  std::mt19937 random(12);
  std::uniform_real_distribution<float> coordinate(-3000.0f, 3000.0f);
  std::uniform_real_distribution<float> extent(0.0f, 400.0f);
  // The reach scales the position but not the size. With 4 a corner can lie 12,000 out, while the
  // built rectangles end by 3,400, so such a rectangle usually falls outside the area the grid was
  // built for.
  const auto random_rect = [&](float reach) {
    const float x = coordinate(random) * reach, y = coordinate(random) * reach;
    return core::Rect{x, y, x + extent(random), y + extent(random)};
  };
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    std::vector<core::Rect> built;
    for (int i = 0; i < 300; ++i) built.push_back(random_rect(1.0f));
    RectBuckets buckets;
    buckets.build(built);
    // Every place a rectangle was ever at.
    std::vector<std::vector<core::Rect>> places;
    // The index in this list is the id the buckets use, the same as the position in the built
    // list.
    for (const core::Rect& rect : built) places.push_back({rect});
    // With 120 additions over 300 ids some ids are drawn more than once, so a rectangle can have
    // three or more places on record.
    for (int i = 0; i < 120; ++i) {
      const auto id = static_cast<std::uint32_t>(random() % built.size());
      core::Rect moved = random_rect(i % 10 == 0 ? 4.0f : 1.0f);
      // Five of the additions are 40,000 wide, far wider than the whole built area, to reach the
      // case of a rectangle that spans too many cells.
      if (i % 25 == 0) moved.max_x = moved.min_x + 40'000.0f;
      // Adding does not take the earlier place away, which is why the new one is appended to the
      // record instead of replacing the old one.
      buckets.add(id, moved);
      places[id].push_back(moved);
    }
    for (int query = 0; query < 60; ++query) {
      const core::Rect area = random_rect(query % 6 == 0 ? 4.0f : 1.0f);
      std::vector<std::uint32_t> found;
      buckets.candidates(area, found);
      // The buckets promise no order here, so the check works on a sorted copy: equal ids then
      // stand side by side and lookups can be binary searches.
      std::vector<std::uint32_t> sorted = found;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "an id listed twice";
      for (std::uint32_t id = 0; id < places.size(); ++id) {
        const bool meets = std::any_of(places[id].begin(), places[id].end(),
                                       [&](const core::Rect& place) { return core::rects_intersect(place, area); });
        // Only misses fail. An id whose places all lie outside the area may still be listed, since
        // the buckets give candidates and not exact answers.
        if (meets) {
          EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), id)) << "missed " << id;
        }
      }
    }
  }
}

TEST(RouteBoardIndex, ObstaclesMeetingAnAreaAreTheWalksBoxesThatMeetItInWalkOrder) {
  std::mt19937 random(77);
  std::uniform_real_distribution<float> coordinate(-4000.0f, 4000.0f);
  std::uniform_real_distribution<float> reach(0.0f, 1500.0f);
  for (int board_number = 0; board_number < 8; ++board_number) {
    RandomBoard board(random);
    core::InteractionState state;
    // One box is shown 700 to the right and 300 lower than it is stored, so the walks with and
    // without the state give different rectangles and a mix-up of the two shows.
    core::Transform shown = *board.world.get<core::Transform>(board.boxes[3]);
    shown.position = shown.position + Vec2{700, -300};
    state.set_transform_override(board.boxes[3], shown);
    RouteBoardIndex index(board.world, &state);
    for (const bool with_state : {false, true}) {
      const std::vector<core::Rect> all = collect_obstacle_rects(board.world, {}, with_state ? &state : nullptr);
      // The count takes no area, so it must equal the length of the full walk.
      EXPECT_EQ(index.obstacle_count({}, with_state), all.size());
      for (int query = 0; query < 30; ++query) {
        const float x = coordinate(random);
        const float y = coordinate(random);
        const core::Rect area{x, y, x + reach(random), y + reach(random)};
        std::vector<core::Rect> expected;
        for (const core::Rect& rect : all) {
          if (core::rects_intersect(rect, area)) expected.push_back(rect);
        }
        std::vector<core::Rect> found;
        index.obstacles_meeting(area, {}, with_state, found);
        // Comparing the vectors whole checks the order too, which must be that of the walk and not
        // that of the grid cells.
        EXPECT_EQ(found, expected);
      }
    }
    // Two counts and sixty queries went through this index, yet the board was walked only twice,
    // for the two views with and without the state.
    EXPECT_EQ(index.walks(), 2u);
  }
}

TEST(RouteBoardIndex, AConnectorReadAgainIsFoundWhereItNowRuns) {
  std::mt19937 random(5);
  RandomBoard board(random);
  RouteBoardIndex index(board.world, nullptr);
  // Connector ends lie at most 6,900 from the origin on either axis, so nothing on the random
  // board comes near this area before the edits.
  const core::Rect far{50'000, 50'000, 50'100, 50'100};
  std::vector<ConnectorPath> found;
  // Asking once before the edits makes sure that the index has already answered from the old
  // geometry when the connectors move.
  index.connector_paths_meeting(far, core::Entity{}, {}, found);
  EXPECT_TRUE(found.empty());

  for (const core::Entity moved : {board.connectors[0], board.connectors[1], board.connectors[2]}) {
    // The kind of a connector is random, so both geometries are handled. Control points and
    // handles are dropped because they could bend the path out of the far area.
    if (auto line = board.world.get_mut<core::LineGeometry>(moved)) {
      line->start = {50'010, 50'010};
      line->end = {50'090, 50'020};
      line->ctrl1.reset();
      line->ctrl2.reset();
    } else if (auto polyline = board.world.get_mut<core::PolylineGeometry>(moved)) {
      polyline->points = {{50'010, 50'010}, {50'090, 50'010}, {50'090, 50'020}};
      polyline->handles.reset();
    }
    // The geometry was edited in place, so the index is told which connector to read again.
    index.connector_changed(moved);
  }
  found.clear();
  index.connector_paths_meeting(far, core::Entity{}, {}, found);
  // Exactly three also rules out a connector listed twice, under its old and its new place.
  ASSERT_EQ(found.size(), 3u);
  // Left out: the connector asking and its targets.
  found.clear();
  const std::array<core::Entity, 1> targets{board.connectors[1]};
  index.connector_paths_meeting(far, board.connectors[0], targets, found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].points.front(), (Vec2{50'010, 50'010}));
}

// The choice with the run's index and the choice walking the whole board agree on every board: the index
// only saves looking at what no step of the choice can meet.
TEST(RouteBoardIndex, ChoicesWithTheIndexAreThoseOfTheWholeBoard) {
  // One index serves up to 24 choices on a board, so an answer spoiled by an earlier choice would
  // show up in a later one.
  std::mt19937 random(4242);
  std::uniform_int_distribution<int> side(0, 3);
  std::uniform_int_distribution<int> anchor(0, 2);
  // Counts the pairs that really gave a route, so that the test cannot pass by skipping nearly
  // everything; 480 is the most it can reach.
  std::size_t compared = 0;
  for (int board_number = 0; board_number < 20; ++board_number) {
    SCOPED_TRACE(board_number);
    RandomBoard board(random);
    RouteBoardIndex index(board.world, nullptr);
    for (int pair = 0; pair < 12; ++pair) {
      const core::Entity a = board.boxes[static_cast<std::size_t>(random() % board.boxes.size())];
      const core::Entity b = board.boxes[static_cast<std::size_t>(random() % board.boxes.size())];
      if (a == b) continue;
      const core::Entity connector = board.connectors[static_cast<std::size_t>(pair) % board.connectors.size()];
      const auto start = end_on(a, static_cast<BindingAnchor>(anchor(random)), static_cast<BindingSide>(side(random)));
      const auto end = end_on(b, static_cast<BindingAnchor>(anchor(random)), static_cast<BindingSide>(side(random)));
      const auto ta = core::resolve_world_transform(board.world, a);
      const auto tb = core::resolve_world_transform(board.world, b);
      const RoutePath current{ta->position, {tb->position.x, ta->position.y}, tb->position};
      for (const bool keep_shape : {false, true}) {
        const auto walked = choose_elbow_route(connector, start, end, board.world, current, keep_shape, ta, tb);
        const auto indexed = choose_elbow_route(connector, start, end, board.world, current, keep_shape, ta, tb, &index);
        // Both must agree on whether there is a route before either is dereferenced below.
        ASSERT_EQ(walked.has_value(), indexed.has_value());
        if (!walked) continue;
        ++compared;
        EXPECT_EQ(indexed->route, walked->route);
        EXPECT_EQ(indexed->start_side, walked->start_side);
        EXPECT_EQ(indexed->end_side, walked->end_side);
      }
    }
  }
  EXPECT_GT(compared, 200u);
}

// A dragged elbow connector's route, computed with the run's index and with the whole board, frame after
// frame of a drag, comes out the same, with the router run as often.
TEST(RouteBoardIndex, DragRoutesWithTheIndexAreThoseOfTheWholeBoard) {
  std::mt19937 random(99);
  std::uniform_real_distribution<float> step(-30.0f, 30.0f);
  for (int board_number = 0; board_number < 20; ++board_number) {
    SCOPED_TRACE(board_number);
    RandomBoard board(random);
    const core::Entity a = board.boxes[static_cast<std::size_t>(random() % 100)];
    const core::Entity b = board.boxes[static_cast<std::size_t>(random() % 100 + 1)];
    const core::Entity connector = board.connectors[2];
    core::InteractionState state;
    state.dragging = true;
    // Each way of computing keeps its own cache through the whole drag. With a shared one the
    // second run could reuse what the first had stored and prove nothing.
    DragCache walked_cache;
    DragCache indexed_cache;
    core::Transform shown = *board.world.get<core::Transform>(a);
    const auto ta = core::resolve_world_transform(board.world, a);
    const auto tb = core::resolve_world_transform(board.world, b);
    for (int frame = 0; frame < 12; ++frame) {
      // On every third frame the box moves only 0.4 vertically, so the drag mixes tiny vertical
      // steps with larger ones.
      shown.position = shown.position + Vec2{step(random), frame % 3 == 0 ? 0.4f : step(random)};
      state.set_transform_override(a, shown);
      // The drag rewrites the connector's points, so this same starting geometry is put in place
      // before each of the two runs.
      core::PolylineGeometry geometry;
      geometry.orthogonal = true;
      geometry.points = {shown.position, {tb->position.x, shown.position.y}, tb->position};
      (void)board.world.insert_component(connector, geometry);
      EndTarget start_target{shown, core::transformed_aabb(*board.world.get<core::BoundingBox>(a), shown)};
      EndTarget end_target{*tb, core::transformed_aabb(*board.world.get<core::BoundingBox>(b), *tb)};
      const DragRouteEnds ends{BindingSide::Right, BindingSide::Left, start_target, end_target};
      apply_drag_route(board.world, connector, &state, ends, walked_cache);
      const auto walked = board.world.get<core::PolylineGeometry>(connector)->points;
      (void)board.world.insert_component(connector, geometry);
      // Built anew on each frame, because the override has moved the dragged box since the last
      // one.
      RouteBoardIndex index(board.world, &state);
      apply_drag_route(board.world, connector, &state, ends, indexed_cache, &index);
      EXPECT_EQ(board.world.get<core::PolylineGeometry>(connector)->points, walked);
      // Equal counts show that the index does not change when the cached route is used again, not
      // just that the final routes agree.
      EXPECT_EQ(indexed_cache.at(connector).router_runs, walked_cache.at(connector).router_runs);
      EXPECT_EQ(indexed_cache.at(connector).route, walked_cache.at(connector).route);
    }
    (void)ta;
  }
}


// The shown boxes a drag keeps from run to run answer every query as a fresh walk of the board would, frame
// after frame, with the dragged box and a box hung under it moving; the board is walked once, and again
// only after an edit of another element's box.
TEST(DragObstacles, KeptBoxesAnswerAsAFreshWalkAndAreWalkedOncePerDrag) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> step(-40.0f, 40.0f);
  std::uniform_real_distribution<float> place(-3000.0f, 3000.0f);
  for (int board_number = 0; board_number < 10; ++board_number) {
    SCOPED_TRACE(board_number);
    RandomBoard board(random);
    const core::Entity dragged = board.boxes[static_cast<std::size_t>(random() % 100)];
    const core::Entity child = board.boxes[static_cast<std::size_t>(random() % 100 + 100) % board.boxes.size()];
    // The draw for the child can land on the dragged box itself, which must not become its own
    // parent.
    if (child != dragged) (void)board.world.insert_component(child, core::Parent{dragged});
    // Building the board filled the change record. Emptying it leaves only the edits made during
    // the drag to be noticed.
    board.world.changes.clear();
    core::InteractionState state;
    state.dragging = true;
    // Outlives the index of a single frame and is handed to each new one, which is what lets the
    // walk be saved.
    DragObstacles kept;
    core::Transform shown = *board.world.get<core::Transform>(dragged);
    for (int frame = 0; frame < 10; ++frame) {
      shown.position = shown.position + Vec2{step(random), step(random)};
      state.set_transform_override(dragged, shown);
      if (frame == 6) {
        // Another element's box changes in the middle of the drag.
        const core::Entity edited = board.boxes[(static_cast<std::size_t>(random() % 50) + 3) % board.boxes.size()];
        core::Transform moved = *board.world.get<core::Transform>(edited);
        moved.position = moved.position + Vec2{300, -200};
        (void)board.world.insert_component(edited, moved);
      }
      RouteBoardIndex fresh(board.world, &state);
      RouteBoardIndex reused(board.world, &state, &kept);
      // Leaving out the child checks that exclusions work on kept boxes, for a box that moves with
      // its parent.
      const std::array<core::Entity, 1> excluded{child};
      EXPECT_EQ(reused.obstacle_count({}, true), fresh.obstacle_count({}, true));
      EXPECT_EQ(reused.obstacle_count(excluded, true), fresh.obstacle_count(excluded, true));
      for (int query = 0; query < 20; ++query) {
        const Vec2 at{place(random), place(random)};
        // The area is 200 to 1000 wide and 100 to 900 high, so it never turns inside out.
        const core::Rect area{at.x, at.y, at.x + 600 + step(random) * 10, at.y + 500 + step(random) * 10};
        std::vector<core::Rect> expected;
        std::vector<core::Rect> found;
        fresh.obstacles_meeting(area, {}, true, expected);
        reused.obstacles_meeting(area, {}, true, found);
        EXPECT_EQ(found, expected);
      }
      // Around the dragged box, where it is shown.
      std::vector<core::Rect> expected;
      std::vector<core::Rect> found;
      const core::Rect near{shown.position.x - 400, shown.position.y - 400, shown.position.x + 400,
                            shown.position.y + 400};
      fresh.obstacles_meeting(near, excluded, true, expected);
      reused.obstacles_meeting(near, excluded, true, found);
      EXPECT_EQ(found, expected);
      // Without this the edit of frame 6 would still be on record in the later frames and could
      // cause further walks.
      board.world.changes.clear();
    }
    // One walk on the first frame and one after the edit on frame 6; the other eight frames use
    // the kept boxes.
    EXPECT_EQ(kept.walks(), 2u);
  }
}

}  // namespace
}  // namespace quillmere::plugins::line
