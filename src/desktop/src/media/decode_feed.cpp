/*
 * Decodes sound on a background thread, converts it to the output's rate and channels and puts it
 * into a voice's ring. The thread first skips to its starting point, then alternates between
 * draining the converter into the ring and asking the decoder for more, resting while enough is
 * buffered. When it ends, for whatever reason, it sets source_done on the voice. write_converted()
 * runs the same conversion on the calling thread for samples that are already decoded.
 */
#include "kavelo/desktop/media/decode_feed.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "sdl_library.hpp"

#include "quillmere/utils/log.hpp"

namespace kavelo::desktop::media {

namespace {

constexpr auto refill_wait = std::chrono::milliseconds(10);
constexpr auto ahead_frames = static_cast<std::size_t>(DecodeFeed::ahead_seconds * output_rate);

// Sleeps a little unless a stop is requested meanwhile.
void wait_a_little(std::stop_token stop) {
  std::mutex mutex;
  std::condition_variable_any wake;
  std::unique_lock lock(mutex);
  // Nothing notifies this condition and the predicate stays false, so the wait ends by the timeout
  // or by the stop token.
  wake.wait_for(lock, stop, refill_wait, [] { return false; });
}

// Converts from the decoder's rate and channels to the output's; the converted frames go into the ring as
// room frees up.
class Converter {
 public:
  // Invalid when the library could not be loaded or refuses the formats; every other call needs a valid one.
  Converter(int channels, int rate)
      : stream_(sdl() ? loaded_sdl().SDL_NewAudioStream(AUDIO_F32SYS, static_cast<Uint8>(channels), rate, AUDIO_F32SYS,
                                                        output_channels, output_rate)
                      : nullptr) {}
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;
  ~Converter() {
    if (stream_ != nullptr) loaded_sdl().SDL_FreeAudioStream(stream_);
  }
  bool valid() const { return stream_ != nullptr; }

  // The count is in samples over all channels, not frames; the library takes bytes.
  void put(const float* samples, std::size_t count) {
    if (count > 0) loaded_sdl().SDL_AudioStreamPut(stream_, samples, static_cast<int>(count * sizeof(float)));
  }
  // The resampler may hold back the last samples until more input comes; without a flush the tail
  // of the sound would be missing.
  void flush() { loaded_sdl().SDL_AudioStreamFlush(stream_); }

  // Moves what is converted into the ring; with `all`, waits for room until everything is in.
  void drain_into(MixerVoice& voice, bool all, std::stop_token stop) {
    const Sdl& lib = loaded_sdl();
    while (!stop.stop_requested()) {
      const int available = lib.SDL_AudioStreamAvailable(stream_);
      if (available <= 0) return;
      // This thread is the ring's one writer, so the room can only grow before the write below and
      // the whole chunk fits.
      const std::size_t room = voice.ring.capacity() - voice.ring.size();
      if (room == 0) {
        if (!all) return;
        wait_a_little(stop);
        continue;
      }
      const std::size_t frames = std::min(room, static_cast<std::size_t>(available) / (sizeof(float) * output_channels));
      // Less than one whole frame is ready, and looping would not change that.
      if (frames == 0) return;
      chunk_.resize(frames * output_channels);
      const int got = lib.SDL_AudioStreamGet(stream_, chunk_.data(), static_cast<int>(chunk_.size() * sizeof(float)));
      if (got <= 0) return;
      voice.ring.write(std::span<const float>(chunk_.data(), static_cast<std::size_t>(got) / sizeof(float)));
    }
  }

 private:
  SDL_AudioStream* stream_;
  std::vector<float> chunk_;
};

void decode_error(const std::string& error) { quillmere::utils::logger("kavelo::audio").warn("audio: decode: {}", error); }

void feed(std::stop_token stop, MixerVoice& voice, AudioDecoder& decoder, double skip_seconds) {
  if (auto skipped = decoder.skip(skip_seconds, stop); !skipped) {
    decode_error(skipped.error());
    return;
  }
  Converter converter(decoder.channels(), decoder.sample_rate());
  if (!converter.valid()) {
    decode_error(sdl_error());
    return;
  }
  std::vector<float> samples;
  while (!stop.stop_requested()) {
    converter.drain_into(voice, false, stop);
    // Limits how much decoded sound is held: the decoder is not asked again until the ring falls
    // below ahead_frames.
    if (voice.ring.size() >= ahead_frames) {
      wait_a_little(stop);
      continue;
    }
    samples.clear();
    auto more = decoder.next(samples);
    if (!more) {
      decode_error(more.error());
      break;
    }
    if (!*more) break;
    converter.put(samples.data(), samples.size());
  }
  // Also reached after a decoding error, so what was decoded before it is still played. After a
  // stop the drain returns at once.
  converter.flush();
  converter.drain_into(voice, true, stop);
}

// Whatever ends the thread, the voice learns that nothing more comes.
struct MarkDone {
  MixerVoice& voice;
  ~MarkDone() { voice.source_done.store(true, std::memory_order_release); }
};

}  // namespace

DecodeFeed::DecodeFeed(std::shared_ptr<MixerVoice> voice, std::unique_ptr<AudioDecoder> decoder, double skip_seconds)
    : thread_([voice = std::move(voice), decoder = std::move(decoder), skip_seconds](std::stop_token stop) {
        // Made before any work starts, so that its destructor also runs on the early returns.
        MarkDone done{*voice};
        feed(stop, *voice, *decoder, skip_seconds);
      }) {}

// The bytes are opened on the thread, so a failure reaches the caller only as a log line and a
// voice that is done.
DecodeFeed::DecodeFeed(std::shared_ptr<MixerVoice> voice, SharedBytes bytes, double skip_seconds)
    : thread_([voice = std::move(voice), bytes = std::move(bytes), skip_seconds](std::stop_token stop) {
        MarkDone done{*voice};
        auto decoder = AudioDecoder::open(bytes);
        if (!decoder) {
          decode_error(decoder.error());
          return;
        }
        feed(stop, *voice, **decoder, skip_seconds);
      }) {}

// Detaches rather than joins, so dropping a feed does not wait for a decoding step. The thread's
// closure owns the voice and the decoder or bytes, which therefore outlive this object.
DecodeFeed::~DecodeFeed() {
  thread_.request_stop();
  thread_.detach();
}

// Returns once everything is in the ring or a stop is requested. If nothing empties the ring
// meanwhile, it must have room for the whole converted sound, or the call keeps waiting.
void write_converted(MixerVoice& voice, const float* samples, std::size_t sample_count, int channels, int rate,
                     std::stop_token stop) {
  Converter converter(channels, rate);
  if (!converter.valid()) return;
  converter.put(samples, sample_count);
  converter.flush();
  converter.drain_into(voice, true, stop);
}

}  // namespace kavelo::desktop::media
