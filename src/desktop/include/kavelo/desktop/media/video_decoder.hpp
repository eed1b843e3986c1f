#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/board/media_players.hpp"
#include "kavelo/desktop/media/audio_output.hpp"

// The video player's decoder: per run two ffmpeg children read from the video's web address, one writing raw
// RGB frames, the other 32-bit float stereo sound at 44 100 Hz, each read by a thread of its own ("video-decode"
// and "video-audio") into a bounded channel. The frames go to the UI thread, which picks them by the clock;
// the sound goes to the mixer of the default output, whose callback counts what it took, and that count is
// the clock. Nothing here waits on the UI thread: a stop sets a flag and closes both channels, and each thread
// kills and reaps its own child once it notices.
namespace kavelo::desktop::media {

// "-ss" as ffmpeg takes it: seconds with three decimals ("12.500").
std::string ffmpeg_start_time(double seconds);
// The frame child's and the sound child's argument vectors; "-ss" only when `start` is above 0.
std::vector<std::string> video_frame_arguments(const std::string& ffmpeg, const std::string& url, double start);
std::vector<std::string> video_sound_arguments(const std::string& ffmpeg, const std::string& url, double start);
// Only "http://" and "https://" addresses (scheme in any case) are given to ffmpeg.
bool is_web_source(std::string_view url);

// The sound channel of a run: interleaved stereo samples from the "video-audio" thread to the output's
// callback, in a voice of the mixer. The sender waits for room; the callback never waits (a voice with
// nothing ready is silent) and counts the samples it takes into the video's sound.
class PcmSource {
 public:
  explicit PcmSource(std::shared_ptr<app::VideoSound> sound, std::size_t capacity_samples = app::video_sound_capacity);
  PcmSource(const PcmSource&) = delete;
  PcmSource& operator=(const PcmSource&) = delete;

  MixerVoice& voice() { return voice_; }
  const app::VideoSound& sound() const { return *sound_; }

  // Sends every sample, waiting for room in steps of at most 50 ms; false once the receiver is gone or
  // `stop` is set. An odd sample waits for its pair.
  bool send(std::span<const float> samples, const std::atomic<bool>& stop);
  // The sender is gone: what waits is still played, then the sound is no longer active.
  void finish();
  // The receiver is gone: a waiting sender gives up.
  void close() { closed_.store(true); }
  bool closed() const { return closed_.load(); }

 private:
  std::shared_ptr<app::VideoSound> sound_;
  MixerVoice voice_;
  std::atomic<bool> closed_{false};
  std::optional<float> odd_;
};

// A child a run started, as a test follows it.
struct VideoChild {
  std::string thread;  // "video-decode" or "video-audio"
  pid_t pid = -1;
  std::vector<std::string> arguments;
};

struct VideoDecoderOptions {
  // The ffmpeg program: the one on PATH.
  std::function<std::optional<std::filesystem::path>()> locate_ffmpeg;
  // The sound's output: the default device.
  OutputOpener open_output;
  // Told of every child started, on the thread that started it.
  std::function<void(const VideoChild&)> on_child;
};

class FfmpegVideoDecoder final : public app::VideoDecoder {
 public:
  explicit FfmpegVideoDecoder(VideoDecoderOptions options = {});
  // Starts a run at `start_offset` seconds; none for an address that is not http(s).
  std::optional<app::VideoStream> open(const std::string& url, double start_offset) override;

 private:
  VideoDecoderOptions options_;
};

// Waits at most `limit` for the threads of every run, stopped or not, to end; true when none is left.
bool wait_for_video_threads(std::chrono::milliseconds limit);
// Threads of runs still alive.
int live_video_threads();

}  // namespace kavelo::desktop::media
