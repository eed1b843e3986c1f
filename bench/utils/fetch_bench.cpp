/*
 * Times `fetch` served from the cache and over loopback, and `write_atomic` to a temporary folder,
 * each with bodies of 4 KiB and 1 MiB.
 */
#include <filesystem>
#include <fstream>
#include <string>

#include <benchmark/benchmark.h>

#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/net/atomic_write.hpp"
#include "quillmere/utils/net/fetch.hpp"
#include "support/loopback_http_server.hpp"

namespace {

namespace fs = std::filesystem;
namespace utils = quillmere::utils;

// Emptied on each call, so files from an earlier run cannot affect the result. The path is fixed
// per name, so two processes running at once would delete each other's files.
fs::path bench_folder(const char* name) {
  const auto folder = fs::temp_directory_path() / "kavelo-utils-bench" / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

// A cache hit: one file read, no network.
void BM_FetchCacheHit(benchmark::State& state) {
  const auto folder = bench_folder("hit");
  utils::set_cache_dir(folder);
  const std::string url = "https://assets.example.com/icons/atlas.png?sig=1";
  const std::string body(static_cast<std::size_t>(state.range(0)), 'p');
  // The temporary stream closes at the end of this statement, so the whole body is on disk before
  // the first fetch. The name must come from the same `url` that is fetched.
  std::ofstream(folder / utils::cache_file_name_for_url(url), std::ios::binary) << body;
  for (auto _ : state) benchmark::DoNotOptimize(utils::fetch(url, true));
  state.SetBytesProcessed(state.iterations() * state.range(0));
  utils::clear_cache_dir();
}
BENCHMARK(BM_FetchCacheHit)->Arg(4 * 1024)->Arg(1024 * 1024);

// A download over loopback without the cache: request, head, body.
void BM_FetchLoopback(benchmark::State& state) {
  const std::string body(static_cast<std::size_t>(state.range(0)), 'b');
  // The handler holds `body` by reference, so `body` is declared first and outlives the server.
  kavelo::testing::LoopbackHttpServer server(
      [&](const auto&, std::size_t) { return kavelo::testing::HttpReply::ok(body); });
  const auto url = server.url("/asset.bin");
  for (auto _ : state) benchmark::DoNotOptimize(utils::fetch(url, false));
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FetchLoopback)->Arg(4 * 1024)->Arg(1024 * 1024)->UseRealTime();

void BM_WriteAtomic(benchmark::State& state) {
  const auto folder = bench_folder("write");
  const std::vector<std::uint8_t> body(static_cast<std::size_t>(state.range(0)), 0x5a);
  const auto target = folder / "0123456789abcdef";
  // The target stays the same, so from the second iteration on each write replaces an existing
  // file.
  for (auto _ : state) utils::write_atomic(target, body);
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WriteAtomic)->Arg(4 * 1024)->Arg(1024 * 1024)->UseRealTime();

}  // namespace
