// The shape world system's frame over a board of shapes, one in ten of them a database shape with its three
// rings: an idle frame (nothing changed), a frame in which every shape's Geometry changed, and as the yard
// stick a bare query pass over the same shapes' Geometry, Transform and outline.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>

#include "model/shape_factory.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/shape/system/shape_system.hpp"

namespace {

namespace core = quillmere::core;
namespace shape = quillmere::plugins::shape;
using nlohmann::json;

constexpr std::int64_t default_count = 10'000;
constexpr std::int64_t db_every = 10;

struct Board {
  core::WorldContext world;
  core::InteractionState interaction;
  shape::ShapeSystem system;
};

// Shapes made through the "shape" codec as a board's snapshot makes them, settled by one frame.
std::unique_ptr<Board> make_board(std::int64_t count) {
  auto board = std::make_unique<Board>();
  const shape::ShapeFactory factory;
  const char* kinds[] = {"rect",  "roundedRect", "circle", "star",    "hexagon",
                         "cloud", "arrowRight",  "cross",  "triangle"};
  for (std::int64_t i = 0; i < count; ++i) {
    const core::Entity entity = board->world.spawn();
    const bool db = i % db_every == 0;
    const json record{{"type", "shape"},     {"shape", db ? "db" : kinds[i % std::size(kinds)]},
                      {"width", 80 + i % 7}, {"height", 60 + i % 5},
                      {"fill", "#FFC107"},   {"strokeColor", "#000000"},
                      {"strokeWidth", 2},    {"strokeStyle", i % 3 == 0 ? "dashed" : "solid"}};
    (void)board->world.insert_component(entity,
                                        core::Transform{{float(i % 100) * 120, float(i / 100) * 90}, {1, 1}, 0, 0});
    (void)factory.create(board->world, entity, record);
    factory.after_command(board->world, entity);
  }
  board->system.run(board->world, &board->interaction);
  board->world.changes.clear();
  return board;
}

void BM_BareShapeQueryPass(benchmark::State& state) {
  auto board = make_board(state.range(0));
  for (auto _ : state) {
    float sum = 0;
    for (auto [entity, geometry, transform, outline] :
         board->world.query<const core::Geometry, const core::Transform, const core::PolylineGeometry>()) {
      (void)entity;
      sum += geometry.values[0] + transform.scale.x + outline.thickness;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareShapeQueryPass)->Arg(default_count)->Unit(benchmark::kMicrosecond);

void BM_ShapeSystemIdleFrame(benchmark::State& state) {
  auto board = make_board(state.range(0));
  for (auto _ : state) {
    board->system.run(board->world, &board->interaction);
    board->world.changes.clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShapeSystemIdleFrame)->Arg(default_count)->Unit(benchmark::kMicrosecond);

// Every shape's Geometry marked changed (the values stay, so every outline still fits and is checked, not
// rebuilt), then the frame.
void BM_ShapeSystemAllChangedFrame(benchmark::State& state) {
  auto board = make_board(state.range(0));
  std::vector<core::Entity> shapes;
  for (auto [entity, geometry] : board->world.query<const core::Geometry>()) {
    (void)geometry;
    shapes.push_back(entity);
  }
  for (auto _ : state) {
    state.PauseTiming();
    board->world.changes.clear();
    for (const core::Entity entity : shapes) board->world.changes.mark_changed<core::Geometry>(entity);
    state.ResumeTiming();
    board->system.run(board->world, &board->interaction);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ShapeSystemAllChangedFrame)
    ->Arg(1'000)
    ->Arg(2'500)
    ->Arg(5'000)
    ->Arg(default_count)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMicrosecond);

}  // namespace
