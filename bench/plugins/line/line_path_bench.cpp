#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line/geometry/path_geometry.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

// The path routines beside bare loops of the work they cannot avoid, in one run: the rectangle walk and the
// nearest-position search on a curved polyline of 20 segments against 320 segment tests over chords computed
// beforehand, and a point on a curve against the 33 cubic points its arc-length table and answer take.
namespace {

using quillmere::core::PolylineGeometry;
using quillmere::core::PolylineHandle;
using quillmere::core::Rect;
using quillmere::core::Vec2;
namespace line = quillmere::plugins::line;
namespace line_element = quillmere::plugins::line_element;

constexpr int curved_segments = 20;
constexpr int chords_per_segment = 16;

// A wave of 20 curved segments, each bulging alternately up and down.
PolylineGeometry curved_wave() {
  PolylineGeometry polyline;
  std::vector<PolylineHandle> handles(curved_segments + 1);
  for (int i = 0; i <= curved_segments; ++i) {
    polyline.points.push_back({static_cast<float>(i) * 40.0f, static_cast<float>(i % 3) * 5.0f});
    const float lift = i % 2 == 0 ? 30.0f : -30.0f;
    if (i > 0) handles[i].in = Vec2{-12.0f, lift};
    if (i < curved_segments) handles[i].out = Vec2{12.0f, lift};
  }
  polyline.handles = std::move(handles);
  return polyline;
}

// Far below the wave, so that every chord is tested and none meets it.
constexpr Rect missed_rect{300.0f, 500.0f, 340.0f, 540.0f};

struct WaveWorld {
  quillmere::core::WorldContext world;
  quillmere::core::Entity connector = world.spawn();

  WaveWorld() {
    (void)world.insert_component(connector, curved_wave());
    quillmere::core::Transform transform;
    transform.rotation = 0.05f;
    (void)world.insert_component(connector, transform);
    (void)world.insert_component(connector, quillmere::core::BoundingBox{{0, -30}, {800, 40}});
  }
};

void BM_PathCrossesRectCurvedPolyline(benchmark::State& state) {
  const WaveWorld wave;
  for (auto _ : state) benchmark::DoNotOptimize(line::path_crosses_rect(wave.world, wave.connector, missed_rect));
}
BENCHMARK(BM_PathCrossesRectCurvedPolyline);

void BM_PolylineNearestPositionCurved(benchmark::State& state) {
  const PolylineGeometry wave = curved_wave();
  const Vec2 probe{413.0f, 17.0f};
  for (auto _ : state) benchmark::DoNotOptimize(line::polyline_nearest_position_t(wave, probe));
}
BENCHMARK(BM_PolylineNearestPositionCurved);

// The baseline of both: the 320 chords of the wave, already in world units, each tested once.
void BM_BareSegmentMeetsRect320(benchmark::State& state) {
  const WaveWorld wave;
  const PolylineGeometry polyline = curved_wave();
  std::vector<Vec2> chord_points;
  for (int j = 0; j < curved_segments; ++j) {
    const auto cubic = line_element::segment_cubic(polyline.points, *polyline.handles, j);
    for (int k = 0; k <= chords_per_segment; ++k) {
      const Vec2 local = quillmere::core::cubic_bezier_point(cubic->p0, cubic->c1, cubic->c2, cubic->p3,
                                                             static_cast<float>(k) / chords_per_segment);
      chord_points.push_back(line::transform_point_about_pivot(
          local, *wave.world.get<quillmere::core::Transform>(wave.connector), {400, 5}));
    }
  }
  for (auto _ : state) {
    bool meets = false;
    for (int j = 0; j < curved_segments; ++j) {
      const Vec2* segment = chord_points.data() + j * (chords_per_segment + 1);
      for (int k = 0; k < chords_per_segment; ++k)
        meets |= line::segment_meets_rect(segment[k], segment[k + 1], missed_rect);
    }
    benchmark::DoNotOptimize(meets);
  }
}
BENCHMARK(BM_BareSegmentMeetsRect320);

quillmere::core::LineGeometry curved_line() {
  quillmere::core::LineGeometry line;
  line.start = {0, 0};
  line.end = {300, 40};
  line.ctrl1 = Vec2{80, 200};
  line.ctrl2 = Vec2{220, -150};
  return line;
}

void BM_LinePointAtCurve(benchmark::State& state) {
  const auto curve = curved_line();
  float t = 0.37f;
  for (auto _ : state) {
    benchmark::DoNotOptimize(line::line_point_at(curve, t));
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LinePointAtCurve);

// The baseline: the 33 cubic points, without the chord lengths or the search.
void BM_Bare33CubicPoints(benchmark::State& state) {
  const auto curve = curved_line();
  for (auto _ : state) {
    Vec2 sum{0, 0};
    for (int k = 0; k <= 32; ++k) {
      sum = sum + quillmere::core::cubic_bezier_point(curve.start, *curve.ctrl1, *curve.ctrl2, curve.end,
                                                      static_cast<float>(k) / 32.0f);
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Bare33CubicPoints);

}  // namespace
