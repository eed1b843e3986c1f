// Reading a large outside text (a 10,000-entity board snapshot with five components an entity, as a
// snapshot cache file holds it) into a JSON tree: the one-pass reader against the general parser.
// The tree is freed outside the time.

#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_decode.hpp"
#include "scene/synthetic_snapshot.hpp"

namespace {

using nlohmann::json;

const std::string& snapshot_text() {
  static const std::string text = [] {
    json state = quillmere::scene::test::synthetic_snapshot(10'000);
    for (auto& entity : state["entities"]) {
      auto& components = entity["components"];
      components.push_back(json{{"type", "shape-element.fill"}, {"color", "#fafafa"}});
      components.push_back(json{{"type", "shape-element.stroke"}, {"color", "#333333"}, {"width", 1}});
    }
    return json{{"etag", "\"bench\""}, {"seq", 1}, {"state", std::move(state)}}.dump();
  }();
  return text;
}

void BM_GeneralParser(benchmark::State& state) {
  const std::string& text = snapshot_text();
  for (auto _ : state) {
    json parsed = json::parse(text);
    state.PauseTiming();
    parsed = nullptr;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GeneralParser)->Unit(benchmark::kMillisecond);

void BM_OnePassReader(benchmark::State& state) {
  const std::string& text = snapshot_text();
  for (auto _ : state) {
    auto parsed = quillmere::core::json_decode::parse_nested_json(text);
    if (!parsed) state.SkipWithError(parsed.error().c_str());
    state.PauseTiming();
    parsed = json();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_OnePassReader)->Unit(benchmark::kMillisecond);

}  // namespace
