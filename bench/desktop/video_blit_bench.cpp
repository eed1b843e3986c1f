// The video picture's GPU path at 1080p on a headless GL context (Mesa llvmpipe): one upload beside a
// plain copy of the same 8.3 MB, and 60 display ticks at 30 new pictures a second, where only the ticks
// with a new picture upload.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "kavelo/app/board/media_players.hpp"
#include "kavelo/desktop/gpu/video_blit.hpp"
#include "support/headless_gl.hpp"

namespace {

namespace gpu = quillmere::gpu;
using kavelo::desktop::BlitRect;
using kavelo::desktop::PrimitivePipelines;
using kavelo::desktop::VideoBlit;

constexpr std::uint32_t kWidth = 1920;
constexpr std::uint32_t kHeight = 1080;

std::shared_ptr<const kavelo::app::VideoFrame> full_hd(std::uint8_t shade) {
  kavelo::app::VideoFrame frame;
  frame.width = kWidth;
  frame.height = kHeight;
  frame.pixels.assign(std::size_t{kWidth} * kHeight * 4, shade);
  return std::make_shared<const kavelo::app::VideoFrame>(std::move(frame));
}

struct Bench {
  kavelo::test::HeadlessGl gl;
  PrimitivePipelines pipelines;
  std::shared_ptr<gpu::Texture> target;
  std::shared_ptr<gpu::TextureView> view;
  std::shared_ptr<gpu::Buffer> fence;
};

std::unique_ptr<Bench> open_bench(benchmark::State& state) {
  auto opened = kavelo::test::open_headless_gl();
  if (!opened) {
    state.SkipWithError(("no headless GL: " + opened.error().message).c_str());
    return nullptr;
  }
  auto bench = std::make_unique<Bench>();
  bench->gl = std::move(*opened);
  gpu::TextureDescriptor descriptor;
  descriptor.label = "bench_video_target";
  descriptor.size = {1280, 720, 1};
  descriptor.usage = gpu::TextureUsage::render_attachment | gpu::TextureUsage::copy_src;
  bench->target = *bench->gl.device->create_texture(descriptor);
  bench->view = *bench->target->create_view();
  bench->fence = *bench->gl.device->create_buffer(
      {"bench_fence", 256, gpu::BufferUsage::map_read | gpu::BufferUsage::copy_dst});
  return bench;
}

// Reading one pixel of the target back waits for every draw into it.
void finish(Bench& bench) {
  gpu::Device& device = *bench.gl.device;
  auto encoder = device.create_command_encoder("bench_fence");
  gpu::ImageCopyTexture source;
  source.texture = bench.target;
  gpu::ImageCopyBuffer destination;
  destination.buffer = bench.fence;
  destination.layout.bytes_per_row = 256;
  encoder->copy_texture_to_buffer(source, destination, {1, 1, 1});
  auto commands = encoder->finish();
  if (!commands) return;
  std::vector<gpu::CommandBuffer> buffers;
  buffers.push_back(std::move(*commands));
  (void)device.queue()->submit(std::move(buffers));
  benchmark::DoNotOptimize(device.read_buffer(*bench.fence, 0, 4));
}

// A plain copy of one picture's bytes: what an upload is measured against.
void BM_VideoFrameMemcpy(benchmark::State& state) {
  const auto frame = full_hd(90);
  std::vector<std::uint8_t> into(frame->pixels.size());
  for (auto _ : state) {
    std::memcpy(into.data(), frame->pixels.data(), into.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * into.size()));
}
BENCHMARK(BM_VideoFrameMemcpy)->Unit(benchmark::kMicrosecond);

// One new picture each time: prepare uploads it into the texture it already has.
void BM_VideoFrameUpload(benchmark::State& state) {
  auto bench = open_bench(state);
  if (!bench) return;
  gpu::Device& device = *bench->gl.device;
  const auto frame = full_hd(120);
  std::uint64_t generation = 1;
  (void)VideoBlit::prepare(device, *device.queue(), gpu::TextureFormat::rgba8unorm, bench->pipelines, frame,
                           generation);
  finish(*bench);
  for (auto _ : state) {
    auto prepared = VideoBlit::prepare(device, *device.queue(), gpu::TextureFormat::rgba8unorm, bench->pipelines,
                                       frame, ++generation);
    if (!prepared) state.SkipWithError(prepared.error().message.c_str());
    finish(*bench);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * frame->pixels.size()));
}
BENCHMARK(BM_VideoFrameUpload)->Unit(benchmark::kMicrosecond);

// 60 display ticks (one second at 60 a second) while the player hands over 30 pictures: each tick prepares
// and blits over a 1280 × 720 target; `uploads` counts the uploads of one second.
void BM_VideoSecondOfTicks(benchmark::State& state) {
  auto bench = open_bench(state);
  if (!bench) return;
  gpu::Device& device = *bench->gl.device;
  const std::vector<std::shared_ptr<const kavelo::app::VideoFrame>> frames = {full_hd(30), full_hd(200)};
  std::uint64_t generation = 0;
  std::uint64_t uploads_before = 0;
  std::uint64_t uploads_per_second = 0;
  const BlitRect whole{0, 0, 1280, 720};
  for (auto _ : state) {
    for (int tick = 0; tick < 60; ++tick) {
      if (tick % 2 == 0) ++generation;
      const auto& frame = frames[generation % 2];
      auto prepared = VideoBlit::prepare(device, *device.queue(), gpu::TextureFormat::rgba8unorm, bench->pipelines,
                                         frame, generation);
      auto encoder = device.create_command_encoder(std::string(VideoBlit::debug_name));
      auto rendered = VideoBlit::render(*encoder, bench->pipelines, bench->view, whole);
      auto commands = encoder->finish();
      if (!prepared || !rendered || !commands) {
        state.SkipWithError("a tick failed");
        return;
      }
      std::vector<gpu::CommandBuffer> buffers;
      buffers.push_back(std::move(*commands));
      (void)device.queue()->submit(std::move(buffers));
    }
    finish(*bench);
    const std::uint64_t uploads = VideoBlit::state(bench->pipelines)->uploads;
    uploads_per_second = uploads - uploads_before;
    uploads_before = uploads;
  }
  state.counters["uploads"] = static_cast<double>(uploads_per_second);
}
BENCHMARK(BM_VideoSecondOfTicks)->Unit(benchmark::kMillisecond);

}  // namespace
