// The automatic layout of one 1,000-node map: its first run (every node away from its place), a settled run
// (nothing to move), and, as the yardstick for the settled run, copying the map's 1,000 MindMapNodeRecords.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_layout.hpp"
#include "quillmere/plugins/mindmap_node/layout/mind_map_queries.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::Transform;
using quillmere::core::WorldContext;
using namespace quillmere::plugins::mindmap_node;

constexpr int node_count = 1000;
constexpr int branching = 4;

// A root with four branches, each node with up to four children (node i under node (i - 1) / 4), the root's
// children alternately left and right, every node at (0, 0).
struct MapWorld {
  WorldContext world;
  std::vector<Entity> nodes;

  MapWorld() {
    const MindMapNodeFactory factory;
    for (int index = 0; index < node_count; ++index) {
      const Entity entity = world.spawn();
      nlohmann::json record = {{"type", "mindmap.node"}, {"title", "Topic " + std::to_string(index)},
                               {"order", index}};
      if (index > 0) {
        const int parent = (index - 1) / branching;
        record["root"] = nodes[0].to_bits();
        record["parent"] = nodes[static_cast<std::size_t>(parent)].to_bits();
        if (parent == 0) record["side"] = index % 2 == 0 ? "left" : "right";
      }
      (void)factory.create(world, entity, record);
      nodes.push_back(entity);
    }
  }

  void scatter() {
    for (std::size_t index = 1; index < nodes.size(); ++index) world.get_mut<Transform>(nodes[index])->position = {};
  }
};

void BM_MindMapLayoutFirstRun(benchmark::State& state) {
  MapWorld map;
  for (auto _ : state) {
    state.PauseTiming();
    map.scatter();
    map.world.changes.clear();
    state.ResumeTiming();
    layout_mind_maps(map.world);
  }
  state.counters["transform_writes"] =
      static_cast<double>(map.world.changes.changed_entities_of<Transform>().size());
}
BENCHMARK(BM_MindMapLayoutFirstRun)->Unit(benchmark::kMicrosecond);

void BM_MindMapLayoutSettled(benchmark::State& state) {
  MapWorld map;
  layout_mind_maps(map.world);
  map.world.changes.clear();
  for (auto _ : state) layout_mind_maps(map.world);
  state.counters["transform_writes"] =
      static_cast<double>(map.world.changes.changed_entities_of<Transform>().size());
}
BENCHMARK(BM_MindMapLayoutSettled)->Unit(benchmark::kMicrosecond);

void BM_MindMapCopyRecords(benchmark::State& state) {
  MapWorld map;
  std::vector<MindMapNodeRecord> records;
  records.reserve(node_count);
  map.world.query<const MindMapNode>().for_each(
      [&](Entity entity, const MindMapNode& node) { records.push_back({entity, node}); });
  for (auto _ : state) {
    std::vector<MindMapNodeRecord> copy = records;
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_MindMapCopyRecords)->Unit(benchmark::kMicrosecond);

}  // namespace
