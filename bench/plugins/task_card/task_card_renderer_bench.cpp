// The task-card renderer's update over 2,000 settled cards (status, dates, assignee, eight tags, a laid-out
// title): an idle frame, in which only the gate runs, and a forced full pass over every card, beside a bare
// query over the cards in the same run. Goals: the idle frame at most twice the query, the full pass at most
// 15 µs per card. The texts are not laid out (no font store), as their layouts are current in a settled
// board.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "render/task_card_renderer.hpp"

namespace {

namespace task_card = quillmere::plugins::task_card;
namespace core = quillmere::core;

constexpr int card_count = 2000;

task_card::TaskCard busy_card(int index) {
  task_card::TaskCard card;
  card.title = "Задача " + std::to_string(index);
  card.width = 600.0f;
  card.title_font_size = 17.0f;
  card.status = "s1";
  card.status_label = "В работе";
  card.status_color = "#F59E0B";
  card.assignee = "u1";
  card.assignee_name = "Анна Белова";
  card.start_date = "2024-03-05";
  card.end_date = "2024-04-10";
  for (int tag = 0; tag < 8; ++tag) {
    card.tags.push_back(task_card::TaskLabel{"t" + std::to_string(tag), "Тег" + std::to_string(tag), "#3B82F6"});
  }
  return card;
}

// 2,000 cards in a grid, brought to rest: their titles laid out as the text system would leave them.
struct SettledBoard {
  core::WorldContext world;
  task_card::TaskCardElementRenderer renderer;

  SettledBoard() {
    world.insert_resource(quillmere::renderer::ViewResource{.x = 0, .y = 0, .half_width = 800, .half_height = 450});
    for (int i = 0; i < card_count; ++i) {
      const core::Entity entity = world.spawn();
      (void)world.insert_component(entity, busy_card(i));
      (void)world.insert_component(
          entity, core::Transform{.position = {650.0f * float(i % 50), 260.0f * float(i / 50)}});
    }
    frame();
    for (auto [entity, box] : world.query<core::text::TextBoxContent>()) {
      if (!world.world.has<task_card::TaskCard>(entity)) continue;
      box.layout = core::text::CachedTextLayout{};
      box.layout->content_height = 20.4f + 2.0f * box.padding;
      box.layout_dirty = false;
    }
    for (int settle = 0; settle < 4; ++settle) frame();
  }

  void frame() {
    renderer.update_world(world, {});
    world.changes.clear();
  }
};

void per_card(benchmark::State& state) {
  state.counters["per_card"] = benchmark::Counter(card_count, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
}

void BM_RendererIdleFrame(benchmark::State& state) {
  SettledBoard board;
  const std::uint64_t passes = board.renderer.passes();
  for (auto _ : state) board.renderer.update_world(board.world, {});
  if (board.renderer.passes() != passes) state.SkipWithError("an idle frame ran the pass");
  if (!board.world.changes.is_clean()) state.SkipWithError("an idle frame recorded a change");
  per_card(state);
}
BENCHMARK(BM_RendererIdleFrame)->Unit(benchmark::kMicrosecond);

void BM_RendererFullPass(benchmark::State& state) {
  SettledBoard board;
  for (auto _ : state) {
    board.world.changes.structure_changed = true;
    board.renderer.update_world(board.world, {});
    board.world.changes.clear();
  }
  per_card(state);
}
BENCHMARK(BM_RendererFullPass)->Unit(benchmark::kMillisecond);

void BM_RendererBareQuery(benchmark::State& state) {
  SettledBoard board;
  for (auto _ : state) {
    float widths = 0.0f;
    for (auto [entity, card] : board.world.query<const task_card::TaskCard>()) {
      benchmark::DoNotOptimize(entity);
      widths += card.width;
    }
    benchmark::DoNotOptimize(widths);
  }
  per_card(state);
}
BENCHMARK(BM_RendererBareQuery)->Unit(benchmark::kMicrosecond);

}  // namespace
