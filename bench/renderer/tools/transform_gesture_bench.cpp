// One pointer move of a move gesture of K selected elements, each with two children, on a board of N
// elements, against a bare loop that writes the same K overrides. Snapping is left out (the gesture has no
// start box to snap), so the figures show the gesture's own cost and whether it grows with the board.

#include <chrono>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

namespace core = quillmere::core;
namespace renderer = quillmere::renderer;

// Overrides nothing, so the base class's default answers apply to these boxes.
class BoxBehavior final : public core::ElementBehavior {};

struct Board {
  // Needs 1 <= selected_count <= element_count: the stride element_count / selected_count is used
  // as a divisor, and it would be zero if more were selected than exist.
  Board(int selected_count, int element_count) {
    behaviors.push_back(
        [](const core::WorldContext& w, core::Entity e) { return static_cast<bool>(w.get<core::BoundingBox>(e)); },
        std::make_shared<BoxBehavior>());
    const int columns = 200;
    for (int i = 0; i < element_count; ++i) {
      const core::Entity e = world.spawn();
      const float x = static_cast<float>(i % columns) * 40.0f;
      // With 200 columns, i = 250 falls in column 50 of row 1, at (2000, 40).
      const float y = static_cast<float>(i / columns) * 40.0f;
      (void)world.insert_component(e, core::Transform{{x, y}, {1, 1}, 0, 0});
      (void)world.insert_component(e, core::BoundingBox{{0, 0}, {30, 30}});
      // Spread the selection over the board.
      if (i % (element_count / selected_count) == 0 && static_cast<int>(selected.size()) < selected_count) {
        // For 100 of 10,000 the stride is 100, picking 0, 100, up to 9,900. The size test matters
        // when the division leaves a remainder: 3 of 10 has stride 3 and would hit 0, 3, 6 and 9,
        // so the fourth is refused.
        selected.push_back(e);
      }
    }
    // Children are spawned after the grid is complete, so they take no grid cell and are never
    // selected themselves. They come on top of element_count: 1,000 selected add 2,000 entities.
    for (const core::Entity parent : selected) {
      for (int c = 0; c < 2; ++c) {
        const core::Entity child = world.spawn();
        (void)world.insert_component(child, core::Transform{{2.0f + 10.0f * c, 2}, {1, 1}, 0, 0});
        (void)world.insert_component(child, core::BoundingBox{{0, 0}, {8, 8}});
        (void)world.insert_component(child, core::Parent{parent});
      }
    }
    // A copy, so `selected` stays available as the fixed list the bare loop walks.
    interaction.selection = selected;
  }

  core::ToolCallContext context() { return core::ToolCallContext{world, input, behaviors, interaction, nullptr, &plugins}; }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ElementPluginMap plugins;
  std::vector<core::Entity> selected;
};

// Setup runs once outside the timing: the gesture begins at (100, 100), and each iteration then
// moves the pointer and updates the same gesture, so the figures leave out the cost of starting
// it.
void BM_MoveUpdate(benchmark::State& bench) {
  Board board(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
  quillmere::utils::ManualClock clock;
  renderer::SelectTool tool(clock);
  renderer::SelectState state;
  board.input.world_position = {100, 100};
  auto context = board.context();
  tool.begin_transform(context, state, renderer::drag_mode::Move{}, {100, 100});
  state.drag_active = true;
  // Both boxes are cleared after begin_transform, so nothing it stored in them can reach the
  // updates. Clearing them earlier would not guarantee that.
  state.start_union.reset();
  state.start_frame.reset();
  float step = 0.0f;
  for (auto _ : bench) {
    // Runs 1, 2, up to 51, then 0 and round again, so consecutive updates never see the same
    // pointer position and the drag stays within 51 units of its start on each axis.
    step = step > 50.0f ? 0.0f : step + 1.0f;
    board.input.world_position = {100 + step, 100 - step};
    tool.update_transform_gesture(context, state);
    benchmark::DoNotOptimize(board.interaction.transform_overrides.size());
  }
  // Reports how many overrides the last update left, to be read beside K.
  bench.counters["overrides"] = static_cast<double>(board.interaction.transform_overrides.size());
}

// The same with move snapping computed on every update (the throttle's interval passed each time), by the
// full walk of the board: for comparison only, the snapping library has its own benchmark.
void BM_MoveUpdateSnapping(benchmark::State& bench) {
  Board board(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
  board.input.viewport_size = {1600, 1000};
  // At one world unit per pixel, this view would span x from 0 to 1600 and y from 0 to 1000, about
  // 40 by 25 grid cells.
  board.input.view_center = {800, 500};
  quillmere::utils::ManualClock clock;
  renderer::SelectTool tool(clock);
  renderer::SelectState state;
  board.input.world_position = {100, 100};
  auto context = board.context();
  tool.begin_transform(context, state, renderer::drag_mode::Move{}, {100, 100});
  // Unlike BM_MoveUpdate, the start boxes are left as begin_transform set them, since snapping
  // needs a box to work from.
  state.drag_active = true;
  float step = 0.0f;
  for (auto _ : bench) {
    step = step > 50.0f ? 0.0f : step + 1.0f;
    board.input.world_position = {100 + step, 100 - step};
    // A manual clock stands still unless advanced, so without this every update would happen at
    // the same instant.
    clock.advance(std::chrono::milliseconds(17));
    tool.update_transform_gesture(context, state);
    benchmark::DoNotOptimize(board.interaction.transform_overrides.size());
  }
}

void BM_BareOverrideLoop(benchmark::State& bench) {
  Board board(static_cast<int>(bench.range(0)), static_cast<int>(bench.range(1)));
  std::vector<core::Transform> starts;
  // The dereference relies on the constructor having given each selected entity a Transform.
  // Reading the starts here keeps world lookups out of the timed loop.
  for (const core::Entity e : board.selected) starts.push_back(*board.world.get<core::Transform>(e));
  float step = 0.0f;
  for (auto _ : bench) {
    step = step > 50.0f ? 0.0f : step + 1.0f;
    for (std::size_t i = 0; i < starts.size(); ++i) {
      // Each move is applied to the start, not to the previous override, so steps don't
      // accumulate: step 3 always gives start + (3, -3).
      core::Transform moved = starts[i];
      moved.position = moved.position + core::Vec2{step, -step};
      board.interaction.set_transform_override(board.selected[i], moved);
    }
    benchmark::DoNotOptimize(board.interaction.transform_overrides.size());
  }
}

// The order in Args must match the constructor calls: range(0) is K and range(1) is N. Every K
// must also stay within every N, as Board requires. The two loops give six pairs.
void gesture_sizes(benchmark::internal::Benchmark* b) {
  for (const int n : {10'000, 40'000}) {
    for (const int k : {1, 100, 1'000}) b->Args({k, n});
  }
  b->ArgNames({"K", "N"})->Unit(benchmark::kMicrosecond);
}

// The three share one size list, so rows with the same K and N can be compared directly.
BENCHMARK(BM_MoveUpdate)->Apply(gesture_sizes);
BENCHMARK(BM_MoveUpdateSnapping)->Apply(gesture_sizes);
BENCHMARK(BM_BareOverrideLoop)->Apply(gesture_sizes);

}  // namespace
