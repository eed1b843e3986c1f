#include <benchmark/benchmark.h>

#include <vector>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace {

using namespace quillmere::core;

// `count` entities with transforms and bounds; each one the child of the previous when `chained`.
std::vector<Entity> board(WorldContext& world, int count, bool chained) {
  std::vector<Entity> entities;
  for (int i = 0; i < count; ++i) {
    const Entity entity = world.spawn();
    Transform transform;
    transform.position = Vec2{1.0f, 0.5f};
    (void)world.insert_component(entity, transform);
    (void)world.insert_component(entity, BoundingBox{{0, 0}, {10, 10}});
    if (chained && !entities.empty()) (void)world.insert_component(entity, Parent{entities.back()});
    entities.push_back(entity);
  }
  return entities;
}

// Every entity resolved in one pass, as content bounds do: a chain of the given depth against a flat board of
// the same size.
void resolve_all(benchmark::State& state, bool chained) {
  WorldContext world;
  const auto entities = board(world, static_cast<int>(state.range(0)), chained);
  for (auto _ : state) {
    WorldTransformResolver resolver(world);
    for (const Entity entity : entities) benchmark::DoNotOptimize(resolver.resolve(entity));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
void BM_WorldTransformsChain(benchmark::State& state) { resolve_all(state, true); }
void BM_WorldTransformsFlat(benchmark::State& state) { resolve_all(state, false); }
BENCHMARK(BM_WorldTransformsChain)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WorldTransformsFlat)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// One call for the deepest entity of the chain: linear in the depth.
void BM_WorldTransformDeepest(benchmark::State& state) {
  WorldContext world;
  const auto entities = board(world, static_cast<int>(state.range(0)), true);
  for (auto _ : state) benchmark::DoNotOptimize(resolve_world_transform(world, entities.back()));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WorldTransformDeepest)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
