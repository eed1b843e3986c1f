// The start-up font load (configuration, then the SDF and vector atlases of the four Roboto styles) from
// a loopback server that answers each request after 20 ms, against a bare loop fetching the same 29 files
// one after the other. The load should cost little beyond the downloads themselves.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <thread>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "quillmere/plugins/text/fonts/font_loads.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "support/loopback_http_server.hpp"

namespace {

using namespace quillmere::plugins::text;
using kavelo::testing::HttpReply;

// The asset files by request path, read once, and a server answering from them after a delay.
struct DelayedAssets {
  std::map<std::string, std::string> files;
  kavelo::testing::LoopbackHttpServer server{[this](const kavelo::testing::SeenRequest& request, std::size_t) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const auto found = files.find(request.target);
    return found == files.end() ? HttpReply::with_status(404, "Not Found") : HttpReply::ok(found->second);
  }};

  DelayedAssets() {
    const std::filesystem::path base(KAVELO_ASSET_BASE_DIR);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(base / "assets" / "fonts")) {
      if (!entry.is_regular_file()) continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files["/" + std::filesystem::relative(entry.path(), base).generic_string()] =
          std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Nothing is cached, so every run downloads every file.
    quillmere::utils::clear_cache_dir();
    quillmere::utils::set_base_url(server.url(""));
  }
};

DelayedAssets& assets() {
  static DelayedAssets instance;
  return instance;
}

// The 29 paths in the order the start-up load asks for them.
std::vector<std::string> load_order() {
  const char* stems[] = {"Roboto-Regular", "Roboto-Bold", "Roboto-Italic", "Roboto-BoldItalic"};
  std::vector<std::string> paths{"/assets/fonts/fonts.json"};
  for (const char* stem : stems) {
    const std::string folder = std::string("/assets/fonts/") + stem + "-sdf/" + stem;
    paths.push_back(folder + ".js");
    paths.push_back(folder + ".png");
  }
  for (const char* stem : stems) {
    for (auto file : kVectorAtlasFiles) paths.push_back(std::string("/assets/fonts/") + stem + "-vector" + std::string(file));
  }
  return paths;
}

void BM_BareSequentialFetch(benchmark::State& state) {
  assets();
  const std::vector<std::string> paths = load_order();
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& path : paths) {
      auto body = quillmere::utils::fetch_resolved_url_uncached(path);
      if (!body) state.SkipWithError(body.error().c_str());
      bytes += body ? body->size() : 0;
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["files"] = static_cast<double>(paths.size());
}

void BM_InitialFontLoad(benchmark::State& state) {
  assets();
  for (auto _ : state) {
    boost::asio::io_context context;
    SharedFontLoader store;
    FontLoads loads(store, FontsChanged{}, TaskSpawner(context));
    loads.start_initial_font_load();
    context.run();
    if (!store.borrow()->font_ready("roboto")) state.SkipWithError("roboto did not load");
  }
}

BENCHMARK(BM_BareSequentialFetch)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_InitialFontLoad)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
