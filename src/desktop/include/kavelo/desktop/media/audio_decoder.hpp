#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

// A sound file held in memory, decoded into interleaved floats at its own rate, mono or stereo (a file of
// more channels is mixed down to stereo). Used by one thread at a time.
namespace kavelo::desktop::media {

using SharedBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

class AudioDecoder {
 public:
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;
  ~AudioDecoder();

  // Reads the container and opens the codec of its best audio stream; the error text when it cannot.
  static std::expected<std::unique_ptr<AudioDecoder>, std::string> open(SharedBytes bytes);

  int channels() const { return channels_; }
  int sample_rate() const { return sample_rate_; }
  // The container's total duration in seconds, when it declares one above 0.
  std::optional<double> duration() const { return duration_; }

  // Appends the next decoded samples to `out`: true while there were any, false at the end of the sound.
  // Packets the codec refuses are passed over, as a damaged stretch of a file is; the error text only when
  // the container itself cannot be read.
  std::expected<bool, std::string> next(std::vector<float>& out);

  // Decodes and drops the first `seconds` of what is left, sample by sample, so that the next samples are
  // those after them; a frame cut by the boundary keeps its tail for `next`. Stops early on a stop request.
  std::expected<void, std::string> skip(double seconds, std::stop_token stop = {});

 private:
  struct Av;
  explicit AudioDecoder(std::unique_ptr<Av> av);
  // The next decoded frame into the library's frame; false at the end.
  std::expected<bool, std::string> decode_frame();
  std::expected<void, std::string> convert_frame(std::vector<float>& out, std::size_t from_sample);

  std::unique_ptr<Av> av_;
  int channels_ = 0;
  int sample_rate_ = 0;
  std::optional<double> duration_;
  std::vector<float> pending_;  // samples decoded past a skip, handed out first
};

}  // namespace kavelo::desktop::media
