#include "kavelo/desktop/media/audio_output.hpp"

#include <mutex>

#include "sdl_library.hpp"

namespace kavelo::desktop::media {

namespace {

// Enough for a callback every 23 ms: short enough that a pause is heard at once.
constexpr Uint16 output_buffer_frames = 1024;

std::mutex& output_mutex() {
  static std::mutex mutex;
  return mutex;
}

std::weak_ptr<AudioOutput>& shared_output() {
  static std::weak_ptr<AudioOutput> output;
  return output;
}

}  // namespace

std::expected<std::shared_ptr<AudioOutput>, std::string> AudioOutput::open_default() {
  std::lock_guard lock(output_mutex());
  if (auto existing = shared_output().lock()) return existing;
  const auto& loaded = sdl();
  if (!loaded) return std::unexpected(loaded.error());
  const Sdl& lib = *loaded;
  // The window toolkit owns the process's signals; the sound server lists the program by its own name.
  lib.SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  lib.SDL_SetHint(SDL_HINT_AUDIO_DEVICE_APP_NAME, "Kavelo");
  if (lib.SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return std::unexpected(std::string(lib.SDL_GetError()));
  // The output is made before the device so that the callback has its mixer from the first call; the device
  // starts paused and is unpaused once it is stored.
  std::shared_ptr<AudioOutput> output(new AudioOutput(0));
  SDL_AudioSpec wanted{};
  wanted.freq = output_rate;
  wanted.format = AUDIO_F32SYS;
  wanted.channels = output_channels;
  wanted.samples = output_buffer_frames;
  wanted.callback = &AudioOutput::callback;
  wanted.userdata = output.get();
  SDL_AudioSpec obtained{};
  // No allowed changes: the library converts to whatever the hardware takes.
  const SDL_AudioDeviceID device = lib.SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
  if (device == 0) {
    std::string error = lib.SDL_GetError();
    lib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return std::unexpected(std::move(error));
  }
  output->device_ = device;
  lib.SDL_PauseAudioDevice(device, 0);
  shared_output() = output;
  return output;
}

AudioOutput::~AudioOutput() {
  if (device_ == 0) return;
  std::lock_guard lock(output_mutex());
  const Sdl& lib = loaded_sdl();
  lib.SDL_CloseAudioDevice(device_);
  // Each open initialised the subsystem once; the next open starts afresh (and reads the driver again).
  lib.SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

// An output with a device was opened through the library, so it is loaded.
bool AudioOutput::attach(MixerVoice& voice) {
  const Sdl& lib = loaded_sdl();
  lib.SDL_LockAudioDevice(device_);
  const bool attached = mixer_.attach(&voice);
  lib.SDL_UnlockAudioDevice(device_);
  return attached;
}

void AudioOutput::detach(MixerVoice& voice) {
  const Sdl& lib = loaded_sdl();
  lib.SDL_LockAudioDevice(device_);
  mixer_.detach(&voice);
  lib.SDL_UnlockAudioDevice(device_);
}

void AudioOutput::callback(void* self, std::uint8_t* stream, int length) {
  auto* output = static_cast<AudioOutput*>(self);
  const auto frames = static_cast<std::size_t>(length) / (sizeof(float) * output_channels);
  output->mixer_.mix(reinterpret_cast<float*>(stream), frames);
}

}  // namespace kavelo::desktop::media
