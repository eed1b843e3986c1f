// Opening a served board to its first prepared frame: a 10,000-entity, 50,000-component snapshot served
// by the local service, its source loaded (cold: no cache file; HIT: the cached snapshot confirmed by a
// 304), the board built by the loader hook inside the frame step, and that first frame prepared without
// a GPU. Each is reported beside the fastest bare JSON parse of the same snapshot text (goal: the HIT at
// most 3× the parse).

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include "kavelo/app/board/board_host_frame.hpp"
#include "kavelo/app/board/board_loader.hpp"
#include "kavelo/app/board/board_source.hpp"
#include "kavelo/local_service/service.hpp"
#include "quillmere/client/rest/rest_client.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "scene/synthetic_snapshot.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

double ms_since(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

constexpr std::size_t entity_count = 10'000;
constexpr const char* board_id = "bench-10k";

struct Fixture {
  std::unique_ptr<kavelo::local_service::Service> service;
  std::string token;
  std::string snapshot_text;  // the latest-snapshot body as served
  std::size_t components = 0;
  std::filesystem::path folder;
};

// Five components an entity: the synthetic board's three and a fill and a stroke.
json bench_state() {
  json state = quillmere::scene::test::synthetic_snapshot(entity_count);
  for (auto& entity : state["entities"]) {
    auto& components = entity["components"];
    while (components.size() < 5) {
      components.push_back(components.size() == 3 ? json{{"type", "shape-element.fill"}, {"color", "#fafafa"}}
                                                  : json{{"type", "shape-element.stroke"}, {"color", "#333333"}, {"width", 1}});
    }
    components.erase(components.begin() + 5, components.end());
  }
  return state;
}

Fixture& fixture() {
  static Fixture f;
  if (f.service) return f;
  auto started = kavelo::local_service::Service::start({});
  if (!started) throw std::runtime_error(started.error());
  f.service = std::move(*started);
  const json state = bench_state();
  for (const auto& entity : state["entities"]) f.components += entity["components"].size();
  const json seed = {
      {"users", {{{"id", "u"}, {"email", "u@bench.local"}, {"password", "p"}, {"username", "u"}}}},
      {"boards", {{{"id", board_id}, {"title", "Bench"}, {"owner_id", "u"}, {"snapshot", {{"seq", 1}, {"state", state}}}}}}};
  if (auto seeded = f.service->seed(seed); !seeded) throw std::runtime_error(seeded.error());
  f.token = *f.service->issue_token("u");
  auto rest = quillmere::client::RestClient::with_token(f.service->api_base(), f.token);
  auto request = quillmere::client::with_bearer_auth(
      rest->http_get(rest->url(std::string("/boards/") + board_id + "/snapshots/latest")), *rest);
  auto sent = quillmere::utils::http_send(request);
  if (!sent || sent->status != 200) throw std::runtime_error("snapshot transfer failed");
  f.snapshot_text.assign(sent->body.begin(), sent->body.end());
  f.folder = std::filesystem::temp_directory_path() / ("board-load-bench-" + std::to_string(::getpid()));
  return f;
}

double fastest_bare_parse(const std::string& text) {
  double fastest = 1e300;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    auto parsed = json::parse(text);
    benchmark::DoNotOptimize(parsed);
    fastest = std::min(fastest, ms_since(start));
  }
  return fastest;
}

kavelo::app::BoardSourceOptions source_options(const Fixture& f) {
  kavelo::app::BoardSourceOptions options;
  options.env = [folder = f.folder](std::string_view name) -> std::optional<std::string> {
    if (name == "QUILLMERE_SESSION_FILE") return (folder / "session.json").string();
    return std::nullopt;
  };
  return options;
}

kavelo::app::BoardSource load_source(const Fixture& f) {
  boost::asio::io_context context;
  std::optional<kavelo::app::BoardSource> source;
  boost::asio::co_spawn(context, kavelo::app::load_board_source(board_id, source_options(f)),
                        [&](std::exception_ptr, std::expected<kavelo::app::BoardSource, std::string> result) {
                          if (result) source = std::move(*result);
                        });
  context.run();
  if (!source) throw std::runtime_error("load failed");
  return std::move(*source);
}

struct OpenTimes {
  double source_ms = 0.0;  // the source: cache file or transfer, requests, parse, events
  double total_ms = 0.0;   // and then the build by the loader hook and the first prepared frame
  double build_ms = 0.0;   // the loader hook alone: spawn commands and the engine build
};

// Source, build and first frame; the board is dropped afterwards, outside the time.
OpenTimes open_to_first_frame(const Fixture& f) {
  kavelo::app::UiThreadSlots slots;
  kavelo::app::SharedBoardState shared;
  double build_ms = 0.0;
  slots.board_loader = [&build_ms, loader = kavelo::app::real_board_loader()](
                           kavelo::app::UiThreadSlots& slots_in, const std::string& id,
                           const std::shared_ptr<quillmere::gpu::Device>& device,
                           const std::shared_ptr<quillmere::gpu::Queue>& queue, kavelo::app::BoardSource source) {
    const auto began = Clock::now();
    auto built = loader(slots_in, id, device, queue, std::move(source));
    build_ms = ms_since(began);
    return built;
  };
  slots.active_board_id = board_id;
  const auto start = Clock::now();
  kavelo::app::BoardSource source = load_source(f);
  const double source_ms = ms_since(start);
  shared.begin_prefetch(board_id);
  shared.end_prefetch(board_id, std::move(source));
  kavelo::app::run_board_host(slots, shared, board_id, 1280, 720, nullptr, nullptr, 1.0f, {});
  const double elapsed = ms_since(start);
  if (!slots.board_registry.contains(board_id)) throw std::runtime_error("the board was not built");
  return {source_ms, elapsed, build_ms};
}

void report(benchmark::State& state, OpenTimes sum, double bare_ms, const Fixture& f) {
  const double runs = static_cast<double>(state.iterations());
  const double per_run = sum.total_ms / runs;
  state.counters["source_ms"] = sum.source_ms / runs;
  state.counters["build_ms"] = sum.build_ms / runs;
  state.counters["frame_ms"] = (sum.total_ms - sum.source_ms - sum.build_ms) / runs;
  state.counters["open_ms"] = per_run;
  state.counters["bare_parse_ms"] = bare_ms;
  state.counters["x_bare_parse"] = per_run / bare_ms;
  state.counters["components"] = static_cast<double>(f.components);
}

void BM_OpenToFirstFrameCold(benchmark::State& state) {
  Fixture& f = fixture();
  kavelo::app::set_board_api_auth(f.service->api_base(), f.token);
  const double bare = fastest_bare_parse(f.snapshot_text);
  OpenTimes total;
  for (auto _ : state) {
    std::filesystem::remove_all(f.folder);
    const auto times = open_to_first_frame(f);
    total.source_ms += times.source_ms;
    total.total_ms += times.total_ms;
    total.build_ms += times.build_ms;
  }
  std::filesystem::remove_all(f.folder);
  kavelo::app::clear_board_api_auth();
  report(state, total, bare, f);
}
BENCHMARK(BM_OpenToFirstFrameCold)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenToFirstFrameCacheHit(benchmark::State& state) {
  Fixture& f = fixture();
  kavelo::app::set_board_api_auth(f.service->api_base(), f.token);
  std::filesystem::remove_all(f.folder);
  (void)load_source(f);  // writes the cache file
  // The in-process service frees what the first load left behind before the timed run.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const double bare = fastest_bare_parse(f.snapshot_text);
  OpenTimes total;
  for (auto _ : state) {
    const auto times = open_to_first_frame(f);
    total.source_ms += times.source_ms;
    total.total_ms += times.total_ms;
    total.build_ms += times.build_ms;
  }
  std::filesystem::remove_all(f.folder);
  kavelo::app::clear_board_api_auth();
  report(state, total, bare, f);
}
BENCHMARK(BM_OpenToFirstFrameCacheHit)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
