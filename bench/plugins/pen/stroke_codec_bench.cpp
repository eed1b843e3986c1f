// Reading and re-serialising one long pen stroke, beside a deep copy of its JSON as the yardstick: the
// codec should cost no more than a few copies of the object it reads.

#include <benchmark/benchmark.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/pen/model/stroke_factory.hpp"

namespace {

using nlohmann::json;

constexpr int stroke_points = 2'000;

// A 2,000-point stroke with a handle on every point, as the pen tool writes a long smoothed stroke.
json long_pen_stroke() {
  json points = json::array();
  json handles = json::array();
  for (int i = 0; i < stroke_points; ++i) {
    const double x = i * 1.5;
    const double y = std::sin(i * 0.05) * 40.0;
    points.push_back(json::array({x, y}));
    handles.push_back(json{{"in", json::array({-0.5, -0.25})}, {"out", json::array({0.5, 0.25})}});
  }
  return json{{"type", "pen.element.geometry"}, {"points", std::move(points)}, {"handles", std::move(handles)},
              {"color", json::array({0.1, 0.2, 0.3, 1.0})}, {"thickness", 3.0},
              {"position", json::array({10.0, 20.0})}, {"rotation", 0.0}, {"scale", json::array({1.0, 1.0})}};
}

void BM_DeepCopyPenJson(benchmark::State& state) {
  const json stroke = long_pen_stroke();
  for (auto _ : state) {
    json copy = stroke;
    benchmark::DoNotOptimize(copy);
  }
  state.SetItemsProcessed(state.iterations() * stroke_points);
}
BENCHMARK(BM_DeepCopyPenJson)->Unit(benchmark::kMicrosecond);

// One update (the geometry read and replaced on its entity) and one serialize per pass.
void BM_ReadAndReserialisePen(benchmark::State& state) {
  const json stroke = long_pen_stroke();
  const quillmere::plugins::pen::PenElementFactory factory;
  quillmere::core::WorldContext world;
  const quillmere::core::Entity entity = world.spawn();
  if (!factory.create(world, entity, stroke)) state.SkipWithError("the stroke does not read");
  for (auto _ : state) {
    (void)factory.replace(world, entity, stroke);
    auto written = factory.serialize(world, entity);
    benchmark::DoNotOptimize(written);
  }
  state.SetItemsProcessed(state.iterations() * stroke_points);
}
BENCHMARK(BM_ReadAndReserialisePen)->Unit(benchmark::kMicrosecond);

}  // namespace
