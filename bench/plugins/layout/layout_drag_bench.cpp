// One pointer move of a layout drag over a container of 500 members, as a grid of 20 columns and as
// wrapping rows: moves that stay inside the slot's hover rect, and moves that change the slot each time;
// beside one listing of the container's members, which a slot change never repeats.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "model/container_members.hpp"
#include "model/layout_operations.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/layout/components.hpp"
#include "quillmere/plugins/layout/layout_plugin.hpp"

namespace {

using namespace quillmere;
using core::Vec2;
using plugins::layout::LayoutContainer;
using plugins::layout::LayoutItem;

constexpr int drag_bench_members = 500;
constexpr int drag_bench_per_row = 25;

class DragBenchBoxBehavior final : public core::ElementBehavior {};

struct DragBenchBoard {
  core::WorldContext world;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::InputState input;
  plugins::layout::LayoutPlugin plugin;
  core::Entity container;
  core::Entity dragged;

  core::Entity box(Vec2 centre, Vec2 size) {
    const core::Entity entity = world.spawn();
    (void)world.insert_component(entity, core::Transform{centre, {1, 1}, 0, 0});
    (void)world.insert_component(entity, core::BoundingBox{{-size.x / 2, -size.y / 2}, {size.x / 2, size.y / 2}});
    return entity;
  }

  // The container spans (0, 0) to (2000, 1600); its members stand in rows of 25, 60 × 60, 20 apart.
  explicit DragBenchBoard(std::uint32_t columns) {
    behaviors.push_back([](const core::WorldContext& w, core::Entity e) { return w.world.has<core::BoundingBox>(e); },
                        std::make_shared<DragBenchBoxBehavior>());
    container = box({1000, 800}, {2000, 1600});
    LayoutContainer settings;
    settings.mode = plugins::layout::LayoutMode::grid;
    settings.grid_columns = columns;
    (void)world.insert_component(container, settings);
    for (int i = 0; i < drag_bench_members; ++i) {
      const float x = 54.0f + static_cast<float>(i % drag_bench_per_row) * 80.0f;
      const float y = 54.0f + static_cast<float>(i / drag_bench_per_row) * 80.0f;
      const core::Entity member = box({x, y}, {60, 60});
      (void)world.insert_component(member, LayoutItem{container, i, {}, {}});
    }
    dragged = box({3000, 3000}, {60, 60});
    input.world_position = {3000, 3000};
    auto context = call();
    const core::Entity selection[] = {dragged};
    plugin.drag_start(context, selection);
  }

  core::ToolCallContext call() { return {world, input, behaviors, interaction}; }

  void move(Vec2 pointer) {
    input.world_position = pointer;
    auto context = call();
    plugin.drag_preview(context);
  }
};

// Two pointer positions inside one slot of the tenth row.
void DragMoveInsideHoverRect(benchmark::State& state, std::uint32_t columns) {
  DragBenchBoard board(columns);
  const Vec2 points[] = {{854, 774}, {856, 776}};
  board.move(points[0]);
  std::size_t step = 0;
  for (auto _ : state) {
    board.move(points[++step % 2]);
    benchmark::DoNotOptimize(board.interaction.preview_items.data());
  }
  const auto* drag = plugins::layout::layout_drag_state(board.interaction);
  state.counters["target_index"] = drag ? static_cast<double>(drag->target_index) : -1.0;
}
BENCHMARK_CAPTURE(DragMoveInsideHoverRect, grid_20_columns, 20u)->Unit(benchmark::kNanosecond);
BENCHMARK_CAPTURE(DragMoveInsideHoverRect, flow, 0u)->Unit(benchmark::kNanosecond);

// Alternates between a slot near the start and one near the end, so every move finds and shows a new slot.
void DragMoveChangingSlot(benchmark::State& state, std::uint32_t columns) {
  DragBenchBoard board(columns);
  const Vec2 points[] = {{94, 54}, {1814, 1494}};
  std::size_t step = 0;
  for (auto _ : state) {
    board.move(points[++step % 2]);
    benchmark::DoNotOptimize(board.interaction.preview_items.data());
  }
}
BENCHMARK_CAPTURE(DragMoveChangingSlot, grid_20_columns, 20u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(DragMoveChangingSlot, flow, 0u)->Unit(benchmark::kMicrosecond);

void DragCollectContainerMembers(benchmark::State& state) {
  DragBenchBoard board(20);
  for (auto _ : state) {
    auto members = plugins::layout::collect_container_members(board.world, board.behaviors, board.container);
    benchmark::DoNotOptimize(members.data());
  }
}
BENCHMARK(DragCollectContainerMembers)->Unit(benchmark::kMicrosecond);

}  // namespace
