// Deriving and applying field operations: 100,000 field edits spread over 1,000 entities.
#include <benchmark/benchmark.h>

#include "quillmere/core/apply_command.hpp"
#include "quillmere/core/component_registry.hpp"
#include "quillmere/core/crdt/crdt_apply.hpp"
#include "quillmere/core/crdt/crdt_derive.hpp"
#include "quillmere/core/world_context.hpp"

namespace {

using namespace quillmere::core;
using nlohmann::json;

// Times one deterministic batch of operations at three stages: deriving it from JSON components,
// converting it to commands, and converting then applying it. `derive_ops` supplies all three, so
// the figures describe the same input. The last two also need a world in which the entities are
// already spawned, and `wire_id` gives those entities the ids the operations name.
constexpr std::size_t entity_count = 1'000;
constexpr std::size_t op_count = 100'000;

// Index 0 gives 4,294,968,296: a 1 in the upper 32 bits and 1,000 in the lower.
// `Entity::from_bits` is dereferenced unchecked on these values, so any change here must still
// yield bits it accepts.
std::uint64_t wire_id(std::size_t i) { return (std::uint64_t{1} << 32) + 1'000 + i; }

std::vector<CrdtOp> derive_ops() {
  std::vector<CrdtOp> ops;
  ops.reserve(op_count);
  std::uint64_t hlc = 1;
  for (std::size_t i = 0; ops.size() < op_count; ++i) {
    // Successive edits of one entity are 1,000 steps apart and 1,000 % 97 is 30, so its `max`
    // always changes: entity 0 gets 0, then 30, then 60.
    const json component = {{"type", "bounds"}, {"min", json::array({0.0, 0.0})},
                            {"max", json::array({double(i % 97), 1.0})}};
    append_crdt_ops(ops, component_to_crdt_ops(wire_id(i % entity_count), component, false, Stamp{hlc++, 1}));
  }
  // One component may yield several operations and overshoot the target. The loop ends with at
  // least `op_count`, so this only trims and the `Create` filler is never added.
  ops.resize(op_count, CrdtOp::Create{0, {}});
  return ops;
}

void BM_DeriveFieldOps(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(derive_ops());
  state.SetItemsProcessed(state.iterations() * op_count);
}
BENCHMARK(BM_DeriveFieldOps)->Unit(benchmark::kMillisecond);

WorldContext world_with_entities(const ComponentRegistry& registry) {
  WorldContext world;
  std::vector<WorldCommand> spawns;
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
    // Applying changes the world, so each iteration gets a new one, spawned off the clock.
    // Conversion stays inside the timed part.
    state.PauseTiming();
    WorldContext world;
    std::vector<WorldCommand> spawns;
    for (std::size_t i = 0; i < entity_count; ++i) spawns.push_back(WorldCommand::Spawn{*Entity::from_bits(wire_id(i)), {}});
    apply_remote_commands(world, registry, spawns);
    state.ResumeTiming();
    benchmark::DoNotOptimize(apply_remote_commands(world, registry, crdt_ops_to_commands(world, registry, ops)));
  }
  state.SetItemsProcessed(state.iterations() * op_count);
}
BENCHMARK(BM_ApplyFieldOps)->Unit(benchmark::kMillisecond);

}  // namespace
