#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/routing.hpp"

// The router between two free ends with 10, 50 and 200 obstacles in its search region, without and with
// a deviation weight, beside what the cheapest answer cannot avoid in the same run: the obstacle test of
// the first candidate (the horizontal-first L route). "Clear" scenes keep that L clear; "scattered" ones
// put the boxes anywhere between the ends, so the L is usually blocked. And the nearest outline point of
// every shape kind.
namespace {

using quillmere::core::Vec2;
namespace core = quillmere::core;
namespace line_element = quillmere::plugins::line_element;
using line_element::RouteObstacle;

constexpr Vec2 start{0, 0};
constexpr Vec2 end{400, 300};

// Boxes of 8 to 20 units, inside the L's corner when `clear` (never within the routing margin of its legs),
// else anywhere in the ends' box.
std::vector<RouteObstacle> scene(int count, bool clear) {
  std::mt19937 rng(static_cast<unsigned>(count) * 7919u + (clear ? 1u : 2u));
  std::uniform_real_distribution<float> x(clear ? 30.0f : 0.0f, clear ? 350.0f : 400.0f);
  std::uniform_real_distribution<float> y(clear ? 40.0f : 0.0f, clear ? 280.0f : 300.0f);
  std::uniform_real_distribution<float> size(8.0f, 20.0f);
  std::vector<RouteObstacle> obstacles;
  for (int i = 0; i < count; ++i) {
    const float ox = x(rng), oy = y(rng);
    obstacles.push_back(RouteObstacle{std::nullopt, {ox, oy - size(rng), ox + size(rng), oy}});
  }
  return obstacles;
}

void BM_RouteOrthogonal(benchmark::State& state, bool clear) {
  const auto obstacles = scene(static_cast<int>(state.range(0)), clear);
  const float weight = static_cast<float>(state.range(1));
  std::size_t answered = 0;
  for (auto _ : state) {
    const auto route = line_element::route_orthogonal(start, end, line_element::free_side, line_element::free_side,
                                                      obstacles, 24, weight);
    answered += route.has_value();
    benchmark::DoNotOptimize(route);
  }
  state.counters["answered"] = static_cast<double>(answered) / static_cast<double>(state.iterations());
}

void BM_RouteOrthogonalClear(benchmark::State& state) { BM_RouteOrthogonal(state, true); }
void BM_RouteOrthogonalScattered(benchmark::State& state) { BM_RouteOrthogonal(state, false); }
BENCHMARK(BM_RouteOrthogonalClear)->ArgsProduct({{10, 50, 200}, {0, 1}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RouteOrthogonalScattered)->ArgsProduct({{10, 50, 200}, {0, 1}})->Unit(benchmark::kMicrosecond);

// The first candidate's obstacle test against the same obstacles, kept and inflated beforehand.
void BM_FirstCandidateObstacleTest(benchmark::State& state) {
  const auto kept = scene(static_cast<int>(state.range(0)), true);
  std::vector<RouteObstacle> inflated = kept;
  for (RouteObstacle& o : inflated) o.box = {o.box.min_x - 12, o.box.min_y - 12, o.box.max_x + 12, o.box.max_y + 12};
  const line_element::Route first = line_element::l_route(start, end, true);
  for (auto _ : state) {
    benchmark::DoNotOptimize(line_element::route_hits_obstacles(first, kept, inflated, line_element::free_side,
                                                                line_element::free_side));
  }
}
BENCHMARK(BM_FirstCandidateObstacleTest)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// One probe point per call, cycling around the shape, so the nearest edge changes from call to call.
void BM_ContourNearestPoint(benchmark::State& state) {
  core::Geometry geometry;
  geometry.kind = static_cast<std::uint32_t>(state.range(0));
  geometry.values = geometry.kind == core::Geometry::circle    ? std::array<float, 3>{60, 0, 0}
                    : geometry.kind == core::Geometry::ellipse ? std::array<float, 3>{80, 50, 0}
                                                               : std::array<float, 3>{160, 100, 0};
  std::vector<Vec2> probes;
  for (int i = 0; i < 64; ++i) probes.push_back({static_cast<float>(i * 37 % 200) - 100, static_cast<float>(i * 53 % 140) - 70});
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(line_element::contour_nearest_point(geometry, probes[i++ % 64]));
}
BENCHMARK(BM_ContourNearestPoint)->DenseRange(0, 17)->Unit(benchmark::kNanosecond);

}  // namespace
