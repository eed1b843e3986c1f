#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The ffmpeg program as a child process, and what it tells: its log on standard error (run with "-loglevel
// level+info", every line starts with "[level] ", after the "[name @ 0x…] " of the part that wrote it) and
// the raw frames it writes to standard output. Shared by the poster of an upload and the video player.
namespace kavelo::app {

// A running ffmpeg with both outputs piped and its input from /dev/null. Whoever started it kills and reaps
// it: when it is destroyed, or earlier with `kill_and_reap`.
class FfmpegProcess {
 public:
  // Starts the program (an argument vector, never a shell; the first argument is its path). The error text
  // is the system's.
  static std::expected<FfmpegProcess, std::string> spawn(const std::vector<std::string>& arguments);

  FfmpegProcess(FfmpegProcess&& other) noexcept;
  FfmpegProcess& operator=(FfmpegProcess&& other) noexcept;
  FfmpegProcess(const FfmpegProcess&) = delete;
  FfmpegProcess& operator=(const FfmpegProcess&) = delete;
  ~FfmpegProcess();

  pid_t pid() const { return pid_; }
  int stdout_fd() const { return out_; }
  int stderr_fd() const { return err_; }
  // SIGKILL, then waits for it; closes both pipes. Idempotent.
  void kill_and_reap();

 private:
  FfmpegProcess(pid_t pid, int out, int err) : pid_(pid), out_(out), err_(err) {}
  pid_t pid_ = -1;
  int out_ = -1;
  int err_ = -1;
};

// One line of the log: the level word ("info", "warning", "error", …) and the text after it. None for a
// line without a level.
struct FfmpegLogLine {
  std::string_view level;
  std::string_view text;
};
std::optional<FfmpegLogLine> split_ffmpeg_log_line(std::string_view line);

// The input's "Duration: H:MM:SS.ss" in a log text; none for "Duration: N/A" or anything malformed.
std::optional<double> ffmpeg_input_duration(std::string_view text);

// The raw video stream of the output, from its "Stream #0:0…: Video: rawvideo …, 160x120 …, 25 fps, …"
// line: the frame size and the frame rate (constant in a raw output).
struct FfmpegVideoStream {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double fps = 0.0;
  friend bool operator==(const FfmpegVideoStream&, const FfmpegVideoStream&) = default;
};
std::optional<FfmpegVideoStream> ffmpeg_raw_video_stream(std::string_view text);

// ---- Events, in the order ffmpeg made them ----
struct FfmpegDurationEvent {
  double seconds = 0.0;
};
struct FfmpegStreamEvent {
  FfmpegVideoStream stream;
};
struct FfmpegFrameEvent {
  std::vector<std::uint8_t> rgb;  // width · height · 3 bytes of RGB24, rows top to bottom
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint64_t index = 0;  // from 0
  double timestamp = 0.0;   // index ÷ fps, seconds from the output's first frame
};
struct FfmpegLogEvent {
  std::string level;
  std::string text;
};
using FfmpegEvent = std::variant<FfmpegDurationEvent, FfmpegStreamEvent, FfmpegFrameEvent, FfmpegLogEvent>;

// Reads a child's log and raw video output into events. Both pipes are polled together in steps of at most
// 50 ms, and `stopped` is asked between steps. Standard output is read only as fast as frames are taken,
// so a slow taker holds ffmpeg back rather than filling memory; before the stream's size is known at most
// `early_output_limit` bytes of it are kept.
class FfmpegEvents {
 public:
  static constexpr std::size_t early_output_limit = std::size_t{64} << 20;

  enum class End : std::uint8_t { Finished, Stopped };
  // `out_fd` may be -1 for a child whose output is read elsewhere (the log alone is read then).
  FfmpegEvents(int out_fd, int err_fd, std::function<bool()> stopped);

  // The next event; `End` once both outputs have closed (a trailing partial frame is dropped) or `stopped`
  // said so; an error text when the output cannot be read or makes no sense.
  std::expected<std::variant<FfmpegEvent, End>, std::string> next();

  // Lines are cut at "\n" and "\r" (the progress line is rewritten with "\r"); longer ones are cut here.
  static constexpr std::size_t max_line = 16 * 1024;

 private:
  void take_log(std::string_view chunk);
  void take_line(std::string_view line);
  bool frame_ready() const;
  FfmpegFrameEvent take_frame();
  std::expected<void, std::string> read_some();

  int out_fd_;
  int err_fd_;
  std::function<bool()> stopped_;
  std::deque<FfmpegEvent> queued_;
  std::string line_;
  bool in_output_ = false;
  bool duration_seen_ = false;
  std::optional<FfmpegVideoStream> stream_;
  std::optional<std::string> broken_;  // why the output cannot be read as frames
  std::vector<std::uint8_t> early_;  // output read before the stream's size was known
  std::size_t early_used_ = 0;
  std::vector<std::uint8_t> frame_;  // the frame being filled
  std::size_t frame_filled_ = 0;
  std::uint64_t frames_ = 0;
};

// RGB24 to RGBA: every whole group of three bytes becomes those bytes and 255; a trailing one or two bytes
// are dropped. `rgba` must hold (rgb.size() ÷ 3) · 4 bytes.
void rgb24_to_rgba(std::span<const std::uint8_t> rgb, std::span<std::uint8_t> rgba);
std::vector<std::uint8_t> rgb24_to_rgba(std::span<const std::uint8_t> rgb);

// Little-endian 32-bit floats out of reads of any length: the one to three bytes a read ends with wait for
// the next one.
class F32leSamples {
 public:
  // Appends the samples of `pending + bytes` to `out` (cleared first) and keeps the remainder.
  void take(std::span<const std::uint8_t> bytes, std::vector<float>& out);
  std::size_t kept() const { return kept_; }

 private:
  std::uint8_t rest_[4] = {};
  std::size_t kept_ = 0;
};

}  // namespace kavelo::app
