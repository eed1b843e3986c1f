// One container of 500 members laid out with a drag placeholder that moves every pass, as a grid of 20
// columns and as wrapping rows, beside a bare loop that writes 500 transforms; one row packing of the same
// members; and a run with nothing to do, which the gate ends at once.

#include <benchmark/benchmark.h>

#include <vector>

#include "layout/layout_arrangement.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "system/layout_system.hpp"

namespace {

using namespace quillmere;
using plugins::layout::LayoutContainer;
using plugins::layout::LayoutDragState;
using plugins::layout::LayoutItem;
using plugins::layout::LayoutSystem;

constexpr int member_count = 500;

struct LayoutBenchBoard {
  core::WorldContext world;
  core::InteractionState interaction;
  core::Entity container;
  std::vector<core::Entity> members;
  LayoutSystem system;

  explicit LayoutBenchBoard(std::uint32_t columns) {
    container = world.spawn();
    LayoutContainer settings;
    settings.mode = plugins::layout::LayoutMode::grid;
    settings.grid_columns = columns;
    (void)world.insert_component(container, settings);
    (void)world.insert_component(container, core::BoundingBox{{-2000, -1500}, {2000, 1500}});
    (void)world.insert_component(container, core::Transform{});
    for (int i = 0; i < member_count; ++i) {
      const core::Entity member = world.spawn();
      const float size = 40.0f + static_cast<float>(i % 7) * 10.0f;
      (void)world.insert_component(member, core::BoundingBox{{-size / 2, -size / 2}, {size / 2, size / 2}});
      (void)world.insert_component(member, core::Transform{});
      (void)world.insert_component(member, LayoutItem{container, i, {}, {}});
      members.push_back(member);
    }
    system.run(world, &interaction);
    world.changes.clear();
  }

  // Moves the placeholder to the next slot, then runs one frame.
  void pass(std::size_t index) {
    LayoutDragState drag;
    drag.dragged = members[3];
    drag.source_container = container;
    drag.target_container = container;
    drag.target_index = index % member_count;
    drag.dragged_size = {60, 60};
    plugins::layout::set_layout_drag_state(interaction, std::move(drag));
    system.run(world, &interaction);
    world.changes.clear();
  }
};

void LayoutPass(benchmark::State& state, std::uint32_t columns) {
  LayoutBenchBoard board(columns);
  std::size_t index = 0;
  for (auto _ : state) board.pass(index++);
  state.counters["passes"] = static_cast<double>(board.system.passes());
}
BENCHMARK_CAPTURE(LayoutPass, grid_20_columns, 20u)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(LayoutPass, flow, 0u)->Unit(benchmark::kMicrosecond);

void BareTransformWrites(benchmark::State& state) {
  LayoutBenchBoard board(20);
  float shift = 0.0f;
  for (auto _ : state) {
    shift += 1.0f;
    for (const core::Entity member : board.members) {
      auto transform = board.world.get_mut<core::Transform>(member);
      transform->position = {shift, shift};
      board.world.changes.mark_changed<core::Transform>(member);
    }
    board.world.changes.clear();
  }
}
BENCHMARK(BareTransformWrites)->Unit(benchmark::kMicrosecond);

// The members of the board above as the arrangements see them.
std::vector<plugins::layout::LayoutMemberRecord> bench_member_records() {
  std::vector<plugins::layout::LayoutMemberRecord> members(member_count);
  for (int i = 0; i < member_count; ++i) {
    members[i].entity = core::Entity{static_cast<std::uint32_t>(i), 1};
    members[i].visual_w = members[i].visual_h = 40.0f + static_cast<float>(i % 7) * 10.0f;
  }
  return members;
}

void FlowRowPacking(benchmark::State& state) {
  const auto members = bench_member_records();
  for (auto _ : state) {
    auto rows = plugins::layout::flow_rows(members, 3952.0f, 16.0f, 16.0f, 0.5f);
    benchmark::DoNotOptimize(rows.total_height);
  }
}
BENCHMARK(FlowRowPacking)->Unit(benchmark::kMicrosecond);

// The whole flow arrangement of the same members in a box they overflow, so that the scale is bisected.
void FlowArrangement(benchmark::State& state) {
  const auto members = bench_member_records();
  LayoutContainer container;
  const auto box = plugins::layout::layout_content_box(container, {0, 0}, 1000, 1000);
  for (auto _ : state) {
    auto targets = plugins::layout::arrange_flow(container, box, members);
    benchmark::DoNotOptimize(targets.data());
  }
}
BENCHMARK(FlowArrangement)->Unit(benchmark::kMicrosecond);

void IdleRun(benchmark::State& state) {
  LayoutBenchBoard board(20);
  for (auto _ : state) board.system.run(board.world, &board.interaction);
  state.counters["passes"] = static_cast<double>(board.system.passes());
}
BENCHMARK(IdleRun)->Unit(benchmark::kNanosecond);

}  // namespace
