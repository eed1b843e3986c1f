#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "bench_data.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/z_order.hpp"

namespace {

using namespace quillmere::core;

// A layer of elements in a world, a third of them with a stacking value, shuffled as a query would hand
// them over; each run sorts them into stacking order and writes levels that, after the first run, no longer
// change.
void BM_AssignZOrders(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const float board = 180.0f * std::sqrt(static_cast<float>(count));
  const auto rects = spatial_bench::board_rects(count, board, 42);
  WorldContext world;
  std::mt19937 random(3);
  std::uniform_int_distribution<int> stacking(-50, 50);
  std::vector<ZOrderEntry> entries;
  for (int i = 0; i < count; ++i) {
    const Entity e = world.spawn();
    if (i % 3 == 0) (void)world.insert_component(e, ZIndex{stacking(random), ZIndex::normal_layer});
    entries.push_back({e, rects[static_cast<std::size_t>(i)]});
  }
  std::shuffle(entries.begin(), entries.end(), random);
  const auto shuffled = entries;
  ZOrderHierarchy hierarchy;
  for (auto _ : state) {
    state.PauseTiming();
    entries = shuffled;
    state.ResumeTiming();
    assign_z_orders(hierarchy, world, entries);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AssignZOrders)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
