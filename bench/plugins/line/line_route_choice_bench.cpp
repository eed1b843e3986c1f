#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line/system/polyline_ends.hpp"
#include "quillmere/plugins/line/system/route_choice.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/routing.hpp"

// The choice of a bound elbow connector's sides and path among 50 and 300 shapes, with and without a wall
// between the targets that no short route clears, each beside one router call between the stored sides on
// the same board (the choice makes up to 16 of them), and the curved
// side search of one connector with both ends automatic and six points.
namespace {

namespace core = quillmere::core;
namespace line = quillmere::plugins::line;
namespace element = quillmere::plugins::line_element;
using core::Vec2;

core::Entity add_box(core::WorldContext& world, float x, float y, float size) {
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::Connectable{});
  (void)world.insert_component(entity, core::BoundingBox{{-size / 2, -size / 2}, {size / 2, size / 2}});
  core::Transform transform;
  transform.position = {x, y};
  (void)world.insert_component(entity, transform);
  core::Geometry geometry;
  geometry.kind = core::Geometry::rect;
  geometry.values = {size, size, 0};
  (void)world.insert_component(entity, geometry);
  return entity;
}

core::PolylineGeometry elbow_geometry(const std::vector<Vec2>& points) {
  core::PolylineGeometry geometry;
  geometry.orthogonal = true;
  geometry.points = points;
  return geometry;
}

// Two targets of 100 at (0, 0) and (600, 300) with `count` shapes of 50 on a 140-unit grid around and
// between them, and the elbow connector that joins them (right side to left side).
struct RouteBoard {
  core::WorldContext world;
  core::Entity start_target;
  core::Entity end_target;
  core::Entity connector;
  std::vector<Vec2> points{{50, 0}, {300, 0}, {300, 300}, {550, 300}};

  // `walled` adds a wall across the whole board between the targets, so that no short route is clear.
  explicit RouteBoard(int count, bool walled = false) {
    start_target = add_box(world, 0, 0, 100);
    end_target = add_box(world, 600, 300, 100);
    if (walled) {
      const core::Entity wall = add_box(world, 300, 150, 40);
      (void)world.insert_component(wall, core::BoundingBox{{-20, -600}, {20, 600}});
    }
    const int per_row = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count)))) + 1;
    int placed = 0;
    for (int i = 0; placed < count; ++i) {
      const float x = -420.0f + static_cast<float>(i % per_row) * 140.0f + 70.0f;
      const float y = -420.0f + static_cast<float>(i / per_row) * 140.0f + 70.0f;
      const bool on_target = (std::abs(x) < 90 && std::abs(y) < 90) || (std::abs(x - 600) < 90 && std::abs(y - 300) < 90);
      if (on_target) continue;
      add_box(world, x, y, 50);
      ++placed;
    }
    connector = world.spawn();
    (void)world.insert_component(connector, elbow_geometry(points));
    (void)world.insert_component(connector, core::Transform{});
  }

  element::BindingEndpoint end_on(core::Entity target, element::BindingSide side) const {
    element::BindingEndpoint end;
    end.target = target;
    end.anchor = element::BindingAnchor::AutoCenter;
    end.side = side;
    return end;
  }
};

void BM_ChooseElbowRoute(benchmark::State& state) {
  RouteBoard board(static_cast<int>(state.range(0)), state.range(1) != 0);
  const auto start = board.end_on(board.start_target, element::BindingSide::Right);
  const auto end = board.end_on(board.end_target, element::BindingSide::Left);
  const core::Transform start_transform = *board.world.get<core::Transform>(board.start_target);
  const core::Transform end_transform = *board.world.get<core::Transform>(board.end_target);
  for (auto _ : state) {
    auto route = line::choose_elbow_route(board.connector, start, end, board.world, board.points, false,
                                          start_transform, end_transform);
    benchmark::DoNotOptimize(route);
  }
}
BENCHMARK(BM_ChooseElbowRoute)->ArgNames({"shapes", "walled"})->ArgsProduct({{50, 300}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The reference: one router call between the stored sides' anchors, obstacles gathered beforehand.
void BM_RouteBetweenStoredSides(benchmark::State& state) {
  RouteBoard board(static_cast<int>(state.range(0)), state.range(1) != 0);
  const auto obstacles = line::collect_obstacles(board.world, {}, nullptr);
  const Vec2 from{50, 0};
  const Vec2 to{550, 300};
  for (auto _ : state) {
    auto route = element::route_orthogonal_default(from, to, 1, 3, obstacles);
    benchmark::DoNotOptimize(route);
  }
}
BENCHMARK(BM_RouteBetweenStoredSides)->ArgNames({"shapes", "walled"})->ArgsProduct({{50, 300}, {0, 1}})->Unit(benchmark::kMicrosecond);

void BM_CurveSideSearch(benchmark::State& state) {
  RouteBoard board(0);
  element::LineBinding binding;
  binding.start = board.end_on(board.start_target, element::BindingSide::Right);
  binding.end = board.end_on(board.end_target, element::BindingSide::Left);
  core::PolylineGeometry curve;
  curve.points = {{50, 0}, {150, 40}, {250, 120}, {350, 200}, {450, 260}, {550, 300}};
  curve.auto_smooth = true;
  const auto handles = *element::polyline_handles(curve);
  const auto target = [&](core::Entity entity) {
    const core::Transform transform = *board.world.get<core::Transform>(entity);
    return line::EndTarget{transform, core::Rect{transform.position.x - 50, transform.position.y - 50,
                                                 transform.position.x + 50, transform.position.y + 50}};
  };
  const line::EndTarget start_target = target(board.start_target);
  const line::EndTarget end_target = target(board.end_target);
  for (auto _ : state) {
    auto best = line::search_curve_sides(board.world, binding, curve.points, handles, start_target, end_target);
    benchmark::DoNotOptimize(best);
  }
}
BENCHMARK(BM_CurveSideSearch)->Unit(benchmark::kMicrosecond);

}  // namespace
