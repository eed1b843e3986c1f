// The hover buttons' frame on a settled 300-node map: with the pointer moving from node to node (the add
// buttons rebuilt every frame, the toggles once per map), beside a still pointer (nothing to rebuild; the
// counter "world_writes" must stay 0).

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "fonts/published_store.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/model/mind_map_node_factory.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_hover_buttons.hpp"
#include "quillmere/plugins/mindmap_node/render/mind_map_renderer.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"

namespace {

using quillmere::core::Entity;
using quillmere::core::WorldContext;
using namespace quillmere::plugins::mindmap_node;

constexpr int hover_node_count = 300;
constexpr int hover_branching = 4;

// A titled map with four branches per node on alternating sides, laid out and at rest.
struct HoveredMap {
  WorldContext world;
  std::vector<Entity> nodes;
  MindMapRenderer renderer;
  MindMapHoverButtons buttons;

  HoveredMap() {
    kavelo::testing::publish_synthetic_store(world);
    const MindMapNodeFactory factory;
    for (int index = 0; index < hover_node_count; ++index) {
      const Entity entity = world.spawn();
      nlohmann::json record = {{"type", "mindmap.node"}, {"order", index}, {"title", "Узел " + std::to_string(index)}};
      if (index > 0) {
        // Integer division makes a four-way tree: nodes 1 to 4 go under node 0, node 5 under (5 -
        // 1) / 4 = 1, and node 299 under 74. A parent's index is smaller than its child's, so its
        // entity is already in the list when it is looked up here.
        const int parent = (index - 1) / hover_branching;
        record["root"] = nodes[0].to_bits();
        record["parent"] = nodes[static_cast<std::size_t>(parent)].to_bits();
        record["side"] = index % 2 == 0 ? "left" : "right";
      }
      (void)factory.create(world, entity, record);
      nodes.push_back(entity);
    }
    // Settling takes at most 16 frames. It ends early once a frame records no change and the
    // renderer also reports itself settled.
    for (int frame = 0; frame < 16; ++frame) {
      renderer.update_world(world, {});
      // This has to be read before the clear below, which would otherwise hide whatever the frame
      // recorded.
      const bool clean = world.changes.is_clean();
      world.changes.clear();
      if (clean && renderer.settled()) break;
    }
  }

  void point_at(Entity node) {
    const auto transform = world.get<quillmere::core::Transform>(node);
    world.insert_resource(quillmere::renderer::HoverState{node, transform->position, 1.0f});
  }
};

void BM_MindMapHoverMovingPointer(benchmark::State& state) {
  HoveredMap map;
  std::size_t next = 0;
  for (auto _ : state) {
    map.point_at(map.nodes[next]);
    // 7 and 300 share no factor, so the pointer visits all 300 nodes before it repeats one: 0, 7,
    // ... 294, then 301 % 300 = 1.
    next = (next + 7) % map.nodes.size();
    map.buttons.run(map.world, nullptr);
    // Clearing inside the timed loop stops change records from piling up across iterations.
    map.world.changes.clear();
  }
}
BENCHMARK(BM_MindMapHoverMovingPointer)->Unit(benchmark::kMillisecond);

void BM_MindMapHoverStillPointer(benchmark::State& state) {
  HoveredMap map;
  map.point_at(map.nodes[5]);
  // This untimed run does the work for the newly hovered node, leaving the timed runs with an
  // unchanged pointer.
  map.buttons.run(map.world, nullptr);
  map.world.changes.clear();
  const std::uint64_t before = map.world.change_counter;
  for (auto _ : state) map.buttons.run(map.world, nullptr);
  // Two signals are added: how far the change counter moved, and 1 if the change set is not clean.
  // The result is 0 only when neither shows a write.
  state.counters["world_writes"] = static_cast<double>(map.world.change_counter - before) +
                                   (map.world.changes.is_clean() ? 0.0 : 1.0);
}
BENCHMARK(BM_MindMapHoverStillPointer)->Unit(benchmark::kMillisecond);

}  // namespace
