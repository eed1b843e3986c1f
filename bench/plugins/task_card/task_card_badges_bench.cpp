// The per-card pass of the badges and tag chips over 2,000 cards that show every part (status, both dates,
// an assignee and eight tags): the first pass, which makes every child, and a settled pass, which must
// write nothing. Beside them a bare query over the same cards, the floor any pass over the cards pays.
// Goals: a first pass of at most 20 µs per card and a settled one of at most 1.5 µs per card. Text layout
// is not part of the pass (the renderer lays the texts out afterwards).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "render/card_badges.hpp"
#include "render/card_children.hpp"

namespace {

namespace task_card = quillmere::plugins::task_card;
using quillmere::core::Entity;
using quillmere::core::WorldContext;

constexpr int card_count = 2000;

task_card::TaskCard full_card(int index) {
  task_card::TaskCard card;
  card.title = "Задача " + std::to_string(index);
  card.width = 600.0f;
  card.height = 168.0f;
  card.title_font_size = 17.0f;
  card.status = "s1";
  card.status_label = "В работе";
  card.status_color = "#F59E0B";
  card.assignee = "u" + std::to_string(index % 7);
  card.assignee_name = "Анна Белова";
  card.assignee_color = "#22C55E";
  card.start_date = "2024-03-05";
  card.end_date = "2024-04-10";
  for (int tag = 0; tag < 8; ++tag) {
    card.tags.push_back(task_card::TaskLabel{"t" + std::to_string(tag), "Тег" + std::to_string(tag), "#3B82F6"});
  }
  return card;
}

std::vector<Entity> place_cards(WorldContext& world) {
  std::vector<Entity> cards;
  cards.reserve(card_count);
  for (int i = 0; i < card_count; ++i) {
    const Entity entity = world.spawn();
    (void)world.insert_component(entity, full_card(i));
    (void)world.insert_component(entity, quillmere::core::Transform{});
    cards.push_back(entity);
  }
  return cards;
}

void run_pass(WorldContext& world, const std::vector<Entity>& cards) {
  task_card::TaskCardChildren children = task_card::TaskCardChildren::from_world(world);
  for (const Entity card : cards) task_card::update_card_badges(world, children, card);
}

void per_card(benchmark::State& state) {
  state.counters["per_card"] = benchmark::Counter(card_count, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void BM_BadgesFirstPass(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<WorldContext>();
    const std::vector<Entity> cards = place_cards(*world);
    state.ResumeTiming();
    run_pass(*world, cards);
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  per_card(state);
}
BENCHMARK(BM_BadgesFirstPass)->Unit(benchmark::kMillisecond);

void BM_BadgesSettledPass(benchmark::State& state) {
  WorldContext world;
  const std::vector<Entity> cards = place_cards(world);
  run_pass(world, cards);
  world.changes.clear();
  for (auto _ : state) run_pass(world, cards);
  if (!world.changes.is_clean()) state.SkipWithError("a settled pass recorded a change");
  per_card(state);
}
BENCHMARK(BM_BadgesSettledPass)->Unit(benchmark::kMillisecond);

// Every card read once, as the pass's own query does, with its children present in the world.
void BM_BareCardQuery(benchmark::State& state) {
  WorldContext world;
  const std::vector<Entity> cards = place_cards(world);
  run_pass(world, cards);
  for (auto _ : state) {
    float widths = 0.0f;
    for (auto [entity, card] : world.query<const task_card::TaskCard>()) {
      benchmark::DoNotOptimize(entity);
      widths += card.width;
    }
    benchmark::DoNotOptimize(widths);
  }
  per_card(state);
}
BENCHMARK(BM_BareCardQuery)->Unit(benchmark::kMillisecond);

}  // namespace
