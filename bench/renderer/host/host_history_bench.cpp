// The host's editing paths against the bare world operations under them: a command list applied with its
// history actions, commit and flush against a loop of apply_world_command, and a response of new grouped
// elements against apply_components of the same component lists.

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/core_component_json.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/clock.hpp"

namespace {

using namespace quillmere;
using nlohmann::json;

// Holds the host together with everything it refers to. The clock, device and both vectors are
// declared before host, and members are destroyed in reverse order, so the host goes first while
// they still exist. Both sinks capture this, so an EditHost must stay at the address where it was
// built.
struct EditHost {
  EditHost() {
    renderer::HostParts parts;
    parts.clock = &clock;
    parts.gpu = renderer::headless_gpu_state(device);
    host = std::make_unique<renderer::Host>(std::move(parts));
    // An aliasing pointer: it points at the components member but shares ownership of the whole
    // plugin registry, so holding it keeps that registry alive.
    host->install_component_registry(
        std::shared_ptr<const core::ComponentRegistry>(host->plugin_registry, &host->plugin_registry->components));
    host->resize(1920, 1080, 1.0f, 1920, 1080);
    // The application's side of a flush (keeping and later freeing what it receives) is not the host's.
    host->set_event_sink([this](core::UiEvent event) { received.push_back(std::move(event)); });
    // As the application takes them: the record the undo history shares, written out by the connection.
    host->set_commit_sink([this](std::shared_ptr<const core::CommitRecord> commit) { commits.push_back(std::move(commit)); });
    // Set before elements() asks for the first wire id.
    host->set_id_ordinal(1);
  }

  // Element i sits at x = i with a box 10 wide, so neighbours overlap. Each one gets its wire id
  // here, outside the timed loops.
  std::vector<core::Entity> elements(int count) {
    std::vector<core::Entity> out;
    for (int i = 0; i < count; ++i) {
      const core::Entity entity = host->world.spawn();
      (void)host->world.insert_component(entity, core::Transform{{float(i), 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f});
      (void)host->world.insert_component(entity, core::BoundingBox{{0.0f, 0.0f}, {10.0f, 10.0f}});
      host->wire_id_for_entity(entity);
      out.push_back(entity);
    }
    return out;
  }

  std::vector<core::UiEvent> received;
  std::vector<std::shared_ptr<const core::CommitRecord>> commits;
  utils::ManualClock clock{1'700'000'000'000};
  std::shared_ptr<gpu::null::NullDevice> device = std::make_shared<gpu::null::NullDevice>();
  std::unique_ptr<renderer::Host> host;
};

// Builds one SetComponent per entity, carrying a whole transform rather than a difference: with dx
// = 2, entity 3 goes to (5, 1). Repeating a dx would write the values already there, so callers
// raise it every round.
std::vector<core::WorldCommand> moves(const std::vector<core::Entity>& entities, float dx) {
  std::vector<core::WorldCommand> commands;
  commands.reserve(entities.size());
  for (std::size_t i = 0; i < entities.size(); ++i) {
    commands.emplace_back(core::WorldCommand::SetComponent{
        entities[i], core::transform_to_json(core::Transform{{float(i) + dx, 1.0f}, {1.0f, 1.0f}, 0.0f, 0.0f})});
  }
  return commands;
}

void BM_HostApplyCommands(benchmark::State& state) {
  EditHost bench;
  const auto entities = bench.elements(static_cast<int>(state.range(0)));
  float dx = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    // A full history of steps this size is 200 thousand actions whose freeing would be timed here.
    bench.host->clear_history();
    bench.received.clear();
    bench.commits.clear();
    auto commands = moves(entities, dx += 1.0f);
    state.ResumeTiming();
    // The list is moved in, which is why it is rebuilt every round. The flush belongs to the timed
    // work, so each round pays for sending out what it caused.
    bench.host->apply_commands(std::move(commands));
    bench.host->flush_events();
  }
  // Counts commands rather than rounds, so runs with 1 and 1,000 commands compare as cost per
  // command.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HostApplyCommands)->Arg(1)->Arg(1000);

void BM_BareApplyWorldCommand(benchmark::State& state) {
  EditHost bench;
  const auto entities = bench.elements(static_cast<int>(state.range(0)));
  // Refers to the registry that the EditHost constructor installed.
  const core::ComponentRegistry& registry = *bench.host->component_registry;
  float dx = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    auto commands = moves(entities, dx += 1.0f);
    state.ResumeTiming();
    // The commands are applied straight to the world, past the host, so this loop has no history,
    // events or commits to clear between rounds.
    for (const auto& command : commands) benchmark::DoNotOptimize(core::apply_world_command(bench.host->world, registry, command));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BareApplyWorldCommand)->Arg(1)->Arg(1000);

// Boxes are 10 wide at a pitch of 20, so they don't overlap: element 3 covers x from 60 to 70.
// Both spawn benchmarks build their lists here, which keeps the component work equal.
std::vector<json> element_components(int i) {
  return {core::transform_to_json(core::Transform{{float(i * 20), 0.0f}, {1.0f, 1.0f}, 0.0f, 0.0f}),
          core::bounding_box_to_json(core::BoundingBox{{0.0f, 0.0f}, {10.0f, 10.0f}})};
}

constexpr int spawned_elements = 500;
// Must divide spawned_elements: 500 / 10 gives 50 full groups, while a remainder would be dropped
// by the integer division and stay ungrouped.
constexpr int groups_of = 10;

void BM_HostSpawnResponse(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh host for each round, since a response adds 500 elements and a reused world would
    // keep growing.
    EditHost bench;
    core::ToolResponse response;
    for (int i = 0; i < spawned_elements; ++i) {
      response.spawn_requests.push_back(core::SpawnRequest{std::uint64_t(i + 1), element_components(i), true, false});
    }
    for (int g = 0; g < spawned_elements / groups_of; ++g) {
      std::vector<std::size_t> positions;
      // Positions count from 0 while the requests' own numbers start at 1: group 3 takes positions
      // 30 to 39, the requests numbered 31 to 40.
      for (int k = 0; k < groups_of; ++k) positions.push_back(std::size_t(g * groups_of + k));
      response.groups.push_back(std::move(positions));
    }
    state.ResumeTiming();
    bench.host->apply_tool_response(std::move(response));
    state.PauseTiming();
    // Reset by hand while the timer is stopped, so that tearing down the host and its world isn't
    // counted.
    bench.host.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * spawned_elements);
}
BENCHMARK(BM_HostSpawnResponse)->Unit(benchmark::kMillisecond);

void BM_BareApplyComponents(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    EditHost bench;
    std::vector<std::vector<json>> lists;
    for (int i = 0; i < spawned_elements; ++i) lists.push_back(element_components(i));
    const core::ComponentRegistry& registry = *bench.host->component_registry;
    state.ResumeTiming();
    // The lists stay intact, as they are read by reference. Each goes to a newly spawned entity,
    // with no grouping and no wire id requested.
    for (const auto& list : lists) {
      const core::Entity entity = bench.host->world.spawn();
      benchmark::DoNotOptimize(registry.apply_components(bench.host->world, entity, list));
    }
    state.PauseTiming();
    bench.host.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * spawned_elements);
}
BENCHMARK(BM_BareApplyComponents)->Unit(benchmark::kMillisecond);

}  // namespace
