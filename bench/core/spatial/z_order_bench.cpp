#include <benchmark/benchmark.h>

#include <cmath>

#include "bench_data.hpp"
#include "quillmere/core/spatial/z_order.hpp"

namespace {

using quillmere::core::ZOrderHierarchy;

// Level placement alone over rectangles already in stacking order; the density keeps each element
// overlapping a handful of others, as on a busy board.
void BM_ZOrderPlacement(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  const float board = 180.0f * std::sqrt(static_cast<float>(count));
  const auto rects = spatial_bench::board_rects(count, board, 42);
  ZOrderHierarchy hierarchy;
  std::uint32_t highest = 0;
  for (auto _ : state) {
    hierarchy.clear();
    for (const auto& r : rects) highest = std::max(highest, hierarchy.place(r));
    benchmark::DoNotOptimize(highest);
  }
  state.counters["max_level"] = highest;
  state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_ZOrderPlacement)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace
