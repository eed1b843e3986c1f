/*
 * Runs the connector system through simulated drags of a hub and checks how many connectors it
 * routes in a frame, what the others show meanwhile and where all of them finish. HubBoard holds
 * the world, the system and the interaction state, and its constructor leaves the board settled. A
 * drag frame is a transform override followed by one system run and a clearing of the recorded
 * changes; the hub's stored transform is written only after the drag. The board must then be
 * settled again before its final routes are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <vector>

#include "plugins/line/tool/tool_world.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line/system/line_system.hpp"
#include "quillmere/plugins/line_element/components.hpp"

namespace quillmere::plugins::line {
namespace {

using core::Vec2;
using line_element::BindingAnchor;
using line_element::BindingEndpoint;
using line_element::BindingSide;
using line_element::LineBinding;

// A 120 × 80 hub at the origin joined by elbow connectors to eight small boxes on a ring of 600, a wall
// halfway along each, settled by the connector system (its budget as the test sets it).
struct HubBoard {
  core::WorldContext world;
  LineSystem system;
  core::InteractionState state;
  core::Entity hub;
  std::vector<core::Entity> connectors;

  HubBoard() {
    hub = test::connectable_box(world, 0, 0, 120, 80);
    for (int i = 0; i < 8; ++i) {
      // Steps of 45 degrees, turned by 0.2 radians so that no target lies exactly on an axis
      // through the hub. For i = 0 the target is centred near (588, 119) and its wall near (294,
      // 60).
      const double angle = i * 2.0 * std::numbers::pi / 8.0 + 0.2;
      const float x = 600.0f * static_cast<float>(std::cos(angle));
      const float y = 600.0f * static_cast<float>(std::sin(angle));
      const core::Entity target = test::connectable_box(world, x, y, 40, 30);
      // A wall halfway, so that the router leads around something.
      (void)test::connectable_box(world, x * 0.5f, y * 0.5f, 90, 90);
      const core::Entity connector = world.spawn();
      core::PolylineGeometry polyline;
      polyline.orthogonal = true;
      // A provisional path with one corner, from the hub's centre to the target's; settle() below
      // lets the system replace it with a real route.
      polyline.points = {{0, 0}, {x, 0}, {x, y}};
      (void)world.insert_component(connector, polyline);
      (void)world.insert_component(connector, core::Transform{});
      (void)world.insert_component(connector, core::BoundingBox{});
      LineBinding binding;
      BindingEndpoint start;
      start.target = hub;
      // AutoCenter ends may change sides later, so Right and Left are only the sides the connector
      // starts with, even for targets left of the hub.
      start.anchor = BindingAnchor::AutoCenter;
      start.side = BindingSide::Right;
      binding.start = start;
      BindingEndpoint end;
      end.target = target;
      end.anchor = BindingAnchor::AutoCenter;
      end.side = BindingSide::Left;
      binding.end = end;
      (void)world.insert_component(connector, binding);
      connectors.push_back(connector);
    }
    settle();
  }

  // Runs the system until a frame leaves no change that could have moved a connector, and returns
  // the number of frames before that one. A result of 30 means it never became quiet. The changes
  // have to be examined before they are cleared, and clearing them keeps one frame's changes from
  // being counted in the next.
  int settle() {
    int frames = 0;
    for (; frames < 30; ++frames) {
      system.run(world, &state);
      const bool quiet = !connectors_may_have_moved(world.changes);
      world.changes.clear();
      if (quiet) break;
    }
    return frames;
  }

  // The hub shown moved by `by` over `frames` drag frames, then placed there and the drag ended.
  void drag(Vec2 by, int frames) {
    // A copy of the stored transform. Each frame's position is worked out from it instead of from
    // the previous frame, so rounding does not build up and the last frame shows the full move.
    const core::Transform start = *world.get<core::Transform>(hub);
    state.dragging = true;
    for (int f = 1; f <= frames; ++f) {
      core::Transform shown = start;
      shown.position = start.position + by * (static_cast<float>(f) / static_cast<float>(frames));
      state.set_transform_override(hub, shown);
      system.run(world, &state);
      world.changes.clear();
    }
    // The drag flag and the overrides go first, then the new position is stored. The system is not
    // run here, so the change stays recorded and the caller has to call settle() to get the final
    // routes.
    state.dragging = false;
    state.clear_transform_overrides();
    core::Transform placed = start;
    placed.position = start.position + by;
    (void)world.insert_component(hub, placed);
  }

  // Lists the paths in the order the connectors were created, which is the same on every HubBoard,
  // so the results of two boards can be compared directly.
  std::vector<std::vector<Vec2>> routes() const {
    std::vector<std::vector<Vec2>> out;
    for (const core::Entity c : connectors) out.push_back(world.get<core::PolylineGeometry>(c)->points);
    return out;
  }
};

// The same drag of the hub, once with every route made where it is met and once with one route a run: the
// budgeted drag puts routes off, shows them shifted meanwhile, and leaves the same routes when it ends.
TEST(DragRoutes, ABudgetedDragEndsWithTheRoutesOfOneThatRoutedEverythingAtOnce) {
  for (const Vec2 by : {Vec2{137, -61}, Vec2{-240, 35}, Vec2{12, 300}}) {
    SCOPED_TRACE(by.x);
    HubBoard at_once;
    // A billion milliseconds is more than eleven days, so the time limit never puts a route off.
    at_once.system.drag_route_budget.milliseconds = 1e9;
    at_once.drag(by, 12);
    at_once.settle();

    HubBoard budgeted;
    // Eight connectors hang on the hub, so with one route per run the others have to wait for
    // later frames.
    budgeted.system.drag_route_budget.most_routes = 1;
    const core::Transform start = *budgeted.world.get<core::Transform>(budgeted.hub);
    budgeted.state.dragging = true;
    std::size_t most_waiting = 0;
    // Spells out the frames of HubBoard::drag() because the checks have to run after each one. For
    // the move (137, -61), frame 6 of 12 shows the hub at (68.5, -30.5).
    for (int f = 1; f <= 12; ++f) {
      core::Transform shown = start;
      shown.position = start.position + by * (static_cast<float>(f) / 12.0f);
      budgeted.state.set_transform_override(budgeted.hub, shown);
      budgeted.system.run(budgeted.world, &budgeted.state);
      budgeted.world.changes.clear();
      EXPECT_LE(budgeted.system.last_times().drag_routes, 1u);
      // The largest count over the whole drag is kept, since a single frame may leave nothing
      // waiting.
      most_waiting = std::max(most_waiting, budgeted.system.last_times().drag_routes_waiting);
      // Every connector runs from the hub where it is shown, routed or shifted.
      for (const core::Entity connector : budgeted.connectors) {
        const auto& points = budgeted.world.get<core::PolylineGeometry>(connector)->points;
        // Half of the hub's 120 × 80 around its shown centre. With the centre at (68.5, -30.5), a
        // start point must have x from 8.5 to 128.5 and y from -70.5 to 9.5, give or take 0.5. The
        // first point is the hub's end because each binding starts there.
        const float hub_left = shown.position.x - 60.0f, hub_right = shown.position.x + 60.0f;
        const float hub_bottom = shown.position.y - 40.0f, hub_top = shown.position.y + 40.0f;
        const Vec2 first = points.front();
        EXPECT_TRUE(first.x >= hub_left - 0.5f && first.x <= hub_right + 0.5f && first.y >= hub_bottom - 0.5f &&
                    first.y <= hub_top + 0.5f)
            << first.x << ", " << first.y;
      }
    }
    EXPECT_GT(most_waiting, 0u) << "the budget never put a route off";
    budgeted.state.dragging = false;
    budgeted.state.clear_transform_overrides();
    core::Transform placed = start;
    placed.position = start.position + by;
    (void)budgeted.world.insert_component(budgeted.hub, placed);
    budgeted.settle();
    // Nothing cached for the drag may outlive it, or a later drag could begin with old data.
    EXPECT_TRUE(budgeted.system.drag_cache.empty());

    // Compared without a tolerance: the postponed routes must end up identical, not just close.
    EXPECT_EQ(budgeted.routes(), at_once.routes());
  }
}

// While the hub is dragged, a connector between two other elements is neither routed nor written.
TEST(DragRoutes, AConnectorNotBoundToTheDraggedElementIsLeftAlone) {
  HubBoard board;
  const core::Entity a = test::connectable_box(board.world, -900, 700, 60, 60);
  const core::Entity b = test::connectable_box(board.world, -300, 900, 60, 60);
  const core::Entity other = board.world.spawn();
  core::PolylineGeometry polyline;
  polyline.orthogonal = true;
  // Runs from the middle of a's right edge, -900 + 30 = -870, to the middle of b's left edge, -300
  // - 30 = -330.
  polyline.points = {{-870, 700}, {-500, 700}, {-500, 900}, {-330, 900}};
  (void)board.world.insert_component(other, polyline);
  (void)board.world.insert_component(other, core::Transform{});
  (void)board.world.insert_component(other, core::BoundingBox{});
  LineBinding binding;
  BindingEndpoint start;
  start.target = a;
  start.anchor = BindingAnchor::AutoCenter;
  start.side = BindingSide::Right;
  binding.start = start;
  // Copied from the start to take over its anchor; the target and the side are then replaced.
  BindingEndpoint end = start;
  end.target = b;
  end.side = BindingSide::Left;
  binding.end = end;
  (void)board.world.insert_component(other, binding);
  // Settling first gives this connector its final route and clears the recorded changes, so
  // whatever shows up later comes from the drag.
  board.settle();
  const auto settled = *board.world.get<core::PolylineGeometry>(other);

  // Fewer routes than the hub's eight connectors need, so the unrelated connector is checked while
  // the budget is under pressure.
  board.system.drag_route_budget.most_routes = 2;
  const core::Transform from = *board.world.get<core::Transform>(board.hub);
  board.state.dragging = true;
  for (int f = 1; f <= 6; ++f) {
    core::Transform shown = from;
    shown.position = from.position + Vec2{25.0f * static_cast<float>(f), 0};
    board.state.set_transform_override(board.hub, shown);
    board.system.run(board.world, &board.state);
    EXPECT_FALSE(board.system.drag_cache.contains(other));
    EXPECT_EQ(*board.world.get<core::PolylineGeometry>(other), settled);
    // Catches a write that stores the same points again, which the comparison above cannot see.
    // The type is looked up first because it has no entry in a frame that changed no polyline, and
    // the record is cleared only after this check.
    EXPECT_FALSE(board.world.changes.changed_by_type.contains(core::TypeId::of<core::PolylineGeometry>()) &&
                 board.world.changes.changed_by_type.at(core::TypeId::of<core::PolylineGeometry>()).contains(other));
    board.world.changes.clear();
  }
}

}  // namespace
}  // namespace quillmere::plugins::line
