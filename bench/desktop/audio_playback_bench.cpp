// The costs of audio playback: a seek's decode-and-skip against decoding the same stretch plainly, the
// output callback's mix, and a seek as the UI thread pays for it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "desktop/media/sound_files.hpp"
#include "kavelo/desktop/media/audio_decoder.hpp"
#include "kavelo/desktop/media/audio_mixer.hpp"
#include "kavelo/desktop/media/sdl_audio_player.hpp"

namespace {

using namespace kavelo::desktop::media;

// Measures decoding, mixing and seeking separately, so a slow seek can be traced to its stage. The
// MP3 benchmarks share one minute of 44.1 kHz stereo, built at the first call and kept until the
// process ends. The two decoder benchmarks open a new decoder in each iteration and cover the same
// fifty seconds. The mixer works from prefilled rings, without a decoder, and the seek benchmark
// needs a player that is already playing.
const SharedBytes& minute_of_mp3() {
  static const SharedBytes bytes =
      std::make_shared<const std::vector<std::uint8_t>>(test::sound_file("mp3", 60.0, 44100, 2));
  return bytes;
}

void BM_SkipFiftySecondsOfMp3(benchmark::State& state) {
  for (auto _ : state) {
    auto decoder = AudioDecoder::open(minute_of_mp3());
    if (!decoder || !(*decoder)->skip(50.0)) state.SkipWithError("no decoder");
    std::vector<float> next;
    benchmark::DoNotOptimize((*decoder)->next(next));
  }
}
// Counts CPU time of the whole process, so work done on other threads is included.
BENCHMARK(BM_SkipFiftySecondsOfMp3)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_DecodeFiftySecondsOfMp3Plainly(benchmark::State& state) {
  std::vector<float> samples;
  for (auto _ : state) {
    auto decoder = AudioDecoder::open(minute_of_mp3());
    if (!decoder) state.SkipWithError("no decoder");
    // Counts single values, not frames: 50 × 44,100 × 2 channels is 4,410,000.
    const std::size_t wanted = 50 * 44100 * (*decoder)->channels();
    std::size_t decoded = 0;
    while (decoded < wanted) {
      // Emptied each round but keeping its capacity, so `size()` below counts the latest chunk
      // alone.
      samples.clear();
      auto more = (*decoder)->next(samples);
      if (!more || !*more) break;
      decoded += samples.size();
    }
    benchmark::DoNotOptimize(decoded);
  }
}
BENCHMARK(BM_DecodeFiftySecondsOfMp3Plainly)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_MixTwoPlayersFor1024Frames(benchmark::State& state) {
  constexpr std::size_t capacity = 1 << 20;
  MixerVoice first(capacity);
  MixerVoice second(capacity);
  std::vector<float> fill(capacity * output_channels, 0.1F);
  AudioMixer mixer;
  mixer.attach(&first);
  mixer.attach(&second);
  std::vector<float> out(1024 * output_channels);
  for (auto _ : state) {
    // Both voices are filled alike and mixed together, so the first one's level stands for both.
    // The refill is kept off the clock.
    if (first.ring.size() < 1024) {
      state.PauseTiming();
      first.ring.write(fill);
      second.ring.write(fill);
      state.ResumeTiming();
    }
    mixer.mix(out.data(), 1024);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_MixTwoPlayersFor1024Frames)->Unit(benchmark::kMicrosecond);

void BM_SeekOnTheUiThread(benchmark::State& state) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  // Constructed after the driver variable is set; overwrite 0 leaves a value already in the
  // environment in force.
  SdlAudioPlayer player;
  player.play(1, *minute_of_mp3(), 60.0F);
  if (player.status().state != kavelo::app::AudioState::Playing) state.SkipWithError("no output");
  float fraction = 0.1F;
  for (auto _ : state) {
    player.seek(fraction);
    // Climbs in tenths and returns to 0.1 once past 0.8, so consecutive seeks go to different
    // places, short of the end.
    fraction = fraction > 0.8F ? 0.1F : fraction + 0.1F;
    // Seeks come from clicks: the previous one's thread has opened its file and skipped before the next.
    state.PauseTiming();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    state.ResumeTiming();
  }
}
// The count is fixed because each pass sleeps 60 ms off the clock: 40 passes wait 2.4 seconds,
// while a count chosen from microseconds of timed work would wait far longer.
BENCHMARK(BM_SeekOnTheUiThread)->Unit(benchmark::kMicrosecond)->Iterations(40);

}  // namespace
