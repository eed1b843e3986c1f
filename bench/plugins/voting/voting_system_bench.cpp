// The voting system's frame with 500 candidates of a running vote that the user may vote in (every other
// candidate already counted): a steady frame, which must only re-derive the anchors and compare signatures,
// and a zoom change, which patches every badge and label in place. Beside them the least a frame can cost:
// resolving the 500 wire ids and reading each candidate's bounds.

#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_marker.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/frame_resources.hpp"
#include "quillmere/core/plugins/plugin_settings.hpp"
#include "quillmere/plugins/voting/system/voting_system.hpp"

namespace {

using namespace quillmere;

constexpr std::size_t candidate_count = 500;
constexpr std::uint64_t first_wire_id = 1'000'000;

// 500 elements of 80 × 40 on a grid of 25 columns, each under its wire id, with one frame run so that their
// badges exist.
struct VotingBoard {
  VotingBoard() {
    nlohmann::json ids = nlohmann::json::array();
    nlohmann::json counts = nlohmann::json::object();
    for (std::size_t i = 0; i < candidate_count; ++i) {
      const std::uint64_t wire_id = first_wire_id + i;
      const core::Entity entity = world.local_entity_for_wire_id(wire_id);
      const float x = static_cast<float>(i % 25) * 120.0f;
      const float y = static_cast<float>(i / 25) * 80.0f;
      (void)world.insert_component(entity, core::Transform{.position = {x, y}});
      (void)world.insert_component(entity, core::BoundingBox{{-40.0f, -20.0f}, {40.0f, 20.0f}});
      (void)world.insert_component(entity, core::ElementMarker{});
      ids.push_back(std::to_string(wire_id));
      if (i % 2 == 1) counts[std::to_string(wire_id)] = i % 7 + 1;
      wire_ids.push_back(wire_id);
    }
    core::store_plugin_settings(world, "voting",
                                nlohmann::json{{"status", "active"},
                                               {"myStatus", "joined"},
                                               {"votesPerParticipant", 5},
                                               {"myVotesUsed", 1},
                                               {"candidateIds", ids},
                                               {"counts", counts}});
    world.insert_resource(core::ViewZoom{1.0f});
    system.run(world, nullptr);
    world.changes.clear();
  }

  core::WorldContext world;
  plugins::voting::VotingSystem system;
  std::vector<std::uint64_t> wire_ids;
};

void BM_ResolveAndReadBounds(benchmark::State& state) {
  VotingBoard board;
  for (auto _ : state) {
    float sum = 0.0f;
    for (const std::uint64_t wire_id : board.wire_ids) {
      const auto entity = board.world.entity_for_wire_id(wire_id);
      if (!entity) continue;
      if (const auto bounds = board.world.get<core::BoundingBox>(*entity)) sum += bounds->max.x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * candidate_count));
}
BENCHMARK(BM_ResolveAndReadBounds);

void BM_VotingSteadyFrame(benchmark::State& state) {
  VotingBoard board;
  for (auto _ : state) board.system.run(board.world, nullptr);
  if (!board.world.changes.is_clean()) state.SkipWithError("a steady frame wrote to the world");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * candidate_count));
}
BENCHMARK(BM_VotingSteadyFrame);

// Every iteration zooms between 1 and 1.5, so every frame patches all 500 badges and their labels.
void BM_VotingZoomChange(benchmark::State& state) {
  VotingBoard board;
  bool zoomed = false;
  for (auto _ : state) {
    zoomed = !zoomed;
    board.world.resource_mut<core::ViewZoom>()->zoom = zoomed ? 1.5f : 1.0f;
    board.system.run(board.world, nullptr);
    state.PauseTiming();
    board.world.changes.clear();
    state.ResumeTiming();
  }
  if (board.system.badges.size() != candidate_count) state.SkipWithError("not every candidate has a badge");
  // Per badge.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * candidate_count));
}
BENCHMARK(BM_VotingZoomChange);

}  // namespace
