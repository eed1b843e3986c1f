/*
 * Builds one fixed set of records and feeds it to four benchmarks in two pairs: create beside
 * parse, and serialize beside dump. The records and their texts are statics made on first use, and
 * each benchmark asks for them before its timed loop, so making them is not measured. Every pass
 * handles the whole set and reports records as items, so the rates compare directly.
 */
#include <benchmark/benchmark.h>

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/shape_factory.hpp"
#include "quillmere/core/ecs/world_context.hpp"

// Creating shapes from "shape" records and writing them back, against nlohmann's own parse and dump of the
// same records, so that the codec's cost reads as a multiple of the JSON library's.
namespace {

using nlohmann::json;
using quillmere::core::Entity;
using quillmere::core::WorldContext;
using quillmere::plugins::shape::ShapeFactory;

constexpr std::size_t record_count = 10'000;

// With 18 kinds, 10,000 records use the first ten kinds 556 times and the other eight 555 times.
constexpr std::array kinds{"rect",  "roundedRect", "circle",   "ellipse",    "document", "triangle",
                           "diamond", "pentagon",  "hexagon",  "star",       "octagon",  "arrowRight",
                           "arrowLeft", "arrowBoth", "speechBubble", "cloud", "db",       "cross"};

// Every kind in turn; every second record has a stroke and a label, every third a gradient fill.
std::vector<json> make_records() {
  std::vector<json> records;
  records.reserve(record_count);
  for (std::size_t i = 0; i < record_count; ++i) {
    // Values follow from the index alone, so every run sees the same data. Record 207 is a star at
    // (913.5, 220.5) with size 140 by 100.
    json record = {{"type", "shape"},
                   {"shape", kinds[i % kinds.size()]},
                   {"position", {static_cast<double>(i % 100) * 130.5, static_cast<double>(i / 100) * 110.25}},
                   {"size", {100 + static_cast<double>(i % 7) * 10, 80 + static_cast<double>(i % 5) * 10}},
                   {"zIndex", static_cast<int>(i)}};
    // As 18 is a multiple of 3, the gradient falls on the same six kinds each round: rect,
    // ellipse, diamond, star, arrowLeft and cloud.
    if (i % 3 == 0) {
      record["fill"] = {{"type", "linear"}, {"colorStart", "#3366ff"}, {"colorEnd", "#ffffff"}, {"angle", 0.5},
                        {"opacity", 80}};
    } else {
      record["fill"] = "#ffcc00";
    }
    if (i % 2 == 0) {
      // Only even indices get here, so i % 4 alternates the style: 0 is solid, 2 dashed, 4 solid.
      record["stroke"] = {{"color", "#1f2937"}, {"width", 2}, {"style", i % 4 == 0 ? "solid" : "dashed"}};
      record["blocks"] = json::parse(R"([{"type": "paragraph", "spans": [{"text": "Label "}, {"text": "bold",
                                          "bold": true}]}])");
      record["fontSize"] = 18;
      record["textColor"] = "#111827";
    }
    records.push_back(std::move(record));
  }
  return records;
}

const std::vector<json>& records() {
  static const std::vector<json> made = make_records();
  return made;
}

// Dumped from records() in the same order, so parsing covers the same content that creation reads.
const std::vector<std::string>& record_texts() {
  static const std::vector<std::string> texts = [] {
    std::vector<std::string> dumped;
    dumped.reserve(record_count);
    for (const json& record : records()) dumped.push_back(record.dump());
    return dumped;
  }();
  return texts;
}

// Spawns one entity per record in the caller's world and returns them in record order. It is the
// timed work of BM_ShapeCreate and the set-up of BM_ShapeSerialize.
std::vector<Entity> create_all(WorldContext& world, const ShapeFactory& factory) {
  std::vector<Entity> entities;
  entities.reserve(record_count);
  for (const json& record : records()) {
    const Entity entity = world.spawn();
    benchmark::DoNotOptimize(factory.create(world, entity, record));
    entities.push_back(entity);
  }
  return entities;
}

void BM_ShapeCreate(benchmark::State& state) {
  const ShapeFactory factory;
  // Forces the static set to be built now; otherwise the first timed pass would pay for it.
  records();
  for (auto _ : state) {
    // Each pass needs an empty world, or entities would pile up from pass to pass. Holding it by
    // pointer lets both its construction and its destruction fall in paused stretches.
    state.PauseTiming();
    auto world = std::make_unique<WorldContext>();
    state.ResumeTiming();
    benchmark::DoNotOptimize(create_all(*world, factory));
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(record_count));
}
BENCHMARK(BM_ShapeCreate)->Unit(benchmark::kMillisecond);

void BM_JsonParse(benchmark::State& state) {
  const auto& texts = record_texts();
  for (auto _ : state) {
    for (const std::string& text : texts) benchmark::DoNotOptimize(json::parse(text));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(record_count));
}
BENCHMARK(BM_JsonParse)->Unit(benchmark::kMillisecond);

void BM_ShapeSerialize(benchmark::State& state) {
  const ShapeFactory factory;
  WorldContext world;
  // Created once, since the timed loop only reads the shapes back.
  const std::vector<Entity> entities = create_all(world, factory);
  for (auto _ : state) {
    for (const Entity entity : entities) benchmark::DoNotOptimize(factory.serialize(world, entity));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(record_count));
}
BENCHMARK(BM_ShapeSerialize)->Unit(benchmark::kMillisecond);

void BM_JsonDump(benchmark::State& state) {
  const auto& all = records();
  for (auto _ : state) {
    for (const json& record : all) benchmark::DoNotOptimize(record.dump());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(record_count));
}
BENCHMARK(BM_JsonDump)->Unit(benchmark::kMillisecond);

}  // namespace
