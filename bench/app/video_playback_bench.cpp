// The video player's two hot paths: turning a decoded 1080p frame from RGB24 into RGBA on the reader thread
// (beside a plain copy of the same bytes), and the UI tick's pass over a full frame channel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/board/ffmpeg_events.hpp"
#include "kavelo/app/board/media_players.hpp"

namespace {

using namespace kavelo::app;

constexpr std::size_t hd_pixels = std::size_t{1920} * 1080;

std::vector<std::uint8_t> hd_rgb() {
  std::vector<std::uint8_t> rgb(hd_pixels * 3);
  for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7);
  return rgb;
}

// A copy of the frame's 6.2 MB, the yardstick of the conversion.
void BM_Memcpy1080pRgb(benchmark::State& state) {
  const std::vector<std::uint8_t> rgb = hd_rgb();
  std::vector<std::uint8_t> copy(rgb.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), rgb.data(), rgb.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgb.size()));
}
BENCHMARK(BM_Memcpy1080pRgb)->Unit(benchmark::kMicrosecond);

// Into a buffer that exists already: the conversion alone.
void BM_Rgb24ToRgba1080p(benchmark::State& state) {
  const std::vector<std::uint8_t> rgb = hd_rgb();
  std::vector<std::uint8_t> rgba(hd_pixels * 4);
  for (auto _ : state) {
    rgb24_to_rgba(rgb, rgba);
    benchmark::DoNotOptimize(rgba.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgb.size()));
}
BENCHMARK(BM_Rgb24ToRgba1080p)->Unit(benchmark::kMicrosecond);

// As the reader thread does it: a new 8.3 MB buffer for every frame, which the frame then carries away.
void BM_Rgb24ToRgba1080pNewBuffer(benchmark::State& state) {
  const std::vector<std::uint8_t> rgb = hd_rgb();
  for (auto _ : state) {
    std::vector<std::uint8_t> rgba = rgb24_to_rgba(rgb);
    benchmark::DoNotOptimize(rgba.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * rgb.size()));
}
BENCHMARK(BM_Rgb24ToRgba1080pNewBuffer)->Unit(benchmark::kMicrosecond);

class FullChannelDecoder final : public VideoDecoder {
 public:
  std::optional<VideoStream> open(const std::string&, double) override {
    VideoStream stream;
    stream.frames = channel;
    return stream;
  }
  std::shared_ptr<FrameChannel> channel = std::make_shared<FrameChannel>(video_frame_capacity);
};

// One tick over 24 waiting 1080p frames, all of them due: 23 moved past (and freed), the last one handed over.
// Filling the channel (outside the timing) makes the frames; the tick must only move them.
void BM_PaceVideoFrames24Waiting(benchmark::State& state) {
  UiThreadSlots slots;
  auto decoder = std::make_shared<FullChannelDecoder>();
  slots.media_players->decoder = decoder;
  play_video_element(slots, 1, "https://cdn.example/v.mp4", 3600.0F);
  double now = 1000.0;
  double next = 0.0;
  // The first frame starts the wall clock (this decoder has no sound).
  VideoFrame first;
  first.width = 1920;
  first.height = 1080;
  first.pixels.resize(hd_pixels * 4);
  decoder->channel->send(std::move(first));
  pace_video_frames(slots, now);
  for (auto _ : state) {
    state.PauseTiming();
    for (std::size_t i = 0; i < video_frame_capacity; ++i) {
      next += 1.0 / 24.0;
      VideoFrame frame;
      frame.timestamp = next;
      frame.width = 1920;
      frame.height = 1080;
      frame.pixels.resize(hd_pixels * 4);
      decoder->channel->send(std::move(frame));
    }
    now = 1000.0 + next;
    state.ResumeTiming();
    pace_video_frames(slots, now);
    benchmark::DoNotOptimize(slots.media_players->video->generation);
  }
}
// A fixed count: making the frames outside the timing costs far more than the tick it measures.
BENCHMARK(BM_PaceVideoFrames24Waiting)->Unit(benchmark::kMicrosecond)->Iterations(300);

}  // namespace
