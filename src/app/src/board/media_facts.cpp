// What an upload learns of its file before it is sent: an image's pixel size, an audio file's duration
// and a video's poster frame.

#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <string_view>

#include <stb_image_write.h>

#include "kavelo/app/board/ffmpeg_events.hpp"
#include "kavelo/app/board/libav.hpp"
#include "kavelo/app/board/media_upload.hpp"
#include "quillmere/utils/image_decode.hpp"
#include "quillmere/utils/utf8.hpp"

namespace kavelo::app {

namespace {

// A read position over the pieces of a file, as the decoders want to see one buffer.
class PieceCursor {
 public:
  explicit PieceCursor(const MediaPieces& pieces) : pieces_(pieces) {
    starts_.reserve(pieces.size());
    for (const std::string& piece : pieces) {
      starts_.push_back(total_);
      total_ += piece.size();
    }
  }

  std::size_t read(unsigned char* out, std::size_t room) {
    std::size_t written = 0;
    while (written < room && position_ < total_) {
      const auto next = std::upper_bound(starts_.begin(), starts_.end(), position_);
      const std::size_t index = static_cast<std::size_t>(next - starts_.begin()) - 1;
      const std::string& piece = pieces_[index];
      const std::size_t offset = static_cast<std::size_t>(position_ - starts_[index]);
      const std::size_t taken = std::min(room - written, piece.size() - offset);
      std::memcpy(out + written, piece.data() + offset, taken);
      written += taken;
      position_ += taken;
    }
    return written;
  }

  // False when the position would leave the file.
  bool seek_to(std::int64_t position) {
    if (position < 0 || static_cast<std::uint64_t>(position) > total_) return false;
    position_ = static_cast<std::uint64_t>(position);
    return true;
  }
  std::uint64_t position() const { return position_; }
  std::uint64_t total() const { return total_; }

 private:
  const MediaPieces& pieces_;
  std::vector<std::uint64_t> starts_;
  std::uint64_t total_ = 0;
  std::uint64_t position_ = 0;
};

// ---- libavformat on memory ----

int read_packet(void* opaque, std::uint8_t* buffer, int size) {
  auto& cursor = *static_cast<PieceCursor*>(opaque);
  const std::size_t got = cursor.read(buffer, static_cast<std::size_t>(std::max(size, 0)));
  return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

std::int64_t seek_packet(void* opaque, std::int64_t offset, int whence) {
  auto& cursor = *static_cast<PieceCursor*>(opaque);
  const int origin = whence & ~AVSEEK_FORCE;
  if (origin == AVSEEK_SIZE) return static_cast<std::int64_t>(cursor.total());
  std::int64_t target = offset;
  if (origin == SEEK_CUR) target += static_cast<std::int64_t>(cursor.position());
  if (origin == SEEK_END) target += static_cast<std::int64_t>(cursor.total());
  if (!cursor.seek_to(target)) return AVERROR(EINVAL);
  return target;
}

// The library's objects are only ever made once it has been loaded.
struct AvioDeleter {
  void operator()(AVIOContext* context) const {
    if (context == nullptr) return;
    loaded_libav().av_freep(&context->buffer);
    loaded_libav().avio_context_free(&context);
  }
};
struct FormatCloser {
  void operator()(AVFormatContext* context) const { loaded_libav().avformat_close_input(&context); }
};
struct CodecDeleter {
  void operator()(AVCodecContext* context) const { loaded_libav().avcodec_free_context(&context); }
};
struct PacketDeleter {
  void operator()(AVPacket* packet) const { loaded_libav().av_packet_free(&packet); }
};
struct FrameDeleter {
  void operator()(AVFrame* frame) const { loaded_libav().av_frame_free(&frame); }
};

// Samples of every channel decoded, over the rate times the channels.
std::optional<double> decoded_seconds(const Libav& av, AVFormatContext& format) {
  const AVCodec* decoder = nullptr;
  const int stream_index = av.av_find_best_stream(&format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  if (stream_index < 0 || decoder == nullptr) return std::nullopt;
  std::unique_ptr<AVCodecContext, CodecDeleter> codec(av.avcodec_alloc_context3(decoder));
  if (!codec) return std::nullopt;
  if (av.avcodec_parameters_to_context(codec.get(), format.streams[stream_index]->codecpar) < 0) return std::nullopt;
  if (av.avcodec_open2(codec.get(), decoder, nullptr) < 0) return std::nullopt;
  std::unique_ptr<AVPacket, PacketDeleter> packet(av.av_packet_alloc());
  std::unique_ptr<AVFrame, FrameDeleter> frame(av.av_frame_alloc());
  if (!packet || !frame) return std::nullopt;
  double samples = 0.0;
  const auto drain = [&] {
    while (av.avcodec_receive_frame(codec.get(), frame.get()) == 0) {
      samples += static_cast<double>(frame->nb_samples) * std::max(frame->ch_layout.nb_channels, 1);
      av.av_frame_unref(frame.get());
    }
  };
  while (av.av_read_frame(&format, packet.get()) >= 0) {
    if (packet->stream_index == stream_index && av.avcodec_send_packet(codec.get(), packet.get()) >= 0) drain();
    av.av_packet_unref(packet.get());
  }
  av.avcodec_send_packet(codec.get(), nullptr);
  drain();
  const double rate = codec->sample_rate;
  const double channels = std::max(codec->ch_layout.nb_channels, 1);
  if (rate <= 0.0) return std::nullopt;
  return samples / (rate * channels);
}

// ---- ffmpeg as a child process ----

constexpr auto poster_time_limit = std::chrono::seconds(60);

void append_png(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

// "Duration: 00:00:02.04," of the input, before the first frame is written; 0 when there is none. Read by
// hand rather than by regular expression: the diagnostics are up to a megabyte of whatever the file made
// ffmpeg print, and a recursive matcher over a long run of digits, or a conversion that throws on one too
// large for a double, would take the upload down.
float video_reported_duration(std::string_view diagnostics) {
  constexpr std::string_view label = "Duration: ";
  const auto digits = [&](std::size_t at) {
    std::size_t end = at;
    while (end < diagnostics.size() && diagnostics[end] >= '0' && diagnostics[end] <= '9') ++end;
    return end - at;
  };
  const auto number = [&](std::size_t at, std::size_t length) {
    double value = 0.0;
    const auto [end, error] = std::from_chars(diagnostics.data() + at, diagnostics.data() + at + length, value);
    return error == std::errc{} ? value : std::numeric_limits<double>::infinity();
  };
  for (std::size_t found = diagnostics.find(label); found != std::string_view::npos;
       found = diagnostics.find(label, found + 1)) {
    const std::size_t hours = found + label.size();
    const std::size_t hour_digits = digits(hours);
    if (hour_digits == 0 || hours + hour_digits >= diagnostics.size() || diagnostics[hours + hour_digits] != ':') continue;
    const std::size_t minutes = hours + hour_digits + 1;
    if (digits(minutes) < 2 || minutes + 2 >= diagnostics.size() || diagnostics[minutes + 2] != ':') continue;
    const std::size_t seconds = minutes + 3;
    if (digits(seconds) < 2) continue;
    std::size_t seconds_length = 2;
    if (seconds + 2 < diagnostics.size() && diagnostics[seconds + 2] == '.' && digits(seconds + 3) > 0) {
      seconds_length = 3 + digits(seconds + 3);
    }
    const double total = number(hours, hour_digits) * 3600.0 + number(minutes, 2) * 60.0 + number(seconds, seconds_length);
    if (!std::isfinite(total) || total > std::numeric_limits<float>::max()) return 0.0f;
    return static_cast<float>(total);
  }
  return 0.0f;
}

// The size of the raw frame ffmpeg writes, from its output stream's line.
std::optional<std::pair<std::uint32_t, std::uint32_t>> video_output_frame_size(const std::string& diagnostics) {
  const std::size_t output = diagnostics.find("Output #0");
  if (output == std::string::npos) return std::nullopt;
  const std::size_t video = diagnostics.find("Video: rawvideo", output);
  if (video == std::string::npos) return std::nullopt;
  const std::size_t line_end = diagnostics.find('\n', video);
  const std::string line = diagnostics.substr(video, line_end == std::string::npos ? std::string::npos : line_end - video);
  static const std::regex size(R"([ ,](\d{1,5})x(\d{1,5})[ ,\[])");
  std::smatch match;
  if (!std::regex_search(line, match, size)) return std::nullopt;
  const auto width = static_cast<std::uint32_t>(std::stoul(match[1]));
  const auto height = static_cast<std::uint32_t>(std::stoul(match[2]));
  if (width == 0 || height == 0) return std::nullopt;
  return std::pair{width, height};
}

std::optional<std::pair<std::uint32_t, std::uint32_t>> image_header_size(const MediaPieces& pieces) {
  // The header is read by the hardened readers from the file's first bytes: far more than any header
  // needs (a JPEG's size may follow its metadata segments), and nothing the file claims sizes this copy.
  constexpr std::size_t header_room = std::size_t{4} << 20;
  PieceCursor cursor(pieces);
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(cursor.total(), header_room)));
  head.resize(cursor.read(head.data(), head.size()));
  auto size = quillmere::utils::read_image_size(head);
  if (!size) return std::nullopt;
  return std::pair{size->width, size->height};
}

std::optional<float> audio_duration_secs(const MediaPieces& pieces) {
  const auto& loaded = libav();
  if (!loaded) return std::nullopt;
  const Libav& av = *loaded;
  PieceCursor cursor(pieces);
  constexpr int buffer_size = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av.av_malloc(buffer_size));
  if (buffer == nullptr) return std::nullopt;
  std::unique_ptr<AVIOContext, AvioDeleter> io(
      av.avio_alloc_context(buffer, buffer_size, 0, &cursor, &read_packet, nullptr, &seek_packet));
  if (!io) {
    av.av_free(buffer);
    return std::nullopt;
  }
  AVFormatContext* opened = av.avformat_alloc_context();
  if (opened == nullptr) return std::nullopt;
  opened->pb = io.get();
  opened->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the library frees the context itself.
  if (av.avformat_open_input(&opened, nullptr, nullptr, nullptr) < 0) return std::nullopt;
  std::unique_ptr<AVFormatContext, FormatCloser> format(opened);
  if (av.avformat_find_stream_info(format.get(), nullptr) < 0) return std::nullopt;
  double seconds = 0.0;
  if (format->duration != AV_NOPTS_VALUE && format->duration > 0) {
    seconds = static_cast<double>(format->duration) / AV_TIME_BASE;
    // An MP3's declared length counts the encoder's priming samples, which its stream starts after and the
    // decoder drops: some 26 ms, more than 1 % of a short sound.
    if (std::string_view(format->iformat->name) == "mp3" && format->start_time != AV_NOPTS_VALUE && format->start_time > 0) {
      seconds -= std::min(static_cast<double>(format->start_time) / AV_TIME_BASE, seconds / 2.0);
    }
  } else if (auto decoded = decoded_seconds(av, *format)) {
    seconds = *decoded;
  }
  const auto duration = static_cast<float>(seconds);
  if (!(duration > 0.0f)) return std::nullopt;
  return duration;
}

std::optional<std::filesystem::path> find_ffmpeg() {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest(path);
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    // An empty entry would mean the working folder: never looked at.
    if (!folder.empty() && folder.front() == '/') {
      std::filesystem::path candidate = std::filesystem::path(folder) / "ffmpeg";
      std::error_code error;
      if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<VideoPoster> extract_video_poster(const std::filesystem::path& video,
                                                const std::optional<std::filesystem::path>& ffmpeg,
                                                std::stop_token stop) {
  if (!ffmpeg) return std::nullopt;
  std::error_code error;
  const std::string path = std::filesystem::absolute(video, error).string();
  if (error || video.empty() || !quillmere::utils::is_valid_utf8(path)) return std::nullopt;
  // "file:" keeps a name with a colon from naming a protocol, and only local files may be opened, so a
  // crafted playlist cannot make the program fetch anything.
  const std::vector<std::string> arguments{ffmpeg->string(), "-loglevel", "level+info", "-nostdin",
                                           "-protocol_whitelist", "file", "-i", "file:" + path, "-frames:v", "1",
                                           "-f", "rawvideo", "-pix_fmt", "rgb24", "pipe:1"};
  auto child = FfmpegProcess::spawn(arguments);
  if (!child) return std::nullopt;
  const auto deadline = std::chrono::steady_clock::now() + poster_time_limit;
  FfmpegEvents events(child->stdout_fd(), child->stderr_fd(),
                      [&] { return stop.stop_requested() || std::chrono::steady_clock::now() > deadline; });
  float duration = 0.0f;
  std::optional<FfmpegFrameEvent> first;
  while (!first) {
    auto next = events.next();
    if (!next || std::holds_alternative<FfmpegEvents::End>(*next)) break;
    FfmpegEvent& event = std::get<FfmpegEvent>(*next);
    if (const auto* seconds = std::get_if<FfmpegDurationEvent>(&event)) duration = static_cast<float>(seconds->seconds);
    if (auto* frame = std::get_if<FfmpegFrameEvent>(&event)) first = std::move(*frame);
  }
  child->kill_and_reap();
  if (!first) return std::nullopt;
  const std::vector<std::uint8_t> rgba = rgb24_to_rgba(first->rgb);
  first->rgb = {};
  VideoPoster poster;
  const int written = stbi_write_png_to_func(&append_png, &poster.png, static_cast<int>(first->width),
                                             static_cast<int>(first->height), 4, rgba.data(),
                                             static_cast<int>(first->width * 4));
  if (written == 0 || poster.png.empty()) return std::nullopt;
  poster.width = first->width;
  poster.height = first->height;
  poster.duration_secs = duration;
  return poster;
}

}  // namespace kavelo::app
