/*
 * Plays one loaded sound at a time, with pause, seek and a reported position, and separately plays
 * a short beep. The position comes from the clock, not the mixer: a stored offset plus the time
 * since started_at, which is empty while the sound is paused or over. play() and seek() each build
 * a new Sound from an output, a voice and a decoding thread, attach it, and let it replace the old
 * one, whose destructor takes its voice off the mixer.
 */
#include "kavelo/desktop/media/sdl_audio_player.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string_view>
#include <thread>

#include "sdl_library.hpp"

#include "kavelo/app/board/media_upload.hpp"
#include "kavelo/desktop/media/decode_feed.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::desktop::media {

namespace {

spdlog::logger& audio_log() { return quillmere::utils::logger("kavelo::audio"); }

constexpr int beep_rate = 48000;
// The tone lasts 0.6 s; a device that consumes nothing must not keep its thread alive for ever.
constexpr auto beep_time_limit = std::chrono::seconds(3);

// Gives 0 when no duration can be found; the position then stays at 0 and only the drained voice
// ends the sound.
float measured_duration(const std::vector<std::uint8_t>& bytes) {
  const std::string_view view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return app::audio_duration_secs(app::media_pieces_of(view)).value_or(0.0F);
}

}  // namespace

// The old parts move into a local that is destroyed on return, so the old voice is detached
// through its own output. Assigning the members directly would drop them while the mixer still
// pointed at the voice.
SdlAudioPlayer::Sound& SdlAudioPlayer::Sound::operator=(Sound&& other) noexcept {
  if (this == &other) return *this;
  Sound gone(std::move(*this));
  output = std::move(other.output);
  voice = std::move(other.voice);
  feed = std::move(other.feed);
  return *this;
}

SdlAudioPlayer::Sound::~Sound() {
  // Off the mixer first, so that the callback never reads a voice whose thread is being stopped.
  if (output && voice) output->detach(*voice);
  feed.reset();
}

SdlAudioPlayer::SdlAudioPlayer(const quillmere::utils::Clock& clock, OutputOpener open_output)
    : clock_(clock), open_output_(std::move(open_output)) {}

SdlAudioPlayer::~SdlAudioPlayer() = default;

void SdlAudioPlayer::play(std::uint64_t element, std::vector<std::uint8_t> bytes, float duration) {
  // Written as a negation so that NaN, too, leads to measuring.
  if (!(duration > 0.0F) || !std::isfinite(duration)) duration = measured_duration(bytes);
  auto output = open_output_ ? open_output_() : std::unexpected(std::string("no output"));
  if (!output) {
    audio_log().warn("audio: no output device: {}", output.error());
    // Remembers the element that found no device, until a later play gets one. A sound already
    // loaded is left alone here and on the other early returns.
    without_device_ = element;
    return;
  }
  without_device_.reset();
  // Shared and kept with the record, so that seek() can open a fresh decoder on the same bytes.
  auto source_bytes = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  auto decoder = AudioDecoder::open(source_bytes);
  if (!decoder) {
    audio_log().warn("audio: decode: {}", decoder.error());
    return;
  }
  Sound sound;
  sound.output = std::move(*output);
  sound.voice = std::make_shared<MixerVoice>();
  sound.feed = std::make_unique<DecodeFeed>(sound.voice, std::move(*decoder), 0.0);
  if (!sound.output->attach(*sound.voice)) {
    audio_log().warn("audio: no output device: {}", "every mixer slot is taken");
    // The local Sound's destructor stops the decoding thread that has already started.
    return;
  }
  audio_log().debug("audio: playing element {} ({} bytes, {:.2f} s)", element, source_bytes->size(), duration);
  // The previous sound stops as its record is replaced.
  loaded_.emplace(Loaded{std::move(sound), std::move(source_bytes), element, duration, 0.0F, clock_.steady_now()});
}

// With offset 12, started 3 s ago and duration 14, the sum 15 is held to 14.
float SdlAudioPlayer::position(const Loaded& loaded) const {
  double at = loaded.offset;
  if (loaded.started_at) at += std::chrono::duration<double>(clock_.steady_now() - *loaded.started_at).count();
  return static_cast<float>(std::clamp(at, 0.0, static_cast<double>(std::max(loaded.duration, 0.0F))));
}

// Besides reporting, this settles the end of a sound: the first call that finds it drained or past
// its duration fixes the offset at the duration and clears started_at. Later calls then report it
// as paused at its end.
app::AudioPlaybackStatus SdlAudioPlayer::status() const {
  if (!loaded_) return {};
  Loaded& loaded = *loaded_;
  app::AudioPlaybackStatus status{loaded.element, position(loaded), loaded.duration, app::AudioState::Paused};
  if (!loaded.started_at) return status;
  const bool drained = !loaded.sound.voice || loaded.sound.voice->drained();
  if (drained || (loaded.duration > 0.0F && status.position >= loaded.duration)) {
    loaded.offset = loaded.duration;
    loaded.started_at.reset();
    status.position = loaded.duration;
    return status;
  }
  status.state = app::AudioState::Playing;
  return status;
}

void SdlAudioPlayer::toggle_pause() {
  if (!loaded_) return;
  Loaded& loaded = *loaded_;
  MixerVoice* voice = loaded.sound.voice.get();
  if (!loaded.started_at || (voice != nullptr && voice->paused.load())) {
    if (voice != nullptr) voice->paused.store(false);
    loaded.started_at = clock_.steady_now();
    return;
  }
  // Taken before started_at is cleared, or the time since the last start would be lost.
  loaded.offset = position(loaded);
  loaded.started_at.reset();
  if (voice != nullptr) voice->paused.store(true);
}

void SdlAudioPlayer::seek(float fraction) {
  if (!loaded_) return;
  Loaded& loaded = *loaded_;
  // A fraction that is not finite seeks to the beginning, as clamping would let NaN through. A
  // fraction of 0.25 in an 80 s sound gives 20 s.
  const float clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0F, 1.0F) : 0.0F;
  const float target = std::max(clamped * loaded.duration, 0.0F);
  const bool was_playing = loaded.started_at && loaded.sound.voice && !loaded.sound.voice->paused.load();
  // The decoder is opened and the skipped stretch decoded on the new sound's own thread.
  Sound sound;
  sound.output = loaded.sound.output;
  sound.voice = std::make_shared<MixerVoice>();
  // Set before the voice is attached, so that seeking in a paused sound lets nothing be heard.
  sound.voice->paused.store(!was_playing);
  sound.feed = std::make_unique<DecodeFeed>(sound.voice, loaded.source_bytes, static_cast<double>(target));
  // The old voice is still attached at this point, so a seek needs a second free mixer slot for a
  // moment. Without one the new voice is marked done, as no callback will play it.
  if (!sound.output || !sound.output->attach(*sound.voice)) sound.voice->source_done.store(true);
  loaded.sound = std::move(sound);
  loaded.offset = target;
  if (was_playing) {
    loaded.started_at = clock_.steady_now();
  } else {
    loaded.started_at.reset();
  }
}

void SdlAudioPlayer::stop() { loaded_.reset(); }

SdlBeepPlayer::SdlBeepPlayer(OutputOpener open_output) : open_output_(std::move(open_output)) {}

// Blocks until the tone has played or the time limit passes. The counter object is declared first
// and so destroyed last: the output is released before the thread's SDL state is cleaned up and
// the end is counted.
void SdlBeepPlayer::play_beep() {
  struct CountEnd {
    std::atomic<int>& finished;
    ~CountEnd() {
      // The tone plays on a thread SDL did not make: the per-thread state its calls leave (the error text)
      // is freed only for SDL's own threads unless the thread gives it back before it ends.
      if (sdl()) loaded_sdl().SDL_TLSCleanup();
      ++finished;
    }
  } count_end{finished_};
  auto output = open_output_ ? open_output_() : std::unexpected(std::string("no output"));
  if (!output) return;
  const std::vector<float> tone = app::beep_samples(beep_rate);
  MixerVoice voice;
  // Runs before the voice is attached and with a token that never stops, so the ring must hold the
  // whole tone.
  write_converted(voice, tone.data(), tone.size(), 1, beep_rate, {});
  voice.source_done.store(true);
  if ((*output)->attach(voice)) {
    const auto deadline = std::chrono::steady_clock::now() + beep_time_limit;
    while (!voice.drained() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    (*output)->detach(voice);
  }
}

}  // namespace kavelo::desktop::media
