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

// One board for every case, built once: a board of its own per benchmark would sit in a heap of its own
// history, and the walks' time is mostly where the nodes lie.
const nlohmann::json& shared_board() {
  static const nlohmann::json board = board_of(10'000);
  return board;
}

const std::map<std::string, std::string>& shared_urls() {
  static const std::map<std::string, std::string> urls = [] {
    std::set<std::string> keys;
    client::collect_object_keys(shared_board(), keys);
    std::map<std::string, std::string> made;
    for (const auto& key : keys) made.emplace(key, "https://files.example/" + key + "?sig=0123456789abcdef");
    return made;
  }();
  return urls;
}

// Times `work` on a fresh copy of the shared board, as a board arrives from the service: every case makes
// and frees its copy the same way, outside the timing, so the bare walk and the walkers see alike layouts.
template <typename Work>
void on_fresh_copies(benchmark::State& state, Work work) {
  const nlohmann::json& board = shared_board();
  for (auto _ : state) {
    state.PauseTiming();
    auto copy = std::make_unique<nlohmann::json>(board);
    state.ResumeTiming();
    work(*copy);
    benchmark::DoNotOptimize(copy);
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
  state.SetLabel(std::to_string(board.dump().size() / (1024 * 1024)) + " MB");
}

// The floor: one recursive visit of every value.
void BM_BareRecursiveWalk(benchmark::State& state) {
  on_fresh_copies(state, [](nlohmann::json& board) { benchmark::DoNotOptimize(bare_walk(board)); });
}
BENCHMARK(BM_BareRecursiveWalk)->Unit(benchmark::kMillisecond);

void BM_CollectAndResolveObjectKeys(benchmark::State& state) {
  const auto& urls = shared_urls();
  on_fresh_copies(state, [&urls](nlohmann::json& board) {
    std::set<std::string> keys;
    client::collect_object_keys(board, keys);
    client::resolve_object_urls(board, urls);
    benchmark::DoNotOptimize(keys);
  });
}
BENCHMARK(BM_CollectAndResolveObjectKeys)->Unit(benchmark::kMillisecond);

// The board loader's form: the key walk lists the objects that hold keys, and the URLs are written there
// without walking the board again.
void BM_CollectSitesAndResolveObjectKeys(benchmark::State& state) {
  const auto& urls = shared_urls();
  on_fresh_copies(state, [&urls](nlohmann::json& board) {
    std::set<std::string> keys;
    const client::ObjectKeySites sites = client::collect_object_key_sites(board, keys);
    client::resolve_object_urls(sites, urls);
    benchmark::DoNotOptimize(keys);
  });
}
BENCHMARK(BM_CollectSitesAndResolveObjectKeys)->Unit(benchmark::kMillisecond);

void BM_CollectObjectKeys(benchmark::State& state) {
  on_fresh_copies(state, [](nlohmann::json& board) {
    std::set<std::string> keys;
    client::collect_object_keys(board, keys);
    benchmark::DoNotOptimize(keys);
  });
}
BENCHMARK(BM_CollectObjectKeys)->Unit(benchmark::kMillisecond);

void BM_ResolveObjectUrls(benchmark::State& state) {
  const auto& urls = shared_urls();
  on_fresh_copies(state, [&urls](nlohmann::json& board) { client::resolve_object_urls(board, urls); });
}
BENCHMARK(BM_ResolveObjectUrls)->Unit(benchmark::kMillisecond);

// Resolving a board again replaces the same members: the walk and the writes, without new members.
void BM_ResolveObjectUrlsInPlace(benchmark::State& state) {
  const auto& urls = shared_urls();
  auto board = shared_board();
  client::resolve_object_urls(board, urls);
  for (auto _ : state) {
    client::resolve_object_urls(board, urls);
    benchmark::DoNotOptimize(board);
  }
}
BENCHMARK(BM_ResolveObjectUrlsInPlace)->Unit(benchmark::kMillisecond);

}  // namespace
