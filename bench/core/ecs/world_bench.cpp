// One million entities with two components each: spawned, read back through a query and despawned, through
// the bare entity store and through the world context (which also counts and tracks every change). The
// query pass is compared with the same records in a plain std::vector.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/core/ecs/world_context.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::EntityStore;
using quillmere::core::WorldContext;

constexpr std::int64_t entity_count = 1'000'000;

// Two plain floats, which cost next to nothing to copy, so the figures speak of the storage and
// not of the component's own constructors.
struct BenchPosition {
  static constexpr std::string_view type_path = "bench::Position";
  float x, y;
};
struct BenchVelocity {
  static constexpr std::string_view type_path = "bench::Velocity";
  float dx, dy;
};
// Both components side by side in one element, the layout for the plain vector that the queries
// are measured against.
struct Record {
  BenchPosition position;
  BenchVelocity velocity;
};

BenchPosition position_of(std::int64_t i) { return {float(i), float(i) * 0.5f}; }
// The mask keeps dy between 0 and 7, so i = 10 gives 2. Both values depend on i alone, which gives
// the stores and the vector the same numbers to sum.
BenchVelocity velocity_of(std::int64_t i) { return {1.0f, float(i & 7)}; }

void fill(EntityStore& store) {
  for (std::int64_t i = 0; i < entity_count; ++i) {
    // The components go in by separate calls, so each entity passes through having none, then one,
    // then both; the timed fill includes those steps.
    const Entity entity = store.spawn();
    store.insert(entity, position_of(i));
    store.insert(entity, velocity_of(i));
  }
}

// Does the same work as the store version, entity by entity, so the gap between the two spawn
// benchmarks is the price of the context's bookkeeping.
void fill(WorldContext& context) {
  for (std::int64_t i = 0; i < entity_count; ++i) {
    const Entity entity = context.spawn();
    (void)context.insert_component(entity, position_of(i));
    (void)context.insert_component(entity, velocity_of(i));
  }
}

// Reports time per entity. The counter is scaled by the iterations, divided by the elapsed time
// and then inverted: an iteration of 10 ms over 1,000,000 entities shows as 10 ns. Call it after
// the loop, when the iteration count is final.
void per_entity(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * entity_count);
  state.counters["per_entity"] = benchmark::Counter(double(entity_count),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_StoreSpawnTwoComponents(benchmark::State& state) {
  for (auto _ : state) {
    // The inner block decides what is timed. The store is constructed while the timer is paused,
    // and the second pause comes before the closing brace, so its destructor is not counted
    // either. The timer has to be running again before the iteration ends, because the library
    // itself stops it after the last one.
    state.PauseTiming();
    {
      EntityStore store;
      state.ResumeTiming();
      fill(store);
      benchmark::DoNotOptimize(store.size());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  per_entity(state);
}
BENCHMARK(BM_StoreSpawnTwoComponents)->Unit(benchmark::kMillisecond);

void BM_ContextSpawnTwoComponents(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      WorldContext context;
      state.ResumeTiming();
      fill(context);
      benchmark::DoNotOptimize(context.change_counter);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  per_entity(state);
}
BENCHMARK(BM_ContextSpawnTwoComponents)->Unit(benchmark::kMillisecond);

void BM_QueryTwoComponents(benchmark::State& state) {
  EntityStore store;
  fill(store);
  for (auto _ : state) {
    float sum = 0;
    // The query is made anew in each iteration, so its setup counts as well as the walk. The sum
    // is handed to DoNotOptimize because the compiler could otherwise drop the whole loop.
    store.query<const BenchPosition, const BenchVelocity>().for_each(
        [&](Entity, const BenchPosition& p, const BenchVelocity& v) { sum += p.x * v.dx + p.y * v.dy; });
    benchmark::DoNotOptimize(sum);
  }
  per_entity(state);
}
BENCHMARK(BM_QueryTwoComponents)->Unit(benchmark::kMillisecond);

void BM_QueryTwoComponentsRangeFor(benchmark::State& state) {
  EntityStore store;
  fill(store);
  for (auto _ : state) {
    float sum = 0;
    // The same sum as in the for_each version, so a difference between the two comes from the
    // iterator and the unpacking of its tuple.
    for (auto [entity, p, v] : store.query<const BenchPosition, const BenchVelocity>()) sum += p.x * v.dx + p.y * v.dy;
    benchmark::DoNotOptimize(sum);
  }
  per_entity(state);
}
BENCHMARK(BM_QueryTwoComponentsRangeFor)->Unit(benchmark::kMillisecond);

void BM_VectorTwoComponents(benchmark::State& state) {
  std::vector<Record> records;
  records.reserve(entity_count);
  for (std::int64_t i = 0; i < entity_count; ++i) records.push_back({position_of(i), velocity_of(i)});
  for (auto _ : state) {
    float sum = 0;
    for (const Record& r : records) sum += r.position.x * r.velocity.dx + r.position.y * r.velocity.dy;
    benchmark::DoNotOptimize(sum);
  }
  per_entity(state);
}
BENCHMARK(BM_VectorTwoComponents)->Unit(benchmark::kMillisecond);

void BM_StoreDespawn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      EntityStore store;
      fill(store);
      // The handles are gathered while the timer is paused, so that only the despawns are
      // measured.
      const auto entities = store.entities();
      state.ResumeTiming();
      for (const Entity entity : entities) store.despawn(entity);
      benchmark::DoNotOptimize(store.size());
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  per_entity(state);
}
BENCHMARK(BM_StoreDespawn)->Unit(benchmark::kMillisecond);

void BM_ContextDespawn(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    {
      WorldContext context;
      fill(context);
      // Drops what the fill recorded, so the timed despawns start from an empty change record and
      // not from one that already holds a million spawned entities.
      context.changes.clear();
      const auto entities = context.world.entities();
      state.ResumeTiming();
      for (const Entity entity : entities) (void)context.despawn(entity);
      benchmark::DoNotOptimize(context.change_counter);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
  per_entity(state);
}
BENCHMARK(BM_ContextDespawn)->Unit(benchmark::kMillisecond);

}  // namespace
