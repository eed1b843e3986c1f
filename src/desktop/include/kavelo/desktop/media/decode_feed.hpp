#pragma once

#include <memory>
#include <thread>

#include "kavelo/desktop/media/audio_decoder.hpp"
#include "kavelo/desktop/media/audio_mixer.hpp"

// The decode thread of one loaded sound: it skips what a seek asked to skip, then keeps the voice's ring
// about half a second ahead of the output, converting the decoder's rate and channels to the output's.
// Opening, skipping and decoding all happen here, never on the UI thread or in the output callback.
namespace kavelo::desktop::media {

class DecodeFeed {
 public:
  // How far ahead of the output the ring is kept.
  static constexpr double ahead_seconds = 0.5;

  // Feeds from a decoder already opened (a start: its failure was the caller's to report).
  DecodeFeed(std::shared_ptr<MixerVoice> voice, std::unique_ptr<AudioDecoder> decoder, double skip_seconds);
  // Opens a decoder over the bytes on the thread first (a seek); a failure is logged and the voice ends.
  DecodeFeed(std::shared_ptr<MixerVoice> voice, SharedBytes bytes, double skip_seconds);
  DecodeFeed(const DecodeFeed&) = delete;
  DecodeFeed& operator=(const DecodeFeed&) = delete;
  // Asks the thread to stop without waiting for it: a skip or a decode is cut short at its next frame, but
  // opening a file is not, and a seek must not hold the UI thread for that. The thread owns what it uses.
  ~DecodeFeed();

 private:
  std::jthread thread_;
};

// Converts mono or stereo floats at `rate` into the output's format and writes them to the ring, waiting for
// room while `stop` is not requested. Used by the feed and by the timer tone.
void write_converted(MixerVoice& voice, const float* samples, std::size_t sample_count, int channels, int rate,
                     std::stop_token stop);

}  // namespace kavelo::desktop::media
