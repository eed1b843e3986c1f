#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/spatial/curve_distance.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"
#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

namespace {

using quillmere::core::PolylineGeometry;
using quillmere::core::Vec2;
namespace line_element = quillmere::plugins::line_element;

// A curve whose rough length stays under 65, so the distance takes its least count of 65 samples.
constexpr Vec2 curve_p0{0, 0};
constexpr Vec2 curve_c1{10, 40};
constexpr Vec2 curve_c2{50, 40};
constexpr Vec2 curve_p3{60, 0};
constexpr int distances_per_iteration = 1'000;

std::vector<Vec2> probe_points() {
  std::vector<Vec2> points;
  for (int i = 0; i < distances_per_iteration; ++i) {
    points.push_back({static_cast<float>(i % 70) - 5.0f, static_cast<float>(i % 37) - 10.0f});
  }
  return points;
}

void BM_PointCubicDistance(benchmark::State& state) {
  const auto probes = probe_points();
  for (auto _ : state) {
    for (const Vec2 p : probes) {
      benchmark::DoNotOptimize(quillmere::core::point_cubic_distance(p, curve_p0, curve_c1, curve_c2, curve_p3));
    }
  }
  state.SetItemsProcessed(state.iterations() * distances_per_iteration);
}
BENCHMARK(BM_PointCubicDistance)->Unit(benchmark::kMicrosecond);

// The baseline: the same 65 points and distances in a bare loop, without the sample count's estimate.
void BM_BareCubicSampleLoop(benchmark::State& state) {
  const auto probes = probe_points();
  for (auto _ : state) {
    for (const Vec2 p : probes) {
      float best = 3.4e38f;
      for (int i = 0; i <= 64; ++i) {
        const Vec2 q =
            quillmere::core::cubic_bezier_point(curve_p0, curve_c1, curve_c2, curve_p3, static_cast<float>(i) / 64.0f);
        const float d = std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
        if (d < best) best = d;
      }
      benchmark::DoNotOptimize(best);
    }
  }
  state.SetItemsProcessed(state.iterations() * distances_per_iteration);
}
BENCHMARK(BM_BareCubicSampleLoop)->Unit(benchmark::kMicrosecond);

// A 1,000-point zigzag drawn auto-smoothed. The core's path extent reads stored handles only, so the same
// smoothed handles are stored for it: both then walk the same 999 curves, the extent without the smoothing,
// the miters, the arrow heads and the margin.
PolylineGeometry smooth_zigzag() {
  PolylineGeometry polyline;
  for (int i = 0; i < 1'000; ++i) {
    polyline.points.push_back({static_cast<float>(i) * 20.0f, (i % 2 == 0 ? 0.0f : 30.0f) + static_cast<float>(i % 7)});
  }
  polyline.auto_smooth = true;
  polyline.arrow = 3;
  polyline.thickness = 3;
  polyline.handles = line_element::auto_smooth_handles(polyline.points);
  return polyline;
}

void BM_PolylineBoundsAutoSmooth(benchmark::State& state) {
  const PolylineGeometry polyline = smooth_zigzag();
  for (auto _ : state) benchmark::DoNotOptimize(line_element::polyline_bounds(polyline));
}
BENCHMARK(BM_PolylineBoundsAutoSmooth)->Unit(benchmark::kMicrosecond);

void BM_PolylinePathExtentBaseline(benchmark::State& state) {
  const PolylineGeometry polyline = smooth_zigzag();
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::core::polyline_path_extent(polyline));
}
BENCHMARK(BM_PolylinePathExtentBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
