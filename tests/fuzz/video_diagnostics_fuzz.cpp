// ffmpeg's diagnostics for a video, whose text the file itself can shape: the duration is finite and not
// negative, and a frame size has two sides of at most five digits.
#include <cmath>
#include <string>

#include "fuzz_input.hpp"
#include "kavelo/app/board/ffmpeg_events.hpp"
#include "kavelo/app/board/media_upload.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(kavelo::fuzz::as_text(data, size));
  const float seconds = kavelo::app::video_reported_duration(text);
  if (!std::isfinite(seconds) || seconds < 0.0f) kavelo::fuzz::fail("a duration that is not a finite time");
  if (const auto frame = kavelo::app::video_output_frame_size(text)) {
    if (frame->first == 0 || frame->second == 0 || frame->first > 99999 || frame->second > 99999) {
      kavelo::fuzz::fail("a frame size outside what the line can say");
    }
  }
  // The player reads the same log line by line.
  if (const auto line = kavelo::app::split_ffmpeg_log_line(text)) {
    if (line->text.size() > text.size()) kavelo::fuzz::fail("a log line's text longer than the line");
  }
  if (const auto stream = kavelo::app::ffmpeg_raw_video_stream(text)) {
    if (stream->width == 0 || stream->height == 0 || !(stream->fps > 0.0) || !std::isfinite(stream->fps)) {
      kavelo::fuzz::fail("an output stream without a frame size or rate");
    }
  }
  if (const auto duration = kavelo::app::ffmpeg_input_duration(text)) {
    if (!std::isfinite(*duration) || *duration <= 0.0) kavelo::fuzz::fail("an input duration that is not a time");
  }
  return 0;
}
