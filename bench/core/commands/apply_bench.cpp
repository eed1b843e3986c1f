// A received batch of 10,000 spawn commands in wire form, each element naming others by wire id: a parent
// (an earlier element, or one further on in the batch), its group, and every tenth element a group listing
// ten members. Applied to a fresh world per iteration through the whole received path: reservation of the
// spawns, remapping of the references and application through the core factories.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldCommand;

constexpr std::uint32_t command_count = 10'000;
constexpr std::uint64_t base_index = 3 * 65536 + 65536;

std::uint64_t wire(std::uint32_t element) { return (std::uint64_t{1} << 32) + base_index + element; }

std::vector<WorldCommand> received_batch() {
  std::vector<WorldCommand> batch;
  batch.reserve(command_count);
  for (std::uint32_t i = 0; i < command_count; ++i) {
    const std::uint32_t group = i - i % 10;
    std::vector<json> components = {
        {{"type", "entity_type"}, {"entity_type", "shape"}},
        {{"type", "transform"}, {"position", {double(i), double(i) * 0.5}}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
        {{"type", "bounds"}, {"size", {100.0, 50.0}}},
        // Half the parents are met before their own spawn in the batch.
        {{"type", "parent"}, {"entity", wire(i % 2 == 0 ? (i + 7) % command_count : i / 2)}},
        {{"type", "group.member"}, {"group", wire(group)}},
    };
    if (i == group) {
      json members = json::array();
      for (std::uint32_t m = group; m < group + 10 && m < command_count; ++m) members.push_back(wire(m));
      components.push_back({{"type", "group.members"}, {"members", std::move(members)}});
    }
    batch.push_back(WorldCommand::Spawn{*Entity::from_bits(wire(i)), std::move(components)});
  }
  return batch;
}

void BM_ApplyReceivedSpawnBatch(benchmark::State& state) {
  const auto registry = quillmere::core::ComponentRegistry::with_core_factories();
  const auto batch = received_batch();
  for (auto _ : state) {
    quillmere::core::WorldContext world;
    const auto report = quillmere::core::apply_remote_commands(world, registry, batch);
    if (report.applied != command_count) state.SkipWithError("batch not applied");
    benchmark::DoNotOptimize(world.change_counter);
    state.PauseTiming();
    world = quillmere::core::WorldContext{};  // releasing the world is not part of the apply
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * command_count);
  state.counters["us_per_command"] = benchmark::Counter(
      double(state.iterations()) * command_count, benchmark::Counter::kIsRate | benchmark::Counter::kInvert,
      benchmark::Counter::kIs1000);
}
BENCHMARK(BM_ApplyReceivedSpawnBatch)->Unit(benchmark::kMillisecond);

// A received batch of n elements, each the child of an element that the batch then deletes, one deletion
// after another: the run of deletions must cost the size of the batch, not its square.
// gcc 12 takes parts of the moved commands' variant for uninitialised (a false positive of its variant
// moves).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void BM_ApplyReceivedDeletions(benchmark::State& state) {
  const auto registry = quillmere::core::ComponentRegistry::with_core_factories();
  const auto count = static_cast<std::uint32_t>(state.range(0));
  std::vector<WorldCommand> batch;
  for (std::uint32_t i = 0; i < count; ++i) {
    batch.push_back(WorldCommand::Spawn{*Entity::from_bits(wire(i)), {{{"type", "entity_type"}, {"entity_type", "shape"}},
                                                                       {{"type", "parent"}, {"entity", wire(count + i)}}}});
  }
  for (std::uint32_t i = 0; i < count; ++i) batch.push_back(WorldCommand::Despawn{*Entity::from_bits(wire(count + i))});
  for (auto _ : state) {
    quillmere::core::WorldContext world;
    const auto report = quillmere::core::apply_remote_commands(world, registry, batch);
    if (report.applied != 2 * count || !world.world.empty()) state.SkipWithError("batch not applied");
    state.PauseTiming();
    world = quillmere::core::WorldContext{};
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * 2 * count);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
BENCHMARK(BM_ApplyReceivedDeletions)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace
