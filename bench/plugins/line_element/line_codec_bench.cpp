/*
 * Times four stages that connector objects pass through between JSON text and world components:
 * parsing the text, reading the parsed objects into a world, writing the components back to JSON,
 * and dumping that JSON. Each stage takes as input what the stage before it produces, prepared
 * ahead of the timed loop, so a benchmark measures its own stage alone. The same 10,000 generated
 * texts feed all four, and each pass counts as 10,000 items, so the rates can be compared
 * directly.
 */
#include <benchmark/benchmark.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/z_index.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/components.hpp"
#include "quillmere/plugins/line_element/model/geometry_codec.hpp"

namespace {

using nlohmann::json;
namespace line_element = quillmere::plugins::line_element;

constexpr int connectors = 10'000;

// 10,000 polyline objects of 8 points each, as a board's connectors arrive: texts and their parsed values.
std::vector<std::string> polyline_texts() {
  std::vector<std::string> texts;
  texts.reserve(connectors);
  // The coordinates depend on the indices alone, so every run sees the same board. For i = 1 and p
  // = 2, x is 1 + 74 = 75 and y is (7 + 44) % 700 = 51, which gives "[75.5,51.25]".
  for (int i = 0; i < connectors; ++i) {
    std::string points;
    for (int p = 0; p < 8; ++p) {
      if (p > 0) points += ',';
      points += fmt::format("[{}.5,{}.25]", i % 900 + p * 37, (i * 7 + p * p * 11) % 700);
    }
    // Doubled braces come out as single ones in the text; the single pairs take the points,
    // thickness and zIndex. Connector 1 gets thickness 2 and zIndex 1.
    texts.push_back(fmt::format(R"({{"type":"line.element.polyline","points":[{}],"color":"#336699",)"
                                R"("thickness":{},"pattern":"dashed","arrow":"end","zIndex":{}}})",
                                points, 1 + i % 5, i % 40));
  }
  return texts;
}

std::vector<json> parsed_objects() {
  std::vector<json> objects;
  objects.reserve(connectors);
  for (const auto& text : polyline_texts()) objects.push_back(json::parse(text));
  return objects;
}

void BM_ParsePolylineTexts(benchmark::State& state) {
  const auto texts = polyline_texts();
  for (auto _ : state) {
    for (const auto& text : texts) benchmark::DoNotOptimize(json::parse(text));
  }
  state.SetItemsProcessed(state.iterations() * connectors);
}
BENCHMARK(BM_ParsePolylineTexts)->Unit(benchmark::kMillisecond);

// Each pass reads into a fresh world: a second read of a "line" entity holding a geometry does nothing.
void BM_ReadPolylineGeometry(benchmark::State& state) {
  const auto objects = parsed_objects();
  for (auto _ : state) {
    // The world and its entities are made with the clock stopped, and the world is also destroyed
    // that way below, so only the reads are timed.
    state.PauseTiming();
    auto world = std::make_unique<quillmere::core::WorldContext>();
    std::vector<quillmere::core::Entity> entities;
    entities.reserve(connectors);
    for (int i = 0; i < connectors; ++i) entities.push_back(world->spawn());
    state.ResumeTiming();
    for (int i = 0; i < connectors; ++i) {
      benchmark::DoNotOptimize(line_element::read_polyline_geometry(*world, entities[i], objects[i]));
    }
    state.PauseTiming();
    world.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * connectors);
}
BENCHMARK(BM_ReadPolylineGeometry)->Unit(benchmark::kMillisecond);

std::vector<line_element::ConnectorPolyline> read_connectors() {
  const auto objects = parsed_objects();
  quillmere::core::WorldContext world;
  std::vector<line_element::ConnectorPolyline> read;
  read.reserve(connectors);
  for (const json& object : objects) {
    const auto entity = world.spawn();
    (void)line_element::read_polyline_geometry(world, entity, object);
    // The components are copied out because the world is destroyed on return. Both pointers are
    // dereferenced unchecked, so each generated object must yield a geometry and a z-index when
    // read.
    read.push_back({*world.get<quillmere::core::PolylineGeometry>(entity),
                    world.get<quillmere::core::ZIndex>(entity)->value});
  }
  return read;
}

void BM_WritePolylineGeometry(benchmark::State& state) {
  const auto read = read_connectors();
  for (auto _ : state) {
    for (const auto& connector : read) {
      benchmark::DoNotOptimize(line_element::write_polyline_geometry(connector, "line.element.polyline"));
    }
  }
  state.SetItemsProcessed(state.iterations() * connectors);
}
BENCHMARK(BM_WritePolylineGeometry)->Unit(benchmark::kMillisecond);

// The baseline of writing: dumping the objects written.
void BM_DumpWrittenPolylines(benchmark::State& state) {
  std::vector<json> written;
  for (const auto& connector : read_connectors()) {
    written.push_back(line_element::write_polyline_geometry(connector, "line.element.polyline"));
  }
  for (auto _ : state) {
    for (const json& object : written) benchmark::DoNotOptimize(object.dump());
  }
  state.SetItemsProcessed(state.iterations() * connectors);
}
BENCHMARK(BM_DumpWrittenPolylines)->Unit(benchmark::kMillisecond);

}  // namespace
