// Deriving and applying field operations: 100,000 field edits spread over 1,000 entities, in one batch.
#include <benchmark/benchmark.h>

#include <string>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using namespace quillmere::core;
using nlohmann::json;

constexpr std::size_t entity_count = 1'000;
// Has to be even, because every component write yields two operations and the one-commit benchmark
// cuts the list into pairs.
constexpr std::size_t op_count = 100'000;

// Puts 1 in the upper 32 bits and 1,000 + i in the lower ones, so i = 0 gives 4294968296. Spawns
// and operations both take their ids from here, which is how the operations find their entities.
std::uint64_t wire_id(std::size_t i) { return (std::uint64_t{1} << 32) + 1'000 + i; }

// The component writes of a run of commits, as the host holds them: two fields each, so 50,000 of them.
std::vector<json> field_components() {
  std::vector<json> components;
  components.reserve(op_count / 2);
  for (std::size_t i = 0; components.size() < op_count / 2; ++i) {
    // Only the first number of max varies. Entity 0 gets the writes 0, 1000 and 2000, whose values
    // are 0, 30 and 60, so one write to an entity is not simply a repeat of the one before.
    components.push_back({{"type", "bounds"}, {"min", json::array({0.0, 0.0})}, {"max", json::array({double(i % 97), 1.0})}});
  }
  return components;
}

std::vector<CrdtOp> derive_ops(const std::vector<json>& components) {
  std::vector<CrdtOp> ops;
  ops.reserve(op_count);
  std::uint64_t hlc = 1;
  for (std::size_t i = 0; i < components.size(); ++i) {
    // Write i goes to entity i % 1000, which gives each entity 50 writes spread evenly over the
    // batch. The clock rises by one per component, so a later write has a later stamp, while the
    // two fields of one component share theirs. The fields are appended together and stay
    // neighbours in the list.
    append_crdt_ops(ops, component_to_crdt_ops(wire_id(i % entity_count), components[i], false, Stamp{hlc++, 1}));
  }
  return ops;
}

std::vector<CrdtOp> derive_ops() { return derive_ops(field_components()); }

void BM_DeriveFieldOps(benchmark::State& state) {
  const auto components = field_components();
  // The components are prepared before the loop, so the time holds the derivation and the growth
  // of the result, not the making of the JSON input.
  for (auto _ : state) benchmark::DoNotOptimize(derive_ops(components));
  state.SetItemsProcessed(state.iterations() * op_count);
}
BENCHMARK(BM_DeriveFieldOps)->Unit(benchmark::kMillisecond);

WorldContext world_with_entities(const ComponentRegistry& registry) {
  WorldContext world;
  std::vector<WorldCommand> spawns;
  // The entities start with no components, so the first operation on each one meets an entity
  // without bounds.
  for (std::size_t i = 0; i < entity_count; ++i) spawns.push_back(WorldCommand::Spawn{*Entity::from_bits(wire_id(i)), {}});
  apply_remote_commands(world, registry, spawns);
  return world;
}

// The conversion alone: the world is only read, so one world serves every iteration.
void BM_ConvertFieldOps(benchmark::State& state) {
  const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  const auto ops = derive_ops();
  const WorldContext world = world_with_entities(registry);
  for (auto _ : state) benchmark::DoNotOptimize(crdt_ops_to_commands(world, registry, ops));
  state.SetItemsProcessed(state.iterations() * op_count);
}
BENCHMARK(BM_ConvertFieldOps)->Unit(benchmark::kMillisecond);

void BM_ApplyFieldOps(benchmark::State& state) {
  const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  const auto ops = derive_ops();
  for (auto _ : state) {
    state.PauseTiming();
    // Applying the operations changes the world, so each iteration needs a new one; a kept world
    // would enter the second round with the bounds and stamps of the first. Building it is left
    // out of the time, but it is destroyed at the end of the iteration with the timer running.
    WorldContext world = world_with_entities(registry);
    state.ResumeTiming();
    benchmark::DoNotOptimize(apply_remote_ops(world, registry, ops));
  }
  state.SetItemsProcessed(state.iterations() * op_count);
}
BENCHMARK(BM_ApplyFieldOps)->Unit(benchmark::kMillisecond);

// The same operations as they arrive from other users' commits: one batch per component write.
void BM_ApplyFieldOpsOneCommitPerBatch(benchmark::State& state) {
  const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  const auto ops = derive_ops();
  for (auto _ : state) {
    state.PauseTiming();
    WorldContext world = world_with_entities(registry);
    state.ResumeTiming();
    // Relies on derive_ops keeping the two fields of a component side by side: positions 0 and 1
    // are the first write, 2 and 3 the second, which makes 50,000 calls per iteration. An odd
    // number of operations would make the last span reach past the end.
    for (std::size_t at = 0; at < ops.size(); at += 2) {
      const std::span<const CrdtOp> commit(ops.data() + at, 2);
      benchmark::DoNotOptimize(apply_remote_ops(world, registry, commit));
    }
  }
  state.SetItemsProcessed(state.iterations() * op_count);
}
BENCHMARK(BM_ApplyFieldOpsOneCommitPerBatch)->Unit(benchmark::kMillisecond);


// Received writes of 10,000 new fields on one component of one entity, converted and applied: the commands
// hold each field a bounded number of times, not once per later write.
std::vector<CrdtOp> one_component_ops() {
  std::vector<CrdtOp> ops;
  ops.reserve(10'000);
  for (int i = 0; i < 10'000; ++i) {
    // The names f0 to f9999 are all different, so no write replaces an earlier one and the
    // component keeps growing. The stamps rise from 1 to 10,000 in list order.
    ops.push_back(CrdtOp::SetField{wire_id(0), "bounds", "f" + std::to_string(i), i, Stamp{std::uint64_t(i) + 1, 1}});
  }
  return ops;
}

void BM_ConvertWritesOnOneComponent(benchmark::State& state) {
  const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  const auto ops = one_component_ops();
  const WorldContext world = world_with_entities(registry);
  for (auto _ : state) benchmark::DoNotOptimize(crdt_ops_to_commands(world, registry, ops));
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
}
BENCHMARK(BM_ConvertWritesOnOneComponent)->Unit(benchmark::kMillisecond);

void BM_ApplyWritesOnOneComponent(benchmark::State& state) {
  const ComponentRegistry registry = ComponentRegistry::with_core_factories();
  const auto ops = one_component_ops();
  for (auto _ : state) {
    state.PauseTiming();
    WorldContext world = world_with_entities(registry);
    state.ResumeTiming();
    // The conversion is an argument of the call, so it finishes against the still unchanged world
    // before the first command is applied. Both steps are inside the time.
    benchmark::DoNotOptimize(apply_remote_commands(world, registry, crdt_ops_to_commands(world, registry, ops)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(ops.size()));
}
BENCHMARK(BM_ApplyWritesOnOneComponent)->Unit(benchmark::kMillisecond);

}  // namespace
