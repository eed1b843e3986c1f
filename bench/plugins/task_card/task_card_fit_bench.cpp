// The per-frame upkeep of a settled card: fit_task_card_height and the title box sync compare and write
// nothing. A settled fit must cost no more than 100 ns.

#include <benchmark/benchmark.h>

#include "model/task_card_model.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace {

namespace task_card = quillmere::plugins::task_card;
using quillmere::core::Entity;
using quillmere::core::WorldContext;

// A card with a status and a tag whose title box is laid out, brought to rest by two passes of upkeep.
Entity settled_card(WorldContext& world) {
  const Entity entity = world.spawn();
  task_card::TaskCard card;
  card.title = "Settled";
  card.status = "s1";
  card.tags = {task_card::TaskLabel{"t1", "Design", "#64748B"}};
  card.title_font_size = 17.0f;
  (void)world.insert_component(entity, card);
  (void)world.insert_component(entity, quillmere::core::Transform{});
  task_card::sync_task_card_title_box(world, entity);
  {
    auto box = world.get_mut<quillmere::core::text::TextBoxContent>(entity);
    box->layout = quillmere::core::text::CachedTextLayout{};
    box->layout->content_height = 20.4f + 2.0f * box->padding;
    box->layout_dirty = false;
  }
  for (int pass = 0; pass < 2; ++pass) {
    task_card::fit_task_card_height(world, entity);
    task_card::sync_task_card_title_box(world, entity);
  }
  world.get_mut<quillmere::core::text::TextBoxContent>(entity)->layout_dirty = false;
  world.changes.clear();
  return entity;
}

void BM_FitSettledCard(benchmark::State& state) {
  WorldContext world;
  const Entity entity = settled_card(world);
  for (auto _ : state) task_card::fit_task_card_height(world, entity);
  if (!world.changes.is_clean()) state.SkipWithError("a settled fit recorded a change");
}
BENCHMARK(BM_FitSettledCard);

void BM_SyncSettledTitleBox(benchmark::State& state) {
  WorldContext world;
  const Entity entity = settled_card(world);
  for (auto _ : state) task_card::sync_task_card_title_box(world, entity);
  if (world.get<quillmere::core::text::TextBoxContent>(entity)->layout_dirty) {
    state.SkipWithError("a settled sync marked the layout dirty");
  }
}
BENCHMARK(BM_SyncSettledTitleBox);

}  // namespace
