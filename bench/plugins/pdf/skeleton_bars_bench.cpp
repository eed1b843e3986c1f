// The skeleton bars of a text page's 5,000 glyph uses, beside a stable sort of the same 5,000 boxes by
// their vertical centre, in the same run. Goal: at most 3 times the sort.

#include <algorithm>
#include <vector>

#include <benchmark/benchmark.h>

#include "render/skeleton_bars.hpp"

namespace {

using namespace quillmere::plugins::pdf;

constexpr int skeleton_bench_uses = 5000;

// Two columns of 40 lines, words of 3 to 8 letters, letters 6 wide and 10 to 12 tall: a page of text.
struct SkeletonBenchPage {
  std::vector<GlyphUse> uses;
  std::vector<Affine2x3> quad_affines;

  SkeletonBenchPage() {
    for (int g = 0; g < 60; ++g) quad_affines.push_back({6, 0, 0, 10.0f + float(g % 3), 0, -10});
    float x = 40, y = 60;
    int column = 0, letter = 0, word_length = 3;
    for (int i = 0; i < skeleton_bench_uses; ++i) {
      GlyphUse use;
      use.glyph = static_cast<std::uint32_t>((i * 7) % 60);
      use.transform = {1, 0, 0, 1, x, y};
      uses.push_back(use);
      x += 6.5f;
      if (++letter == word_length) {
        letter = 0;
        word_length = 3 + (i % 6);
        x += 5;
      }
      if (x > 40 + 260.0f * float(column + 1) - 20) {
        x = 40 + 260.0f * float(column);
        y += 14 + ((i / 97) % 5 == 0 ? 20 : 0);  // a paragraph gap now and then
        if (y > 760) {
          column = (column + 1) % 2;
          x = 40 + 260.0f * float(column);
          y = 60;
        }
      }
    }
  }
};

const SkeletonBenchPage& skeleton_bench_page() {
  static const SkeletonBenchPage page;
  return page;
}

void BM_SkeletonBars(benchmark::State& state) {
  const SkeletonBenchPage& page = skeleton_bench_page();
  for (auto _ : state) {
    auto bars = skeleton_bars(page.uses, page.quad_affines);
    benchmark::DoNotOptimize(bars.data());
  }
  state.counters["bars"] = double(skeleton_bars(page.uses, page.quad_affines).size());
}
BENCHMARK(BM_SkeletonBars)->Unit(benchmark::kMicrosecond);

// The first step alone: the glyph boxes.
void BM_SkeletonGlyphBoxes(benchmark::State& state) {
  const SkeletonBenchPage& page = skeleton_bench_page();
  for (auto _ : state) {
    auto boxes = glyph_use_boxes(page.uses, page.quad_affines);
    benchmark::DoNotOptimize(boxes.data());
  }
}
BENCHMARK(BM_SkeletonGlyphBoxes)->Unit(benchmark::kMicrosecond);

// The floor: the boxes copied and stably sorted by centre, as the bars' own first sort does.
void BM_SkeletonBoxSortFloor(benchmark::State& state) {
  const SkeletonBenchPage& page = skeleton_bench_page();
  const std::vector<SkeletonBox> boxes = glyph_use_boxes(page.uses, page.quad_affines);
  for (auto _ : state) {
    std::vector<SkeletonBox> sorted = boxes;
    std::stable_sort(sorted.begin(), sorted.end(), [](const SkeletonBox& a, const SkeletonBox& b) {
      return a.min_y + a.max_y < b.min_y + b.max_y;
    });
    benchmark::DoNotOptimize(sorted.data());
  }
}
BENCHMARK(BM_SkeletonBoxSortFloor)->Unit(benchmark::kMicrosecond);

}  // namespace
