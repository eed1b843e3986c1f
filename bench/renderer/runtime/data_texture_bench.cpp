/*
 * Measures uploading arrays into data textures, on a null device and on a real GL context. Input
 * arrays are filled before the loop, and each round makes a new upload from the same data.
 * Throughput is reported in elements, so sizes can be compared.
 */
#include <numeric>
#include <vector>

#include <benchmark/benchmark.h>

#include "quillmere/gpu/gl.hpp"
#include "quillmere/gpu/null.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"
#include "support/headless_gl.hpp"

namespace {

using namespace quillmere;

// The upload's own work (padding to whole rows, checks, the queue write) without a GPU.
void BM_DataTextureU32Null(benchmark::State& state) {
  gpu::null::NullDevice device;
  std::vector<std::uint32_t> elements(static_cast<std::size_t>(state.range(0)));
  std::iota(elements.begin(), elements.end(), 0u);
  for (auto _ : state) {
    auto uploaded = renderer::upload_data_texture_u32(device, *device.queue(), "bench_data", elements);
    benchmark::DoNotOptimize(uploaded);
    // Drops what the null device recorded for this round, so its log doesn't grow with the number
    // of rounds.
    device.clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DataTextureU32Null)->Arg(1)->Arg(2049)->Arg(100000);

// The same on the headless GL context: texture creation, zero fill and the texel upload.
void BM_DataTextureU32Gl(benchmark::State& state) {
  // Opening the context can fail; the benchmark is then marked as skipped with the error's text
  // and returns before its loop.
  auto gl = kavelo::test::open_headless_gl();
  if (!gl) {
    state.SkipWithError(gl.error().message.c_str());
    return;
  }
  // Points to the owning handle inside gl, hence the double dereference below.
  auto* device = &gl->device;
  std::vector<std::uint32_t> elements(static_cast<std::size_t>(state.range(0)));
  std::iota(elements.begin(), elements.end(), 0u);
  for (auto _ : state) {
    auto uploaded = renderer::upload_data_texture_u32(**device, *(*device)->queue(), "bench_data", elements);
    benchmark::DoNotOptimize(uploaded);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  // Each upload has gone with its loop body by now, so the device is released last among them,
  // while the rest of gl still exists.
  device->reset();
}
BENCHMARK(BM_DataTextureU32Gl)->Arg(2049)->Arg(100000);

void BM_DataTextureF32x2Null(benchmark::State& state) {
  gpu::null::NullDevice device;
  std::vector<std::array<float, 2>> points(static_cast<std::size_t>(state.range(0)), {1.0f, 2.0f});
  for (auto _ : state) {
    auto uploaded = renderer::upload_data_texture_f32x2(device, *device.queue(), "bench_points", points);
    benchmark::DoNotOptimize(uploaded);
    device.clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DataTextureF32x2Null)->Arg(2048)->Arg(100000);

}  // namespace
