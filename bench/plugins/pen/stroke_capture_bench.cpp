// The cost of one accepted sample at a given stroke length: the pen's preview (the whole pipeline over
// every sample) and the highlighter's incremental preview between prefix refreshes, beside a bare copy of
// the samples as the reference.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "quillmere/plugins/pen/tool/highlighter_preview.hpp"
#include "quillmere/plugins/pen/tool/stroke_capture.hpp"

namespace {

using quillmere::core::Vec2;

// A hand-drawn-looking stroke: a slow wave with a small tremor, samples 3 units apart as at zoom 1.
std::vector<Vec2> wavy_samples(std::size_t count) {
  std::vector<Vec2> samples;
  samples.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    samples.push_back({t * 3.0f, 40.0f * std::sin(t / 25.0f) + 1.5f * std::sin(t * 1.7f)});
  }
  return samples;
}

void BM_SampleCopyReference(benchmark::State& state) {
  const std::vector<Vec2> samples = wavy_samples(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<Vec2> copy(samples.begin(), samples.end());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
}

void BM_PenPreviewPerSample(benchmark::State& state) {
  const std::vector<Vec2> samples = wavy_samples(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::vector<Vec2> points = quillmere::plugins::pen::smooth_pen_points(samples, 1.0f);
    auto handles = quillmere::plugins::pen::stroke_handles(points);
    benchmark::DoNotOptimize(points.data());
    benchmark::DoNotOptimize(handles);
  }
}

void BM_HighlighterPreviewBetweenRefreshes(benchmark::State& state) {
  namespace pen = quillmere::plugins::pen;
  const std::vector<Vec2> samples = wavy_samples(static_cast<std::size_t>(state.range(0)));
  pen::HighlighterPreviewCache cache;
  cache.begin_stroke();
  constexpr double start_ms = 1'700'000'000'000.0;
  // The first update opens the gate and builds the prefix of everything but the newest twelve samples.
  (void)pen::update_highlighter_preview(cache, samples, start_ms, 1.0f);
  for (auto _ : state) {
    // A new sample's update while the clock has not moved: the gate stays shut.
    cache.dirty = true;
    auto preview = pen::update_highlighter_preview(cache, samples, start_ms, 1.0f);
    benchmark::DoNotOptimize(preview);
  }
  state.counters["prefix"] = static_cast<double>(cache.stable_prefix.size());
}

BENCHMARK(BM_SampleCopyReference)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PenPreviewPerSample)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_HighlighterPreviewBetweenRefreshes)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
