/*
 * Times `parse_color` on one fixed JSON value per benchmark: strings of three forms, a number and
 * an object.
 */
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/utils/color.hpp"

namespace {

// The value is built by the caller before the loop starts, so making the JSON is not timed.
// `DoNotOptimize` keeps the compiler from dropping the unused result.
void parse_each(benchmark::State& state, const nlohmann::json& value) {
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::utils::parse_color(value));
}

void BM_ParseColorHex(benchmark::State& state) { parse_each(state, nlohmann::json("#FF8000")); }
void BM_ParseColorHexAlpha(benchmark::State& state) { parse_each(state, nlohmann::json("#11223344")); }
void BM_ParseColorName(benchmark::State& state) { parse_each(state, nlohmann::json("transparent")); }
void BM_ParseColorNumber(benchmark::State& state) { parse_each(state, nlohmann::json(16711680)); }
void BM_ParseColorObject(benchmark::State& state) {
  parse_each(state, nlohmann::json::parse(R"({"r": 0.5, "g": 0.25, "b": 1, "a": 0.5})"));
}

BENCHMARK(BM_ParseColorHex);
BENCHMARK(BM_ParseColorHexAlpha);
BENCHMARK(BM_ParseColorName);
BENCHMARK(BM_ParseColorNumber);
BENCHMARK(BM_ParseColorObject);

}  // namespace
