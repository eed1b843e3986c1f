/*
 * Starts ffmpeg as a child process and turns what it writes into one series of events.
 * FfmpegProcess owns the child and the read ends of its two pipes. FfmpegEvents reads two such
 * descriptors: log lines give the duration, frame size and rate, and the raw output is cut into
 * RGB frames of that size. Size and pixels come through different pipes, so output that arrives
 * first is held until the stream line is read. Callers repeat next() until it returns an End or an
 * error. The conversions at the end widen RGB to RGBA and rebuild float samples from byte chunks.
 */
#include "kavelo/app/board/ffmpeg_events.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kavelo/app/board/media_upload.hpp"

// POSIX leaves this declaration to the program; spawn() hands the child this process's environment
// through it.
extern char** environ;

namespace kavelo::app {

namespace {

// What the poll waits at most before asking whether to stop.
constexpr int poll_step_ms = 50;
// The largest frame taken: 4096 × 4096 pixels. A file states its own size, and each frame is held in memory
// as RGB and then as RGBA, up to 24 of them at once.
constexpr std::uint64_t max_frame_pixels = std::uint64_t{4096} * 4096;
constexpr std::size_t log_read_size = 16 * 1024;
constexpr std::size_t early_read_size = 64 * 1024;

// The names that split_ffmpeg_log_line accepts as a level; a bracket with any other word is not
// taken for one.
constexpr std::array<std::string_view, 9> log_levels{"quiet", "panic", "fatal",   "error", "warning",
                                                      "info",  "verbose", "debug", "trace"};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The length of the run of digits that starts at the position; 0 if there is none or the position
// is the end of the text.
std::size_t digits_at(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && is_digit(text[end])) ++end;
  return end - at;
}

std::string errno_text(int error) { return std::strerror(error); }

}  // namespace

// ---- The process ----

std::expected<FfmpegProcess, std::string> FfmpegProcess::spawn(const std::vector<std::string>& arguments) {
  // argv[0] is read below as the program, so the list needs at least one entry.
  if (arguments.empty()) return std::unexpected(std::string("no program"));
  // Close-on-exec, so that a child started by another thread at the same moment keeps none of these ends
  // open (which would keep this child's outputs from ever ending).
  int out_pipe[2];
  int err_pipe[2];
  if (::pipe2(out_pipe, O_CLOEXEC) != 0) return std::unexpected(errno_text(errno));
  if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
    // Saved first, as the close calls may overwrite errno.
    const int error = errno;
    ::close(out_pipe[0]);
    ::close(out_pipe[1]);
    return std::unexpected(errno_text(error));
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child reads its input from /dev/null, so it can't take input meant for this process.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The copies made by dup2 don't carry the close-on-exec flag, so descriptors 1 and 2 stay open
  // in the new program while the pipe ends they came from close.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  // The pointers lead into the caller's strings, which outlive the spawn call; the cast only meets
  // the signature of posix_spawn. The list must end with a null pointer.
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The first argument must be a path, as posix_spawn does not search PATH. Failure comes back as
  // the return value, not through errno.
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  // Done on success and failure alike, as are the two closes after it: a write end left open here
  // would keep the reads from ever seeing the end of the output.
  posix_spawn_file_actions_destroy(&actions);
  ::close(out_pipe[1]);
  ::close(err_pipe[1]);
  if (spawned != 0) {
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return std::unexpected(errno_text(spawned));
  }
  // A frame of a large video is megabytes: a wider pipe takes it in fewer reads. Refused past the system's
  // limit, which only costs reads.
  (void)::fcntl(out_pipe[0], F_SETPIPE_SZ, 1 << 20);
  return FfmpegProcess(pid, out_pipe[0], err_pipe[0]);
}

// The source is left with -1 everywhere, which kill_and_reap passes over, so just one object ends
// the child and closes the pipes.
FfmpegProcess::FfmpegProcess(FfmpegProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)), out_(std::exchange(other.out_, -1)), err_(std::exchange(other.err_, -1)) {}

FfmpegProcess& FfmpegProcess::operator=(FfmpegProcess&& other) noexcept {
  // Without this test a self-assignment would kill the very child it should keep.
  if (this != &other) {
    kill_and_reap();
    pid_ = std::exchange(other.pid_, -1);
    out_ = std::exchange(other.out_, -1);
    err_ = std::exchange(other.err_, -1);
  }
  return *this;
}

FfmpegProcess::~FfmpegProcess() { kill_and_reap(); }

// Ends the child at once and may be called again, since each field becomes -1. The test for a
// positive id matters: kill with -1 would signal every process this one may signal.
void FfmpegProcess::kill_and_reap() {
  if (pid_ > 0) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    // Waiting collects the exit status, so that no zombie stays behind. A signal may interrupt the
    // wait, which then starts again.
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  for (int* fd : {&out_, &err_}) {
    if (*fd >= 0) ::close(*fd);
    *fd = -1;
  }
}

// ---- Log lines ----

std::optional<FfmpegLogLine> split_ffmpeg_log_line(std::string_view line) {
  // "[h264 @ 0x5581…] [warning] text": the writer's name first, when it has one, then the level.
  while (line.starts_with('[')) {
    // Each round strips one bracket and its space. For "[h264 @ 0x5581] [warning] text" the first
    // round drops the writer, as it holds " @ ", and the second returns "warning" and "text". Any
    // other bracket before the level makes the line unreadable.
    const std::size_t close = line.find("] ");
    if (close == std::string_view::npos) return std::nullopt;
    const std::string_view inside = line.substr(1, close - 1);
    line.remove_prefix(close + 2);
    if (std::find(log_levels.begin(), log_levels.end(), inside) != log_levels.end()) {
      return FfmpegLogLine{inside, line};
    }
    if (inside.find(" @ ") == std::string_view::npos) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<double> ffmpeg_input_duration(std::string_view text) {
  if (text.find("Duration: ") == std::string_view::npos) return std::nullopt;
  const float seconds = video_reported_duration(text);
  // Written as a negation so that NaN is refused along with zero and negative values.
  if (!(seconds > 0.0F)) return std::nullopt;
  return static_cast<double>(seconds);
}

std::optional<FfmpegVideoStream> ffmpeg_raw_video_stream(std::string_view text) {
  const std::size_t video = text.find("Video: rawvideo");
  if (video == std::string_view::npos) return std::nullopt;
  text.remove_prefix(video);
  FfmpegVideoStream stream;
  // The size: "160x120" standing alone between separators ("0x18424752" is the codec tag, not a size).
  for (std::size_t at = 1; at < text.size(); ++at) {
    // A candidate must follow a space or comma, which is why the loop starts at 1.
    if (text[at - 1] != ' ' && text[at - 1] != ',') continue;
    const std::size_t width_digits = digits_at(text, at);
    // At most five digits on either side. This turns away "0x18424752", where eight follow the x,
    // and keeps the numbers small enough for the conversions below.
    if (width_digits == 0 || width_digits > 5) continue;
    const std::size_t cross = at + width_digits;
    if (cross >= text.size() || text[cross] != 'x') continue;
    const std::size_t height_digits = digits_at(text, cross + 1);
    if (height_digits == 0 || height_digits > 5) continue;
    const std::size_t after = cross + 1 + height_digits;
    if (after < text.size() && text[after] != ' ' && text[after] != ',' && text[after] != '[') continue;
    std::from_chars(text.data() + at, text.data() + cross, stream.width);
    std::from_chars(text.data() + cross + 1, text.data() + after, stream.height);
    break;
  }
  if (stream.width == 0 || stream.height == 0) return std::nullopt;
  // The rate: "25 fps", "29.97 fps", "1k fps".
  const std::size_t fps = text.find(" fps");
  // The digits, points and "k" before " fps" are gathered backwards. "1k" becomes 1 with a scale
  // of 1000, so 1000 frames a second; "29.97" stays as it is.
  if (fps == std::string_view::npos) return std::nullopt;
  std::size_t begin = fps;
  while (begin > 0 && (is_digit(text[begin - 1]) || text[begin - 1] == '.' || text[begin - 1] == 'k')) --begin;
  std::string_view number = text.substr(begin, fps - begin);
  double scale = 1.0;
  if (number.ends_with('k')) {
    scale = 1000.0;
    number.remove_suffix(1);
  }
  double rate = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), rate);
  // The whole text must be a number: "1.2.3" stops at the second point and is refused.
  if (number.empty() || error != std::errc{} || end != number.data() + number.size()) return std::nullopt;
  rate *= scale;
  // The rate must be above zero because take_frame divides by it.
  if (!std::isfinite(rate) || rate <= 0.0 || rate > 100'000.0) return std::nullopt;
  stream.fps = rate;
  return stream;
}

// ---- Events ----

FfmpegEvents::FfmpegEvents(int out_fd, int err_fd, std::function<bool()> stopped)
    : out_fd_(out_fd), err_fd_(err_fd), stopped_(std::move(stopped)) {}

// Lines without a readable level are dropped. The others are always queued as log events, after
// the duration or stream event they gave rise to, and with their leading spaces, which are cut
// only for recognising the line.
void FfmpegEvents::take_line(std::string_view line) {
  const auto split = split_ffmpeg_log_line(line);
  if (!split) return;
  const std::string_view text = split->text;
  const std::size_t first = text.find_first_not_of(' ');
  const std::string_view trimmed = first == std::string_view::npos ? std::string_view{} : text.substr(first);
  // Stays set from here on. It separates ffmpeg's description of the input from that of the
  // output: a duration counts only before it, a raw video stream only after it.
  if (trimmed.starts_with("Output #")) in_output_ = true;
  if (!in_output_ && !duration_seen_) {
    if (const auto seconds = ffmpeg_input_duration(trimmed)) {
      duration_seen_ = true;
      queued_.emplace_back(FfmpegDurationEvent{*seconds});
    }
  }
  // Only the first such stream counts, so the frame size never changes once it is set. A refusal
  // is kept in broken_ for next() to report.
  if (in_output_ && !stream_ && !broken_ && trimmed.starts_with("Stream #") &&
      trimmed.find("Video: rawvideo") != std::string_view::npos) {
    const auto stream = ffmpeg_raw_video_stream(trimmed);
    if (!stream) {
      broken_ = "no frame size or rate in ffmpeg's output stream";
    } else if (std::uint64_t{stream->width} * stream->height > max_frame_pixels) {
      broken_ = "a video frame of " + std::to_string(stream->width) + "x" + std::to_string(stream->height) +
                " is larger than the player takes";
    } else {
      stream_ = *stream;
      queued_.emplace_back(FfmpegStreamEvent{*stream});
    }
  }
  queued_.emplace_back(FfmpegLogEvent{std::string(split->level), std::string(split->text)});
}

// A chunk may end in the middle of a line; line_ carries the start over to the next call. A
// carriage return ends a line too, as ffmpeg rewrites its progress line with it, and the empty
// line inside "\r\n" is skipped. Characters past max_line are dropped up to the line's end.
void FfmpegEvents::take_log(std::string_view chunk) {
  for (const char c : chunk) {
    if (c == '\n' || c == '\r') {
      if (!line_.empty()) take_line(line_);
      line_.clear();
      continue;
    }
    if (line_.size() < max_line) line_.push_back(c);
  }
}

// An unsized frame has 0 of 0 bytes filled, so the test for empty keeps it from counting as
// complete.
bool FfmpegEvents::frame_ready() const {
  return stream_ && !frame_.empty() && frame_filled_ == frame_.size();
}

// Call only when frame_ready() holds, as stream_ is read unchecked. The time comes from the count
// of frames: index 50 at 25 fps is 2.0 seconds. The emptied buffer makes read_some allocate a new
// one for the next frame.
FfmpegFrameEvent FfmpegEvents::take_frame() {
  FfmpegFrameEvent frame;
  frame.width = stream_->width;
  frame.height = stream_->height;
  frame.index = frames_;
  frame.timestamp = static_cast<double>(frames_) / stream_->fps;
  frame.rgb = std::move(frame_);
  frame_ = {};
  frame_filled_ = 0;
  ++frames_;
  return frame;
}

// Does one step of reading: either copies held output into the current frame or polls once and
// reads each ready pipe once. Success does not mean that anything arrived; next() looks at the
// state again after each step.
std::expected<void, std::string> FfmpegEvents::read_some() {
  // Three bytes for each pixel: 160x120 takes 57,600 bytes.
  if (stream_ && frame_.empty()) frame_.resize(std::size_t{stream_->width} * stream_->height * 3);
  // Output read before the size was known goes into the frames first.
  if (stream_ && early_used_ < early_.size()) {
    // Takes no more than the frame has room for; the rest waits until next() has handed this frame
    // out.
    const std::size_t taken = std::min(early_.size() - early_used_, frame_.size() - frame_filled_);
    std::memcpy(frame_.data() + frame_filled_, early_.data() + early_used_, taken);
    frame_filled_ += taken;
    early_used_ += taken;
    if (early_used_ == early_.size()) {
      early_ = {};
      early_used_ = 0;
    }
    return {};
  }
  // Until the size is known, output is held only up to early_output_limit. Past it just the log is
  // read, and ffmpeg may block on its full pipe meanwhile.
  const bool read_output = out_fd_ >= 0 && (stream_ || early_.size() < early_output_limit);
  // With the log ended as well, no stream line can come any more, so waiting would never end.
  if (out_fd_ >= 0 && !read_output && err_fd_ < 0) {
    return std::unexpected(std::string("no raw video stream in ffmpeg's output"));
  }
  pollfd fds[2];
  nfds_t count = 0;
  // The log goes first, so that a stream line ready in this round sizes the frame before the
  // output is read.
  if (err_fd_ >= 0) fds[count++] = pollfd{err_fd_, POLLIN, 0};
  if (read_output) fds[count++] = pollfd{out_fd_, POLLIN, 0};
  // The timeout brings control back to next(), which can then ask whether to stop even while
  // ffmpeg is silent.
  const int ready = ::poll(fds, count, poll_step_ms);
  if (ready < 0) {
    if (errno == EINTR) return {};
    return std::unexpected(errno_text(errno));
  }
  for (nfds_t i = 0; i < count && ready > 0; ++i) {
    if (fds[i].revents == 0) continue;
    if (fds[i].fd == err_fd_) {
      char buffer[log_read_size];
      const ssize_t got = ::read(err_fd_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      // A read error counts as the end of the log too. The last line may lack its line break and
      // is taken here. The descriptor is only marked as ended, not closed.
      if (got <= 0) {
        if (!line_.empty()) take_line(line_);
        line_.clear();
        err_fd_ = -1;
        continue;
      }
      take_log(std::string_view(buffer, static_cast<std::size_t>(got)));
      continue;
    }
    ssize_t got = 0;
    if (stream_) {
      // The log read just now may have sized the stream: what was read before it goes first.
      if (early_used_ < early_.size()) continue;
      // Needed again here, since the stream may have become known after the check at the top.
      if (frame_.empty()) frame_.resize(std::size_t{stream_->width} * stream_->height * 3);
      // Reads at most the rest of this frame. The room is never zero, as next() takes a full frame
      // out before reading on; a read of zero bytes would return 0 and pass for the end of the
      // output.
      got = ::read(out_fd_, frame_.data() + frame_filled_, frame_.size() - frame_filled_);
    } else {
      const std::size_t before = early_.size();
      // Grown by a full read, then cut back to what arrived; an error gives -1 and counts as
      // nothing.
      early_.resize(before + early_read_size);
      got = ::read(out_fd_, early_.data() + before, early_read_size);
      early_.resize(before + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(errno_text(errno));
    if (got == 0) {
      out_fd_ = -1;
      continue;
    }
    if (stream_) frame_filled_ += static_cast<std::size_t>(got);
  }
  return {};
}

// Reads until there is one thing to return. Queued events go first, so the log lines up to a
// refused stream reach the caller before the error does. A complete frame goes out before the
// question whether to stop, and that question comes before each read.
std::expected<std::variant<FfmpegEvent, FfmpegEvents::End>, std::string> FfmpegEvents::next() {
  while (true) {
    if (!queued_.empty()) {
      FfmpegEvent event = std::move(queued_.front());
      queued_.pop_front();
      return event;
    }
    if (broken_) return std::unexpected(*broken_);
    if (frame_ready()) return FfmpegEvent{take_frame()};
    if (stopped_ && stopped_()) return End::Stopped;
    // Both pipes may have ended while held output still contains whole frames; these are delivered
    // before the end is reported.
    const bool early_waiting = stream_ && early_used_ < early_.size();
    if (out_fd_ < 0 && err_fd_ < 0 && !early_waiting) {
      if (!line_.empty()) {
        // Taking the line may queue events, so the loop starts over instead of ending.
        take_line(line_);
        line_.clear();
        continue;
      }
      return End::Finished;
    }
    if (auto read = read_some(); !read) return std::unexpected(read.error());
  }
}

// ---- Conversions ----

#if defined(__x86_64__)
namespace {
// Sixteen pixels at a time with byte shuffles: 48 bytes read (never past them), 64 written with the alpha
// set. Compiled for SSSE3 on its own and used only where the processor has it.
__attribute__((target("ssse3"))) std::size_t rgb24_to_rgba_shuffled(const std::uint8_t* in, std::uint8_t* out,
                                                                   std::size_t pixels) {
  // An index of -1 writes a zero byte, which leaves every fourth byte free for the alpha.
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000U));
  std::size_t i = 0;
  for (; i + 16 <= pixels; i += 16) {
    const std::uint8_t* from = in + i * 3;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
    __m128i* to = reinterpret_cast<__m128i*>(out + i * 4);
    _mm_storeu_si128(to, _mm_or_si128(_mm_shuffle_epi8(a, spread), alpha));
    // Each shuffle needs its four pixels in the lowest twelve bytes. Pixels 4 to 7 start at byte
    // 12, across a and b; pixels 8 to 11 at byte 24, across b and c; pixels 12 to 15 at byte 36,
    // inside c.
    _mm_storeu_si128(to + 1, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread), alpha));
    _mm_storeu_si128(to + 2, _mm_or_si128(_mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread), alpha));
    _mm_storeu_si128(to + 3, _mm_or_si128(_mm_shuffle_epi8(_mm_srli_si128(c, 4), spread), alpha));
  }
  // The number of pixels done, a multiple of 16; the caller converts the rest.
  return i;
}

bool has_ssse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
}  // namespace
#endif

void rgb24_to_rgba(std::span<const std::uint8_t> rgb, std::span<std::uint8_t> rgba) {
  // Only whole pixels that fit both spans are converted; odd bytes at the end are left alone. Each
  // stage goes on from the same i: with SSSE3, 23 pixels are 16 by shuffle, 4 as words and 3 one
  // by one.
  const std::size_t pixels = std::min(rgb.size() / 3, rgba.size() / 4);
  const std::uint8_t* in = rgb.data();
  std::uint8_t* out = rgba.data();
  std::size_t i = 0;
#if defined(__x86_64__)
  if (has_ssse3()) i = rgb24_to_rgba_shuffled(in, out, pixels);
#endif
  // Four pixels at a time as words: twelve bytes in, sixteen out, the alpha byte set by a mask.
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 4 <= pixels; i += 4) {
      std::uint32_t a = 0;
      std::uint32_t b = 0;
      std::uint32_t c = 0;
      std::memcpy(&a, in + i * 3, 4);
      std::memcpy(&b, in + i * 3 + 4, 4);
      std::memcpy(&c, in + i * 3 + 8, 4);
      // In memory order a holds r0 g0 b0 r1, b holds g1 b1 r2 g2 and c holds b2 r3 g3 b3. The
      // shifts bring each pixel to the low three bytes; a neighbour's byte left in the top one
      // vanishes under the 0xFF mask. This holds for little-endian words only.
      const std::uint32_t words[4] = {
          a | 0xFF000000U,
          (a >> 24) | (b << 8) | 0xFF000000U,
          (b >> 16) | (c << 16) | 0xFF000000U,
          (c >> 8) | 0xFF000000U,
      };
      std::memcpy(out + i * 4, words, sizeof words);
    }
  }
  for (; i < pixels; ++i) {
    out[i * 4] = in[i * 3];
    out[i * 4 + 1] = in[i * 3 + 1];
    out[i * 4 + 2] = in[i * 3 + 2];
    out[i * 4 + 3] = 255;
  }
}

std::vector<std::uint8_t> rgb24_to_rgba(std::span<const std::uint8_t> rgb) {
  std::vector<std::uint8_t> rgba((rgb.size() / 3) * 4);
  rgb24_to_rgba(rgb, rgba);
  return rgba;
}

// Turns chunks cut at any byte into whole samples, with up to three bytes kept in rest_ between
// calls. A chunk of 6 bytes gives one sample and keeps 2; a next chunk of 2 completes the second.
// The caller's vector is emptied first, so it holds this call's samples only.
void F32leSamples::take(std::span<const std::uint8_t> bytes, std::vector<float>& out) {
  out.clear();
  out.reserve((kept_ + bytes.size()) / 4);
  const auto sample = [](const std::uint8_t* at) {
    // Built by shifts, so the little-endian input reads the same on any host.
    const std::uint32_t word = std::uint32_t{at[0]} | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16) |
                               (std::uint32_t{at[3]} << 24);
    return std::bit_cast<float>(word);
  };
  std::size_t at = 0;
  if (kept_ > 0) {
    while (kept_ < 4 && at < bytes.size()) rest_[kept_++] = bytes[at++];
    // The chunk was too short to complete the sample; all its bytes are in rest_ by now.
    if (kept_ < 4) return;
    out.push_back(sample(rest_));
    kept_ = 0;
  }
  // kept_ is 0 here, and fewer than four bytes remain after the whole samples, so the last loop
  // can't overrun rest_.
  const std::size_t whole = (bytes.size() - at) / 4;
  for (std::size_t i = 0; i < whole; ++i) out.push_back(sample(bytes.data() + at + i * 4));
  at += whole * 4;
  while (at < bytes.size()) rest_[kept_++] = bytes[at++];
}

}  // namespace kavelo::app
