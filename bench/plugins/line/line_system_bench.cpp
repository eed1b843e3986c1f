#include <benchmark/benchmark.h>

#include <cstddef>
#include <optional>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/connectable.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/line/system/end_reattachment.hpp"
#include "quillmere/plugins/line/system/line_system.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

// The connector system on a board of 10,000 straight connectors, half of them bound: an idle frame, and the
// frame after one target bound by 500 of them moved by (30, 0), with its phase times as counters. Beside it,
// in the same run, the bindings phase alone after the same move, once with the 500 connectors bound and
// once with them unbound: the difference is the cost of the 500 re-attachments.
namespace {

namespace core = quillmere::core;
namespace line = quillmere::plugins::line;
namespace element = quillmere::plugins::line_element;
using core::Vec2;

constexpr int connector_count = 10'000;
constexpr int hub_connectors = 500;
constexpr int other_targets = 100;
constexpr float hub_step = 30.0f;

core::Entity add_box(core::WorldContext& world, Vec2 at, float size, std::int32_t z) {
  const core::Entity entity = world.spawn();
  (void)world.insert_component(entity, core::Connectable{});
  (void)world.insert_component(entity, core::BoundingBox{{-size / 2, -size / 2}, {size / 2, size / 2}});
  core::Transform transform;
  transform.position = at;
  (void)world.insert_component(entity, transform);
  (void)world.insert_component(entity, core::ZIndex{z, core::ZIndex::normal_layer});
  return entity;
}

core::Entity add_connector(core::WorldContext& world, Vec2 start, Vec2 end, std::optional<core::Entity> target) {
  const core::Entity entity = world.spawn();
  core::LineGeometry geometry;
  geometry.start = start;
  geometry.end = end;
  geometry.thickness = 2;
  const core::Rect bounds = element::line_bounds(geometry);
  (void)world.insert_component(entity, geometry);
  (void)world.insert_component(entity, core::Transform{});
  (void)world.insert_component(entity, core::BoundingBox{{bounds.min_x, bounds.min_y}, {bounds.max_x, bounds.max_y}});
  if (target) {
    element::BindingEndpoint end_point;
    end_point.target = *target;
    end_point.anchor = element::BindingAnchor::AutoCenter;
    end_point.side = element::BindingSide::Left;
    element::LineBinding binding;
    binding.end = end_point;
    (void)world.insert_component(entity, binding);
  }
  return entity;
}

// The board: a hub box at (0, 0) with 500 connectors coming in from the left, 4,500 connectors bound to 100
// boxes on a grid far off, and 5,000 free connectors. `bind_hub` false leaves the hub's connectors unbound.
struct Board {
  core::WorldContext world;
  line::LineSystem system;
  core::InteractionState state;
  core::Entity hub;
  core::Entity first_hub_connector;
  bool hub_right = false;

  explicit Board(bool bind_hub = true) {
    hub = add_box(world, {0, 0}, 100, 3);
    std::vector<core::Entity> targets;
    for (int i = 0; i < other_targets; ++i) {
      targets.push_back(add_box(world, {5'000.0f + 300.0f * (i % 10), 300.0f * (i / 10)}, 100, i));
    }
    for (int i = 0; i < hub_connectors; ++i) {
      const Vec2 start{-2'000.0f, -1'000.0f + 4.0f * static_cast<float>(i)};
      const auto target = bind_hub ? std::optional(hub) : std::nullopt;
      const core::Entity connector = add_connector(world, start, {-50, 0}, target);
      if (i == 0) first_hub_connector = connector;
    }
    const int bound_elsewhere = connector_count / 2 - hub_connectors;
    for (int i = 0; i < bound_elsewhere; ++i) {
      const core::Entity target = targets[static_cast<std::size_t>(i % other_targets)];
      const Vec2 centre = world.get<core::Transform>(target)->position;
      add_connector(world, {centre.x - 600.0f, centre.y + static_cast<float>(i % 40)}, {centre.x - 50, centre.y},
                    target);
    }
    for (int i = 0; i < connector_count / 2; ++i) {
      const float y = 20'000.0f + 3.0f * static_cast<float>(i);
      add_connector(world, {0, y}, {400, y}, std::nullopt);
    }
    // The first frame takes every target's snapshot and stacks every bound connector.
    system.run(world, &state);
    world.changes.clear();
  }

  // How far the first hub connector's end lies from the hub's left side: 0 once it is re-attached.
  double hub_end_offset() const {
    const float left_side = world.get<core::Transform>(hub)->position.x - 50;
    return world.get<core::LineGeometry>(first_hub_connector)->end.x - left_side;
  }

  // Moves the hub by (30, 0), back and forth so that every frame re-attaches.
  void move_hub() {
    core::Transform transform = *world.get<core::Transform>(hub);
    transform.position.x += hub_right ? -hub_step : hub_step;
    hub_right = !hub_right;
    (void)world.insert_component(hub, transform);
  }
};

void BM_LineSystemIdleFrame(benchmark::State& state) {
  Board board;
  for (auto _ : state) board.system.run(board.world, &board.state);
  const auto& times = board.system.last_times();
  state.counters["phases_ran"] = times.geometric_phases ? 1 : 0;
}
BENCHMARK(BM_LineSystemIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_LineSystemFrameAfterHubMove(benchmark::State& state) {
  Board board;
  line::LineUpdateTimes sum;
  for (auto _ : state) {
    state.PauseTiming();
    board.move_hub();
    state.ResumeTiming();
    board.system.run(board.world, &board.state);
    state.PauseTiming();
    const auto& times = board.system.last_times();
    sum.bake += times.bake;
    sum.bindings += times.bindings;
    sum.z += times.z;
    sum.pending_labels += times.pending_labels;
    sum.cleanup += times.cleanup;
    board.world.changes.clear();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["bake_ms"] = sum.bake / n;
  state.counters["bindings_ms"] = sum.bindings / n;
  state.counters["z_ms"] = sum.z / n;
  state.counters["pending_labels_ms"] = sum.pending_labels / n;
  state.counters["cleanup_ms"] = sum.cleanup / n;
  state.counters["bindings_us_per_hub_connector"] = sum.bindings / n * 1000.0 / hub_connectors;
  state.counters["hub_end_offset"] = board.hub_end_offset();
}
BENCHMARK(BM_LineSystemFrameAfterHubMove)->Unit(benchmark::kMillisecond);

// The bindings phase alone after the move, the hub's connectors bound (`range(0)` 1) or unbound (0).
void BM_ReattachAfterHubMove(benchmark::State& state) {
  Board board(state.range(0) == 1);
  for (auto _ : state) {
    state.PauseTiming();
    board.move_hub();
    state.ResumeTiming();
    line::reattach_bound_ends(board.world, &board.state, board.system.drag_cache);
    state.PauseTiming();
    board.world.changes.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReattachAfterHubMove)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
