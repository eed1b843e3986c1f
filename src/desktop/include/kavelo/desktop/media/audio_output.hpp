#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "kavelo/desktop/media/audio_mixer.hpp"

// The default output device: one per process, opened when the first user asks for it and closed with its
// last user, so that nothing holds the sound card while nothing plays. Its callback is the mixer's.
namespace kavelo::desktop::media {

class AudioOutput {
 public:
  AudioOutput(const AudioOutput&) = delete;
  AudioOutput& operator=(const AudioOutput&) = delete;
  ~AudioOutput();

  // The process's device, opening it when nobody holds it; the audio library's error text when it cannot.
  static std::expected<std::shared_ptr<AudioOutput>, std::string> open_default();

  // Adds or removes a voice while the callback is held off; false when the mixer is full.
  bool attach(MixerVoice& voice);
  void detach(MixerVoice& voice);

 private:
  explicit AudioOutput(std::uint32_t device) : device_(device) {}
  static void callback(void* self, std::uint8_t* stream, int length);

  std::uint32_t device_;
  AudioMixer mixer_;
};

// How a player reaches an output: the default device in the program, something else in tests.
using OutputOpener = std::function<std::expected<std::shared_ptr<AudioOutput>, std::string>()>;

}  // namespace kavelo::desktop::media
