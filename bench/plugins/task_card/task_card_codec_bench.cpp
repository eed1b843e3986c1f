// A board's worth of task cards entering and leaving the world: create then serialize of 10,000 cards,
// beside nlohmann's parse then dump of the same texts in the same run. The codec's pass must cost no more
// than twice the JSON library's.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/task_card/model/task_card_factory.hpp"

namespace {

using nlohmann::json;
namespace task_card = quillmere::plugins::task_card;

constexpr int card_count = 10'000;

// Cards as the service sends them: every key written, about half with a status, an assignee and tags.
std::vector<std::string> card_texts() {
  std::vector<std::string> texts;
  texts.reserve(card_count);
  for (int i = 0; i < card_count; ++i) {
    const bool busy = i % 2 == 0;
    texts.push_back(fmt::format(
        R"({{"type":"task-card","title":"Task {}\nsecond line","color":"#4C6FFF","width":{},"height":{},)"
        R"("x":{}.5,"y":{}.25,"status":{},"statusLabel":{},"statusColor":null,"assignee":{},)"
        R"("assigneeName":{},"assigneeColor":null,"tagIds":{},"tags":{},"startDate":{},"endDate":null,)"
        R"("collapsedHeight":null,"titleFontSize":17,"zIndex":{}}})",
        i, 300 + i % 80, 150 + i % 40, i % 1000, (i * 7) % 900, busy ? R"("s1")" : "null",
        busy ? R"("Doing")" : "null", busy ? R"("u42")" : "null", busy ? R"("Ann")" : "null",
        busy ? R"(["t1","t2"])" : "[]",
        busy ? R"([{"id":"t1","label":"Design","color":"#FF0000"},{"id":"t2","label":"Ops","color":"#00AA00"}])"
             : "[]",
        busy ? R"("2026-01-05")" : "null", i % 30));
  }
  return texts;
}

void BM_JsonParseAndDump(benchmark::State& state) {
  const auto texts = card_texts();
  for (auto _ : state) {
    for (const auto& text : texts) benchmark::DoNotOptimize(json::parse(text).dump());
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_JsonParseAndDump)->Unit(benchmark::kMillisecond);

// Each pass creates into a fresh world, as a board load does; making the world is not timed.
void BM_CreateAndSerialize(benchmark::State& state) {
  std::vector<json> objects;
  objects.reserve(card_count);
  for (const auto& text : card_texts()) objects.push_back(json::parse(text));
  const task_card::TaskCardFactory factory;
  for (auto _ : state) {
    state.PauseTiming();
    auto world = std::make_unique<quillmere::core::WorldContext>();
    std::vector<quillmere::core::Entity> entities;
    entities.reserve(card_count);
    for (int i = 0; i < card_count; ++i) entities.push_back(world->spawn());
    state.ResumeTiming();
    for (int i = 0; i < card_count; ++i) benchmark::DoNotOptimize(factory.create(*world, entities[i], objects[i]));
    for (int i = 0; i < card_count; ++i) benchmark::DoNotOptimize(factory.serialize(*world, entities[i]));
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * card_count);
}
BENCHMARK(BM_CreateAndSerialize)->Unit(benchmark::kMillisecond);

}  // namespace
