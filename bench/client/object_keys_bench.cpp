#include <map>
#include <memory>
#include <set>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "quillmere/client/board/object_keys.hpp"

namespace {

namespace client = quillmere::client;

// A board of `count` elements, each with a handful of components and one stored file (about 1.2 kB each).
nlohmann::json board_of(std::size_t count) {
  nlohmann::json entities = nlohmann::json::array();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string key = "boards/b/images/" + std::to_string(i % 2000);
    entities.push_back({{"id", 4294967296 + i},
                        {"components",
                         {{{"type", "transform"}, {"x", 1.5 * i}, {"y", 2.5}, {"rotation", 0.0}, {"scale", {1.0, 1.0}}},
                          {{"type", "bounds"}, {"min", {0.0, 0.0}}, {"max", {120.0, 80.0}}},
                          {{"type", "image"}, {"object_key", key}, {"poster_object_key", key + "p"},
                           {"fileName", "picture-" + std::to_string(i) + ".png"}, {"width", 1920}, {"height", 1080},
                           {"text", std::string(900, 'x')}}}}});
  }
  return {{"entities", std::move(entities)}};
}

std::size_t bare_walk(const nlohmann::json& value) {
  std::size_t strings = 0;
  if (value.is_object() || value.is_array()) {
    for (const auto& member : value) strings += bare_walk(member);
  } else if (value.is_string()) {
    ++strings;
  }
  return strings;
}

void BM_CollectAndResolveObjectKeys(benchmark::State& state) {
  const auto board = board_of(static_cast<std::size_t>(state.range(0)));
  std::map<std::string, std::string> urls;
  {
    std::set<std::string> keys;
    client::collect_object_keys(board, keys);
    for (const auto& key : keys) urls.emplace(key, "https://files.example/" + key + "?sig=0123456789abcdef");
  }
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<nlohmann::json>(board);
    state.ResumeTiming();
    std::set<std::string> keys;
    client::collect_object_keys(*copy, keys);
    client::resolve_object_urls(*copy, urls);
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    copy.reset();  // freeing the board is not part of the walk
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(board.dump().size() / (1024 * 1024)) + " MB");
}
BENCHMARK(BM_CollectAndResolveObjectKeys)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_CollectObjectKeys(benchmark::State& state) {
  const auto board = board_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::set<std::string> keys;
    client::collect_object_keys(board, keys);
    benchmark::DoNotOptimize(keys);
  }
}
BENCHMARK(BM_CollectObjectKeys)->Arg(10'000)->Unit(benchmark::kMillisecond);

// Resolving a board again replaces the same members: the walk and the writes without a fresh copy.
void BM_ResolveObjectUrlsInPlace(benchmark::State& state) {
  auto board = board_of(static_cast<std::size_t>(state.range(0)));
  std::set<std::string> keys;
  client::collect_object_keys(board, keys);
  std::map<std::string, std::string> urls;
  for (const auto& key : keys) urls.emplace(key, "https://files.example/" + key + "?sig=0123456789abcdef");
  for (auto _ : state) {
    client::resolve_object_urls(board, urls);
    benchmark::DoNotOptimize(board);
  }
}
BENCHMARK(BM_ResolveObjectUrlsInPlace)->Arg(10'000)->Unit(benchmark::kMillisecond);

// The floor: one recursive visit of every value.
void BM_BareRecursiveWalk(benchmark::State& state) {
  const auto board = board_of(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(bare_walk(board));
}
BENCHMARK(BM_BareRecursiveWalk)->Arg(10'000)->Unit(benchmark::kMillisecond);

}  // namespace
