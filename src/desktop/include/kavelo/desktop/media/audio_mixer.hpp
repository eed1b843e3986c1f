#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// The sound of every player in the process meets here: each player is a voice whose samples, already in the
// output's format, wait in a ring that its decode thread fills and the output's callback drains. The
// callback runs on the audio library's thread and must never wait or allocate, so the ring is lock-free,
// its storage is allocated once, and the voice list is a fixed array changed only while the output is
// locked (the callback runs under the same lock).
namespace kavelo::desktop::media {

// The output's format: 44 100 frames a second of interleaved stereo floats.
inline constexpr int output_rate = 44100;
inline constexpr int output_channels = 2;

// One writer (a decode thread), one reader (the output callback); counts are in stereo frames.
class AudioRing {
 public:
  explicit AudioRing(std::size_t capacity_frames);

  std::size_t capacity() const { return capacity_; }
  // Frames waiting to be read.
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Copies as many of the frames as there is room for; returns how many.
  std::size_t write(std::span<const float> interleaved);
  // Adds up to `frames` frames, times `volume`, onto `out`; returns how many were read.
  std::size_t add_to(float* out, std::size_t frames, float volume);
  // Drops up to `frames` frames; returns how many.
  std::size_t skip(std::size_t frames);

 private:
  std::unique_ptr<float[]> samples_;
  std::size_t capacity_;
  std::atomic<std::size_t> read_{0};   // frames read since the start, only the reader moves it
  std::atomic<std::size_t> write_{0};  // frames written since the start, only the writer moves it
};

// A player as the mixer sees it: its pause flag, its volume and its waiting samples.
class MixerVoice {
 public:
  // Room for about 1.5 s: the decode thread keeps half a second ahead and may add a decoded chunk beyond it.
  static constexpr std::size_t default_capacity_frames = 65536;

  explicit MixerVoice(std::size_t capacity_frames = default_capacity_frames) : ring(capacity_frames) {}

  AudioRing ring;
  std::atomic<bool> paused{false};
  std::atomic<float> volume{1.0F};
  // Set by the feed once it will add nothing more (the end of the sound, or a sound that cannot be decoded).
  std::atomic<bool> source_done{false};

  // A player whose clock is the sound the device took (a video's) keeps its state outside the voice: a pause
  // flag the mix obeys besides `paused`, the interleaved samples it took (a muted voice's too), and a flag it
  // clears once the voice has ended and drained. Each may be null; set before the voice is attached, they
  // must outlive its attachment.
  const std::atomic<bool>* held = nullptr;
  std::atomic<std::uint64_t>* samples_played = nullptr;
  std::atomic<bool>* active = nullptr;

  // The sound has ended: nothing more comes and nothing waits.
  bool drained() const { return source_done.load(std::memory_order_acquire) && ring.empty(); }
};

class AudioMixer {
 public:
  static constexpr std::size_t max_voices = 16;

  // False when every slot is taken or the voice is already attached. Call with the output locked.
  bool attach(MixerVoice* voice);
  void detach(MixerVoice* voice);
  std::size_t voice_count() const;

  // Fills `frames` stereo frames of `out` with the sum of the playing voices, clamped to [-1, 1]. A paused
  // voice keeps its samples; a muted one is played on without being heard; one with nothing ready is silent.
  void mix(float* out, std::size_t frames) noexcept;

 private:
  std::array<MixerVoice*, max_voices> voices_{};
};

}  // namespace kavelo::desktop::media
