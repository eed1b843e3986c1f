#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "kavelo/app/board/media_players.hpp"
#include "kavelo/desktop/media/audio_decoder.hpp"
#include "kavelo/desktop/media/audio_output.hpp"
#include "quillmere/utils/clock.hpp"

// The sound of the one loaded audio element, on the default output. Everything here runs on the UI thread;
// the decoding runs on the sound's own decode thread and the output on the audio library's thread. The
// position is kept by the clock rather than counted from the samples played, so that a paused or ended
// sound reads exactly where it stopped.
namespace kavelo::desktop::media {

class DecodeFeed;

class SdlAudioPlayer final : public app::AudioPlayer {
 public:
  explicit SdlAudioPlayer(const quillmere::utils::Clock& clock = quillmere::utils::system_clock(),
                          OutputOpener open_output = &AudioOutput::open_default);
  ~SdlAudioPlayer() override;

  void play(std::uint64_t element, std::vector<std::uint8_t> bytes, float duration) override;
  // Notices the end of the sound: paused at its duration.
  app::AudioPlaybackStatus status() const override;
  void toggle_pause() override;
  void seek(float fraction) override;
  void stop() override;
  std::optional<std::uint64_t> without_device() const override { return without_device_; }

 private:
  // A voice on the output with its decode thread; dropping it stops the sound.
  struct Sound {
    std::shared_ptr<AudioOutput> output;
    std::shared_ptr<MixerVoice> voice;
    std::unique_ptr<DecodeFeed> feed;
    Sound() = default;
    Sound(Sound&&) noexcept = default;
    Sound& operator=(Sound&&) noexcept;
    ~Sound();
  };
  struct Loaded {
    Sound sound;
    SharedBytes source_bytes;
    std::uint64_t element = 0;
    float duration = 0.0F;
    float offset = 0.0F;
    std::optional<quillmere::utils::Clock::SteadyTime> started_at;
  };

  float position(const Loaded& loaded) const;

  const quillmere::utils::Clock& clock_;
  OutputOpener open_output_;
  mutable std::optional<Loaded> loaded_;
  std::optional<std::uint64_t> without_device_;
};

// The timer's end tone on the default output: the whole tone is converted up front, then the thread waits for
// the output to play it and lets the device go.
class SdlBeepPlayer final : public app::BeepPlayer {
 public:
  explicit SdlBeepPlayer(OutputOpener open_output = &AudioOutput::open_default);
  void play_beep() override;
  // Tones whose thread has ended, played or not.
  int finished() const { return finished_.load(); }

 private:
  OutputOpener open_output_;
  std::atomic<int> finished_{0};
};

}  // namespace kavelo::desktop::media
