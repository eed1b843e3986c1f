// Per-frame and per-pointer-move paths of the tools: behaviour dispatch over many elements, shown world
// transforms of nested elements, tag queries, and reading a large pasted selection.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/clipboard/clipboard_payload.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"

namespace {

using namespace quillmere::core;

// A board of elements of eight kinds, each kind with its own behaviour matched by EntityType, half of the
// elements hanging under a parent.
struct Board {
  WorldContext world;
  ElementBehaviors behaviors;
  // In spawn order. The constructor takes the last entry as the parent of the next element, and
  // the benchmarks walk this list.
  std::vector<Entity> entities;

  explicit Board(int count) {
    static const char* kinds[] = {"shape", "text", "line", "sticker", "frame", "table", "image", "pen"};
    for (const char* kind : kinds) {
      // One entry per kind. Each matcher owns a copy of its kind's name and compares it with the
      // element's EntityType; an element without that component matches none of them. The
      // behaviours are plain ElementBehavior objects, so the default implementations are what gets
      // measured.
      behaviors.push_back(
          [name = std::string(kind)](const WorldContext& w, Entity e) {
            const auto type = w.get<EntityType>(e);
            return type && type->name == name;
          },
          std::make_shared<ElementBehavior>());
    }
    for (int i = 0; i < count; ++i) {
      const Entity e = world.spawn();
      Transform t;
      // A grid of 100 columns with a step of 30. The integer division gives the row: i = 250 is
      // column 50 of row 2, at (1500, 60).
      t.position = {static_cast<float>(i % 100) * 30, static_cast<float>(i / 100) * 30};
      // Every third element is turned, so the paths meet both rotated and unrotated transforms.
      t.rotation = (i % 3 == 0) ? 0.3f : 0.0f;
      (void)world.insert_component(e, t);
      (void)world.insert_component(e, BoundingBox{{0, 0}, {20, 20}});
      (void)world.insert_component(e, EntityType{kinds[i % 8]});
      // Odd elements hang under the one before them, and that one is even and has no parent, so
      // nesting is one level deep: 5 is under 4, and 4 is a root. This must come before the
      // push_back below, or an element would become its own parent.
      if (i % 2 == 1) (void)world.insert_component(e, Parent{entities.back()});
      entities.push_back(e);
    }
  }
};

void BM_DispatchWorldBounds(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const Entity e : board.entities) benchmark::DoNotOptimize(behavior_world_bounds(board.behaviors, board.world, e));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DispatchWorldBounds)->Arg(10000);

void BM_DispatchHitTest(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    for (const Entity e : board.entities) {
      // The same point is asked of every element. With 10,000 elements the grid positions run to
      // 2,970 on both axes, so the point is far from most of them.
      benchmark::DoNotOptimize(behavior_hit_test(board.behaviors, board.world, e, Vec2{155, 155}, 2));
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DispatchHitTest)->Arg(10000);

void BM_ShownWorldTransformWithOverrides(benchmark::State& state) {
  Board board(static_cast<int>(state.range(0)));
  InteractionState interaction;
  // Every tenth index is even, so the overrides fall on roots. Of 10,000 elements, 1,000 have an
  // override of their own and another 1,000, such as 1 and 11, have a parent with one.
  for (std::size_t i = 0; i < board.entities.size(); i += 10) {
    interaction.transform_overrides.emplace(board.entities[i], Transform{});
  }
  for (auto _ : state) {
    for (const Entity e : board.entities) benchmark::DoNotOptimize(world_transform(interaction, board.world, e));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ShownWorldTransformWithOverrides)->Arg(10000);

void BM_EntityTags(benchmark::State& state) {
  // Gives two tags to elements of its own kind and an empty list to the rest. The view returned by
  // kind() points into kind_name, so it is valid only while the plugin lives.
  struct Tagger : ElementPlugin {
    explicit Tagger(std::string kind) : kind_name(std::move(kind)) {}
    std::string kind_name;
    std::string_view kind() const override { return kind_name; }
    std::vector<std::string> type_tags(const WorldContext& w, Entity e) const override {
      const auto type = w.get<EntityType>(e);
      if (!type || type->name != kind_name) return {};
      return {kind_name, "layout-item"};
    }
  };
  Board board(1000);
  ElementPluginMap plugins;
  // Has two kinds more than the board: no element is a link or a pdf, so those two plugins return
  // nothing every time. Each element gets its tags from exactly one of the ten.
  for (const char* kind : {"shape", "text", "line", "sticker", "frame", "table", "image", "pen", "link", "pdf"}) {
    plugins.insert(std::make_unique<Tagger>(kind));
  }
  for (auto _ : state) {
    for (const Entity e : board.entities) benchmark::DoNotOptimize(plugins.entity_tags(board.world, e));
  }
  // The 1000 repeats the size given to Board above; change both together.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EntityTags);

void BM_DecodeClipboard(benchmark::State& state) {
  ClipboardPayload payload;
  // The four lists are parallel: each round adds one entry to every list, and the entries at one
  // index belong to the same element.
  for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(state.range(0)); ++i) {
    const std::uint64_t id = (std::uint64_t{1} << 32) + i;
    payload.source_entities.push_back(id);
    payload.selected_sources.push_back(id);
    payload.follower_leader_sources.push_back(std::nullopt);
    payload.components.push_back({
        {{"type", "transform"}, {"position", {1.5, 2.5}}, {"scale", {1.0, 1.0}}, {"rotation", 0.0}},
        {{"type", "bounds"}, {"min", {0, 0}}, {"max", {120, 80}}},
        {{"type", "shape"}, {"kind", "rectangle"}, {"fill", "#FFAA00"}, {"zIndex", 3}},
    });
  }
  // Encoded once before the loop, so only the decoding is timed, and the throughput is counted in
  // bytes of this text.
  const std::string text = encode_clipboard_payload(payload);
  for (auto _ : state) benchmark::DoNotOptimize(decode_clipboard_payload(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_DecodeClipboard)->Arg(1000);

}  // namespace

// Defines main, so only one source file of an executable may contain it.
BENCHMARK_MAIN();
