// The per-frame refresh of 1,000 settled mind-map nodes beside the text box synchronisation alone on the same
// nodes, which finds nothing to do either. The refresh should cost at most 1.5 times the synchronisation and
// record no change.

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "fonts/published_store.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/mindmap_node/components.hpp"
#include "quillmere/plugins/mindmap_node/system/mind_map_node_refresh.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"
#include "quillmere/plugins/text/system/text_box_sync.hpp"

namespace {

namespace core = quillmere::core;
namespace mm = quillmere::plugins::mindmap_node;
namespace pt = quillmere::plugins::text;

constexpr int node_count = 1000;

std::string title_of(int index) {
  static const char* const words[] = {"Идея", "plan", "Research", "цели", "budget", "Q3", "release notes"};
  std::string title = words[index % 7];
  for (int extra = 0; extra < index % 4; ++extra) title += std::string(" ") + words[(index + extra) % 7];
  if (index % 5 == 0) title += "\nsecond line";
  return title;
}

struct SettledMap {
  core::WorldContext world;
  std::vector<core::Entity> nodes;

  SettledMap() {
    kavelo::testing::publish_synthetic_store(world);
    const core::Entity root = world.spawn();
    for (int i = 0; i < node_count; ++i) {
      const core::Entity entity = i == 0 ? root : world.spawn();
      mm::MindMapNode node;
      node.title = title_of(i);
      node.root = root;
      if (i > 0) {
        node.parent = root;
        node.side = i % 2 ? mm::MindMapSide::Right : mm::MindMapSide::Left;
      }
      node.shape = static_cast<mm::MindMapNodeShape>(i % 4);
      node.branch_color = std::string(mm::MIND_MAP_BRANCH_PALETTE[i % 8]);
      node.font_size = i % 3 == 0 ? 24.0f : 18.0f;
      (void)world.insert_component(entity, node);
      (void)world.insert_component(entity, core::Transform{});
      nodes.push_back(entity);
    }
    // Two frames of upkeep bring every node to rest.
    for (int pass = 0; pass < 2; ++pass) {
      for (const core::Entity entity : nodes) {
        mm::sync_node_title_text_box(world, entity);
        mm::refresh_mind_map_node(world, entity);
      }
    }
    world.changes.clear();
  }
};

void BM_RefreshSettledNodes(benchmark::State& state) {
  SettledMap map;
  for (auto _ : state) {
    for (const core::Entity entity : map.nodes) mm::refresh_mind_map_node(map.world, entity);
  }
  if (!map.world.changes.is_clean()) state.SkipWithError("a settled refresh recorded a change");
  state.SetItemsProcessed(state.iterations() * node_count);
}
BENCHMARK(BM_RefreshSettledNodes);

// The same nodes in a frame in which something else of the board was inserted: every node is checked in
// full (title measure kept, outline compared) and still nothing is written.
void BM_RefreshSettledNodesAfterAnInsert(benchmark::State& state) {
  SettledMap map;
  for (auto _ : state) {
    ++map.world.change_counter;
    for (const core::Entity entity : map.nodes) mm::refresh_mind_map_node(map.world, entity);
  }
  if (!map.world.changes.is_clean()) state.SkipWithError("a settled refresh recorded a change");
  state.SetItemsProcessed(state.iterations() * node_count);
}
BENCHMARK(BM_RefreshSettledNodesAfterAnInsert);

void BM_SyncTextBoxOfSettledNodes(benchmark::State& state) {
  SettledMap map;
  const auto* shared = map.world.resource<pt::SharedFontLoader>();
  auto fonts = shared->borrow_mut();
  for (auto _ : state) {
    for (const core::Entity entity : map.nodes) benchmark::DoNotOptimize(pt::sync_text_box(entity, map.world, *fonts));
  }
  if (!map.world.changes.is_clean()) state.SkipWithError("a settled sync recorded a change");
  state.SetItemsProcessed(state.iterations() * node_count);
}
BENCHMARK(BM_SyncTextBoxOfSettledNodes);

}  // namespace
