// The mind-map update on a settled 300-node map with titles: the quick exit (nothing relevant changed),
// beside reading the change sets alone as the yardstick, and the update after one title changed.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/mindmap_node_plugin.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::WorldContext;
using namespace quillmere::plugins::mindmap_node;

constexpr int update_node_count = 300;
constexpr int update_branching = 4;

// A titled map with four branches per node, updated until it is at rest.
struct SettledMap {
  WorldContext world;
  std::vector<Entity> nodes;
  MindMapRenderer renderer;

  SettledMap() {
    kavelo::testing::publish_synthetic_store(world);
    const MindMapNodeFactory factory;
    for (int index = 0; index < update_node_count; ++index) {
      const Entity entity = world.spawn();
      nlohmann::json record = {{"type", "mindmap.node"}, {"order", index}, {"title", "Узел " + std::to_string(index)}};
      if (index > 0) {
        const int parent = (index - 1) / update_branching;
        record["root"] = nodes[0].to_bits();
        record["parent"] = nodes[static_cast<std::size_t>(parent)].to_bits();
        if (parent == 0) record["side"] = index % 2 == 0 ? "left" : "right";
      }
      (void)factory.create(world, entity, record);
      nodes.push_back(entity);
    }
    for (int frame = 0; frame < 16; ++frame) {
      renderer.update_world(world, {});
      const bool clean = world.changes.is_clean();
      world.changes.clear();
      if (clean && renderer.settled()) break;
    }
  }
};

// The part of the update that only looks: which of the changed entities are nodes.
bool read_change_sets(const WorldContext& world) {
  for (const quillmere::core::TypeId type : mind_map_watched_components()) {
    const auto found = world.changes.changed_by_type.find(type);
    if (found == world.changes.changed_by_type.end()) continue;
    for (const Entity entity : found->second) {
      if (world.world.has<MindMapNode>(entity)) return true;
    }
  }
  return false;
}

// A z-order change of one node: recorded, but not relevant to the map.
void touch_z_order(WorldContext& world, Entity node) {
  world.changes.clear();
  world.changes.mark_changed<quillmere::core::ZOrder>(node);
}

void BM_MindMapChangeSetRead(benchmark::State& state) {
  SettledMap map;
  touch_z_order(map.world, map.nodes[7]);
  for (auto _ : state) benchmark::DoNotOptimize(read_change_sets(map.world));
}
BENCHMARK(BM_MindMapChangeSetRead);

void BM_MindMapUpdateQuickExit(benchmark::State& state) {
  SettledMap map;
  touch_z_order(map.world, map.nodes[7]);
  const std::uint64_t passes = map.renderer.full_passes();
  for (auto _ : state) map.renderer.update_world(map.world, {});
  if (map.renderer.full_passes() != passes) state.SkipWithError("the update went past the quick exit");
  state.counters["changed"] = static_cast<double>(map.world.changes.changed.size());
}
BENCHMARK(BM_MindMapUpdateQuickExit);

void BM_MindMapUpdateOneTitleChanged(benchmark::State& state) {
  SettledMap map;
  int round = 0;
  const Entity node = map.nodes[42];
  for (auto _ : state) {
    state.PauseTiming();
    map.world.changes.clear();
    map.world.get_mut<MindMapNode>(node)->title = (round++ % 2 == 0) ? "Длинное новое название" : "Узел";
    map.world.changes.mark_changed<MindMapNode>(node);
    state.ResumeTiming();
    map.renderer.update_world(map.world, {});
  }
}
BENCHMARK(BM_MindMapUpdateOneTitleChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
