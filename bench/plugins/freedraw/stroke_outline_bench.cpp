// The brush outline at the sample counts a long stroke reaches: the tool recomputes it from every sample
// at each new one, so it must stay linear. Beside it, a bare pass that only widens the samples to doubles.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "quillmere/plugins/freedraw/model/stroke_outline.hpp"

namespace {

using quillmere::plugins::freedraw::FreedrawOptions;
using quillmere::plugins::freedraw::StrokeSample;

std::vector<StrokeSample> outline_bench_samples(int count) {
  std::vector<StrokeSample> samples;
  samples.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    samples.push_back({t * 2.5f, 40.0f * std::sin(t / 25.0f), 0.4f + 0.2f * std::sin(t / 7.0f)});
  }
  return samples;
}

void BM_StrokeOutline(benchmark::State& state) {
  const auto samples = outline_bench_samples(static_cast<int>(state.range(0)));
  const FreedrawOptions options;
  for (auto _ : state) {
    auto outline = quillmere::plugins::freedraw::stroke_outline(samples, options);
    benchmark::DoNotOptimize(outline);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_StrokeOutline)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

// The floor: one allocation and one pass converting every sample to doubles.
void BM_WidenSamples(benchmark::State& state) {
  const auto samples = outline_bench_samples(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::vector<double> widened;
    widened.reserve(samples.size() * 3);
    for (const StrokeSample& sample : samples) {
      widened.push_back(sample.x);
      widened.push_back(sample.y);
      widened.push_back(sample.pressure);
    }
    benchmark::DoNotOptimize(widened.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WidenSamples)->Arg(500)->Arg(2000)->Arg(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
