// Opening a served board cold, from the local service: the snapshot's transfer, its parse, the object-key
// walks (collect and resolve), the snapshot's spawn commands, the engine build that applies them, and the
// first-view fit, at 10,000 and 50,000 elements. Everything but the transfer is reported as a multiple of
// the fastest bare JSON parse of the same body (goal: at most 3×). A second benchmark times the whole
// load_board_source call (snapshot, board, events, view, cache write) end to end. The last ones open a board
// as the app does, its source and then the loader's build, cold (no cache file) and cached (the cache file
// confirmed by a 304), for the same boards and for realistic ones of 10,000 and 50,000 elements.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "kavelo/app/board/board_engine.hpp"
#include "kavelo/app/board/board_loader.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "kavelo/local_service/service.hpp"
#include "quillmere/client/board/object_keys.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "scene/synthetic_snapshot.hpp"
#include "support/builtin_components.hpp"
#include "support/realistic_board.hpp"

namespace {

using namespace quillmere;
using Clock = std::chrono::steady_clock;
using nlohmann::json;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One service per size, seeded once, with a board "big-<n>" whose snapshot holds n elements; every
// twentieth element carries an object key, as image elements do.
struct Fixture {
  std::unique_ptr<kavelo::local_service::Service> service;
  std::string token;
  std::string board_id;
};

// The service seeded once per board id with the state `make_state` gives.
Fixture& seeded_fixture(const std::string& board_id, const std::function<json()>& make_state) {
  static std::map<std::string, Fixture> fixtures;
  Fixture& f = fixtures[board_id];
  if (f.service) return f;
  auto started = kavelo::local_service::Service::start({});
  if (!started) throw std::runtime_error(started.error());
  f.service = std::move(*started);
  f.board_id = board_id;
  const json seed = {
      {"users", {{{"id", "u"}, {"email", "u@bench.local"}, {"password", "p"}, {"username", "u"}}}},
      {"boards", {{{"id", f.board_id}, {"title", "Bench"}, {"owner_id", "u"}, {"snapshot", {{"seq", 1}, {"state", make_state()}}}}}}};
  if (auto seeded = f.service->seed(seed); !seeded) throw std::runtime_error(seeded.error());
  f.token = *f.service->issue_token("u");
  return f;
}

Fixture& fixture(std::size_t elements) {
  return seeded_fixture("big-" + std::to_string(elements), [elements] {
    json state = scene::test::synthetic_snapshot(elements);
    std::size_t i = 0;
    for (auto& entity : state["entities"]) {
      if (i++ % 20 == 0) {
        entity["components"].push_back({{"type", "image"}, {"object_key", "boards/big/" + std::to_string(i)}});
      }
    }
    return state;
  });
}

Fixture& realistic_fixture(std::size_t elements) {
  return seeded_fixture("realistic-" + std::to_string(elements),
                        [elements] { return json::parse(kavelo::bench::realistic_board_snapshot(elements)); });
}

std::string fetch_snapshot_body(const Fixture& f) {
  auto rest = client::RestClient::with_token(f.service->api_base(), f.token);
  auto request = client::with_bearer_auth(rest->http_get(rest->url("/boards/" + f.board_id + "/snapshots/latest")), *rest);
  auto sent = utils::http_send(request);
  if (!sent || sent->status != 200) throw std::runtime_error("snapshot transfer failed");
  return std::string(sent->body.begin(), sent->body.end());
}

void BM_ColdOpenStages(benchmark::State& state) {
  const std::size_t elements = static_cast<std::size_t>(state.range(0));
  Fixture& f = fixture(elements);
  double stage[6] = {};  // transfer, parse, key walks, commands, apply, fit
  double fastest_bare = 1e300;
  std::size_t keys_found = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    const std::string body = fetch_snapshot_body(f);
    stage[0] += ms_since(start);
    // The service runs in this process: let it free its copy of the snapshot before the timed stages, so
    // that its frees do not compete with them for the allocator.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    for (int i = 0; i < 3; ++i) {
      start = Clock::now();
      auto bare = json::parse(body);
      benchmark::DoNotOptimize(bare);
      fastest_bare = std::min(fastest_bare, ms_since(start));
    }

    start = Clock::now();
    json parsed = json::parse(body);
    json snapshot = std::move(parsed["state"]);
    stage[1] += ms_since(start);

    start = Clock::now();
    std::set<std::string> keys;
    const client::ObjectKeySites sites = client::collect_object_key_sites(snapshot, keys);
    std::map<std::string, std::string> urls;
    for (const auto& key : keys) urls.emplace(key, "https://files.local/" + key);
    client::resolve_object_urls(sites, urls);
    stage[2] += ms_since(start);
    keys_found = keys.size();

    start = Clock::now();
    scene::SnapshotFacts facts;
    auto commands = scene::snapshot_to_commands(std::move(snapshot), kavelo::test::builtin_components(), facts);
    stage[3] += ms_since(start);
    if (!commands) throw std::runtime_error(commands.error());

    start = Clock::now();
    kavelo::app::BoardEngineOptions options;
    options.spawns_grid = facts.spawns_grid;
    kavelo::app::BoardEngine engine = kavelo::app::build_board_engine(std::move(*commands), "lines", "#f5f5f5",
                                                                      kavelo::app::BoardView{0, 0, 1}, std::move(options));
    stage[4] += ms_since(start);

    // The fit the build makes without a saved view, timed on its own.
    start = Clock::now();
    auto content = engine.host->runtime.world_content_bounds(engine.host->world);
    benchmark::DoNotOptimize(content);
    stage[5] += ms_since(start);
  }
  const double n = static_cast<double>(state.iterations());
  const char* names[] = {"transfer_ms", "parse_ms", "keys_ms", "commands_ms", "apply_ms", "fit_ms"};
  for (int i = 0; i < 6; ++i) state.counters[names[i]] = stage[i] / n;
  state.counters["bare_parse_ms"] = fastest_bare;
  state.counters["x_bare_parse"] = (stage[1] + stage[2] + stage[3] + stage[4] + stage[5]) / n / fastest_bare;
  state.counters["keys"] = static_cast<double>(keys_found);
}
BENCHMARK(BM_ColdOpenStages)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadBoardSourceCold(benchmark::State& state) {
  const std::size_t elements = static_cast<std::size_t>(state.range(0));
  Fixture& f = fixture(elements);
  const auto folder = std::filesystem::temp_directory_path() / ("board-open-bench-" + std::to_string(::getpid()));
  kavelo::app::set_board_api_auth(f.service->api_base(), f.token);
  kavelo::app::BoardSourceOptions options;
  options.env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "QUILLMERE_SESSION_FILE") return (folder / "session.json").string();
    return std::nullopt;
  };
  for (auto _ : state) {
    std::filesystem::remove_all(folder);  // cold every time
    boost::asio::io_context context;
    bool ok = false;
    boost::asio::co_spawn(context, kavelo::app::load_board_source(f.board_id, options),
                          [&](std::exception_ptr, std::expected<kavelo::app::BoardSource, std::string> result) {
                            ok = result.has_value();
                          });
    context.run();
    if (!ok) state.SkipWithError("load failed");
  }
  std::filesystem::remove_all(folder);
  kavelo::app::clear_board_api_auth();
}
BENCHMARK(BM_LoadBoardSourceCold)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

struct OpenFigures {
  double source_ms = 0;
  double build_ms = 0;
};

// The board's source and then the loader's build of it; the board is dropped outside the time.
OpenFigures open_board(const Fixture& f, const kavelo::app::BoardSourceOptions& options) {
  OpenFigures figures;
  auto start = Clock::now();
  boost::asio::io_context context;
  std::optional<kavelo::app::BoardSource> source;
  boost::asio::co_spawn(context, kavelo::app::load_board_source(f.board_id, options),
                        [&](std::exception_ptr, std::expected<kavelo::app::BoardSource, std::string> result) {
                          if (result) source = std::move(*result);
                        });
  context.run();
  if (!source) throw std::runtime_error("load failed");
  figures.source_ms = ms_since(start);
  kavelo::app::UiThreadSlots slots;
  kavelo::app::SharedBoardState shared;
  start = Clock::now();
  auto board = kavelo::app::load_board(slots, shared, f.board_id, std::move(*source));
  figures.build_ms = ms_since(start);
  if (!board) throw std::runtime_error(board.error());
  return figures;
}

void open_boards(benchmark::State& state, Fixture& f, bool cached) {
  const auto folder = std::filesystem::temp_directory_path() / ("board-open-bench-" + std::to_string(::getpid()));
  kavelo::app::set_board_api_auth(f.service->api_base(), f.token);
  kavelo::app::BoardSourceOptions options;
  options.env = [&](std::string_view name) -> std::optional<std::string> {
    if (name == "QUILLMERE_SESSION_FILE") return (folder / "session.json").string();
    return std::nullopt;
  };
  std::filesystem::remove_all(folder);
  if (cached) (void)open_board(f, options);  // writes the cache file
  OpenFigures sum;
  for (auto _ : state) {
    if (!cached) std::filesystem::remove_all(folder);
    // The in-process service frees what the last open left behind before the timed one.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const OpenFigures figures = open_board(f, options);
    sum.source_ms += figures.source_ms;
    sum.build_ms += figures.build_ms;
  }
  std::filesystem::remove_all(folder);
  kavelo::app::clear_board_api_auth();
  const double runs = static_cast<double>(state.iterations());
  state.counters["source_ms"] = sum.source_ms / runs;
  state.counters["build_ms"] = sum.build_ms / runs;
  state.counters["open_ms"] = (sum.source_ms + sum.build_ms) / runs;
}

void BM_OpenBoardCold(benchmark::State& state) {
  open_boards(state, fixture(static_cast<std::size_t>(state.range(0))), false);
}
BENCHMARK(BM_OpenBoardCold)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenBoardCached(benchmark::State& state) {
  open_boards(state, fixture(static_cast<std::size_t>(state.range(0))), true);
}
BENCHMARK(BM_OpenBoardCached)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenRealisticBoardCold(benchmark::State& state) {
  open_boards(state, realistic_fixture(static_cast<std::size_t>(state.range(0))), false);
}
BENCHMARK(BM_OpenRealisticBoardCold)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenRealisticBoardCached(benchmark::State& state) {
  open_boards(state, realistic_fixture(static_cast<std::size_t>(state.range(0))), true);
}
BENCHMARK(BM_OpenRealisticBoardCached)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
