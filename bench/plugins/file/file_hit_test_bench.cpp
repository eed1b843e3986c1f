// Picking among a board's worth of file cards: hit_test through the card's behaviour (its extent holds the
// badge and the texts under the card) beside the plain rectangle behaviour on the same transforms, bounds
// and points, in the same run. Goal: the card's answer costs at most twice the rectangle's.

#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "file_behavior.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/rect_element_behavior.hpp"
#include "quillmere/plugins/file/file_plugin.hpp"

namespace {

using namespace quillmere;

constexpr int card_count = 10'000;

struct Card {
  core::Entity entity;
  core::Transform transform;
  core::BoundingBox bounds;
  core::Vec2 probe;  // under the card, on or past its name, depending on the card
};

// Cards in rows of twenty, some scaled, made through the codec.
struct CardBoard {
  CardBoard() {
    plugins::file::FilePlugin plugin;
    plugin.register_components(registry);
    plugin.register_behaviors(behaviors);
    cards.reserve(card_count);
    for (int i = 0; i < card_count; ++i) {
      const core::Entity entity = world.spawn();
      const float x = 300.0f * static_cast<float>(i % 20);
      const float y = 400.0f * static_cast<float>(i / 20);
      (void)registry.create_component(world, entity,
                                      nlohmann::json{{"type", "file"}, {"x", x}, {"y", y}, {"fileName", "a.pdf"}});
      if (i % 3 == 0) world.get_mut<core::Transform>(entity)->scale = {1.5f, 1.5f};
      const core::Vec2 probe{x + static_cast<float>(i % 17), y + 120.0f + static_cast<float>(i % 40)};
      cards.push_back(Card{entity, *world.get<core::Transform>(entity), *world.get<core::BoundingBox>(entity), probe});
    }
  }

  core::WorldContext world;
  core::ComponentRegistry registry = core::ComponentRegistry::with_core_factories();
  core::ElementBehaviors behaviors;
  std::vector<Card> cards;
};

const CardBoard& card_board() {
  static const CardBoard shared;
  return shared;
}

void run_hits(benchmark::State& state, const core::ElementBehavior& behavior) {
  const CardBoard& shared = card_board();
  for (auto _ : state) {
    int hits = 0;
    for (const Card& card : shared.cards) {
      hits += behavior.hit_test(card.probe, card.transform, card.bounds, shared.world, card.entity, 0.0f) ? 1 : 0;
    }
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}

void BM_FileCardHitTest(benchmark::State& state) {
  const CardBoard& shared = card_board();
  const core::ElementBehavior* behavior = shared.behaviors.find(shared.world, shared.cards.front().entity);
  if (behavior == nullptr || dynamic_cast<const plugins::file::FileElementBehavior*>(behavior) == nullptr) {
    state.SkipWithError("the card's behaviour is not registered for it");
    return;
  }
  run_hits(state, *behavior);
}
BENCHMARK(BM_FileCardHitTest)->Unit(benchmark::kMicrosecond);

void BM_FileCardHitTestAsPlainRectangle(benchmark::State& state) {
  const core::RectElementBehavior rectangle;
  run_hits(state, rectangle);
}
BENCHMARK(BM_FileCardHitTestAsPlainRectangle)->Unit(benchmark::kMicrosecond);

}  // namespace
