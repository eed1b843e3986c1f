/*
 * Times group_draw_items on synthetic draw items, built from a fixed seed and sorted with
 * sort_draw_items before the timed loop starts, at 10,000 and 40,000 items so the library can fit
 * a growth curve to the two results.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "quillmere/renderer/runtime/draw_item.hpp"

namespace {

using quillmere::renderer::DrawItem;

// Items of two interleaved renderers on a grid, a fifth of them overlapping their neighbour, so batching
// and merging have real blockers to find.
std::vector<DrawItem> board_items(std::size_t count) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> jitter(0.0f, 1.0f);
  std::vector<DrawItem> items;
  const auto side = static_cast<std::size_t>(std::sqrt(static_cast<double>(count))) + 1;
  for (std::size_t i = 0; i < count; ++i) {
    DrawItem item;
    item.entity = {static_cast<std::uint32_t>(i + 1), 1};
    item.renderer = i % 2 == 0 ? "shape" : "text-element";
    const float x = static_cast<float>(i % side) * 30.0f;
    const float y = static_cast<float>(i / side) * 30.0f;
    // Cells are 30 apart, so an item of size 45 reaches 15 into the cells to its right and below,
    // while one of size 20 leaves a gap of 10.
    const float size = jitter(random) < 0.2f ? 45.0f : 20.0f;
    item.bounds = {x, y, x + size, y + size};
    item.z_order = static_cast<std::uint32_t>(i);
    items.push_back(item);
  }
  quillmere::renderer::sort_draw_items(items);
  return items;
}

void BM_GroupDrawItems(benchmark::State& state) {
  const auto items = board_items(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::renderer::group_draw_items(items));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_GroupDrawItems)->Arg(10'000)->Arg(40'000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
