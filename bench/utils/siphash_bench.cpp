/*
 * Times string hashing at several input lengths, a cache-path lookup for a signed URL, and the
 * resolving of a root-relative address. The last two depend on settings held outside the call, so
 * each sets its own before the timed loop and clears it afterwards.
 */
#include <string>

#include <benchmark/benchmark.h>

#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/siphash.hpp"

namespace {

void BM_SipHash13(benchmark::State& state) {
  const std::string input(static_cast<std::size_t>(state.range(0)), 'u');
  // DoNotOptimize keeps the otherwise unused hash from being optimised away.
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::utils::siphash13(input));
  // Gives throughput: 1000 iterations at length 96 count as 96,000 bytes.
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_SipHash13)->Arg(16)->Arg(96)->Arg(1024);

void BM_CachePathForUrl(benchmark::State& state) {
  quillmere::utils::set_cache_dir("/home/user/.cache/kavelo/assets");
  // Built outside the loop, so its allocation is not timed.
  const std::string url =
      "https://assets.example.com/boards/3f2a/images/9c81e0d2.png?X-Amz-Signature=0123456789abcdef&X-Amz-Expires=900";
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::utils::cache_path_for_url(url));
  quillmere::utils::clear_cache_dir();
}
BENCHMARK(BM_CachePathForUrl);

void BM_ResolveUrl(benchmark::State& state) {
  quillmere::utils::set_base_url("https://assets.example.com/");
  for (auto _ : state) benchmark::DoNotOptimize(quillmere::utils::resolve_url("/icons/atlas/emoji-32.png"));
  quillmere::utils::clear_base_url();
}
BENCHMARK(BM_ResolveUrl);

}  // namespace
