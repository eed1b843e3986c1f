/*
 * Decodes compressed sound held in memory into interleaved float samples, using FFmpeg. Opening
 * connects the bytes to the library through read and seek callbacks, picks an audio stream and
 * fixes the output rate and channel count. After that, next and skip both pull frames with
 * decode_frame and turn them into samples with convert_frame. When a skip ends inside a frame, the
 * rest of that frame waits in pending_, which next hands out before decoding more. The calls share
 * one codec and one frame without a lock, so they must not overlap.
 */
#include "kavelo/desktop/media/audio_decoder.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kavelo/app/board/libav.hpp"

namespace kavelo::desktop::media {

namespace {

using app::loaded_libav;

constexpr int input_buffer_size = 64 * 1024;

// Called once the library is loaded.
std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  loaded_libav().av_strerror(code, text, sizeof text);
  return text;
}

}  // namespace

// Not file-local: AudioDecoder::Av, which has linkage, holds one.
namespace detail {

struct AudioMemoryInput {
  SharedBytes bytes;
  std::size_t position = 0;
};

}  // namespace detail

namespace {

using MemoryInput = detail::AudioMemoryInput;

// The position never exceeds the size, because seeking checks it and reading advances by at most
// what is left; the subtraction cannot wrap. FFmpeg expects AVERROR_EOF at the end, not 0.
int read_memory(void* opaque, std::uint8_t* buffer, int size) {
  auto& input = *static_cast<MemoryInput*>(opaque);
  const std::size_t left = input.bytes->size() - input.position;
  const std::size_t taken = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
  if (taken == 0) return AVERROR_EOF;
  std::memcpy(buffer, input.bytes->data() + input.position, taken);
  input.position += taken;
  return static_cast<int>(taken);
}

std::int64_t seek_memory(void* opaque, std::int64_t offset, int whence) {
  auto& input = *static_cast<MemoryInput*>(opaque);
  const auto total = static_cast<std::int64_t>(input.bytes->size());
  // AVSEEK_FORCE is a flag that may be added to any origin, so it is removed before the
  // comparisons.
  const int origin = whence & ~AVSEEK_FORCE;
  // This request only asks for the length and must not move the position.
  if (origin == AVSEEK_SIZE) return total;
  std::int64_t target = offset;
  if (origin == SEEK_CUR) target += static_cast<std::int64_t>(input.position);
  if (origin == SEEK_END) target += total;
  // The end itself is a valid target, and the next read then reports the end. With 1000 bytes,
  // SEEK_END and -128 lead to 872.
  if (target < 0 || target > total) return AVERROR(EINVAL);
  input.position = static_cast<std::size_t>(target);
  return target;
}

}  // namespace

// Owns all FFmpeg objects of one decoder. The pointers start as null and the free functions accept
// null, so the destructor also cleans up after an open that stopped halfway.
struct AudioDecoder::Av {
  MemoryInput input;
  AVIOContext* io = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  SwrContext* resampler = nullptr;
  int stream = -1;
  bool flushed = false;  // the codec was told that no packets follow
  bool ended = false;
  // What the resampler was set up for.
  AVSampleFormat in_format = AV_SAMPLE_FMT_NONE;
  int in_rate = 0;
  AVChannelLayout in_layout{};
  AVChannelLayout out_layout{};
  std::vector<float> converted;

  // The format context reads through io and has to be closed first. Because its I/O is custom,
  // closing it leaves io alone. The buffer is freed through io->buffer since FFmpeg may have
  // replaced the one allocated in open.
  ~Av() {
    const app::Libav& lib = loaded_libav();
    lib.swr_free(&resampler);
    lib.av_frame_free(&frame);
    lib.av_packet_free(&packet);
    lib.avcodec_free_context(&codec);
    if (format != nullptr) lib.avformat_close_input(&format);
    if (io != nullptr) {
      lib.av_freep(&io->buffer);
      lib.avio_context_free(&io);
    }
    lib.av_channel_layout_uninit(&in_layout);
    lib.av_channel_layout_uninit(&out_layout);
  }
};

AudioDecoder::AudioDecoder(std::unique_ptr<Av> av) : av_(std::move(av)) {}
AudioDecoder::~AudioDecoder() = default;

// Each early return destroys av and with it everything made up to then, so the error paths need no
// cleanup of their own, except for the buffer before io owns it.
std::expected<std::unique_ptr<AudioDecoder>, std::string> AudioDecoder::open(SharedBytes bytes) {
  const auto& loaded = app::libav();
  if (!loaded) return std::unexpected("the sound decoder could not be loaded: " + loaded.error());
  const app::Libav& lib = *loaded;
  if (!bytes || bytes->empty()) return std::unexpected(av_error_text(AVERROR_INVALIDDATA));
  auto av = std::make_unique<Av>();
  av->input.bytes = std::move(bytes);
  auto* buffer = static_cast<unsigned char*>(lib.av_malloc(input_buffer_size));
  if (buffer == nullptr) return std::unexpected(av_error_text(AVERROR(ENOMEM)));
  // The callbacks receive the address of av->input. It stays valid because Av lives on the heap
  // and only the unique_ptr to it is moved later.
  av->io = lib.avio_alloc_context(buffer, input_buffer_size, 0, &av->input, &read_memory, nullptr, &seek_memory);
  if (av->io == nullptr) {
    lib.av_free(buffer);
    return std::unexpected(av_error_text(AVERROR(ENOMEM)));
  }
  av->format = lib.avformat_alloc_context();
  if (av->format == nullptr) return std::unexpected(av_error_text(AVERROR(ENOMEM)));
  // Must be set before avformat_open_input: no file name is passed, so this is the only source of
  // data.
  av->format->pb = av->io;
  av->format->flags |= AVFMT_FLAG_CUSTOM_IO;
  // On failure the library frees the format context itself.
  if (const int opened = lib.avformat_open_input(&av->format, nullptr, nullptr, nullptr); opened < 0) {
    av->format = nullptr;
    return std::unexpected(av_error_text(opened));
  }
  if (const int found = lib.avformat_find_stream_info(av->format, nullptr); found < 0) {
    return std::unexpected(av_error_text(found));
  }
  const AVCodec* codec = nullptr;
  av->stream = lib.av_find_best_stream(av->format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
  if (av->stream < 0 || codec == nullptr) return std::unexpected(av_error_text(av->stream < 0 ? av->stream : AVERROR_DECODER_NOT_FOUND));
  av->codec = lib.avcodec_alloc_context3(codec);
  if (av->codec == nullptr) return std::unexpected(av_error_text(AVERROR(ENOMEM)));
  if (const int copied = lib.avcodec_parameters_to_context(av->codec, av->format->streams[av->stream]->codecpar); copied < 0) {
    return std::unexpected(av_error_text(copied));
  }
  if (const int opened = lib.avcodec_open2(av->codec, codec, nullptr); opened < 0) return std::unexpected(av_error_text(opened));
  // Both values are used later as the output format, and skip divides by the channel count.
  if (av->codec->sample_rate <= 0 || av->codec->ch_layout.nb_channels <= 0) {
    return std::unexpected(av_error_text(AVERROR_INVALIDDATA));
  }
  av->packet = lib.av_packet_alloc();
  av->frame = lib.av_frame_alloc();
  if (av->packet == nullptr || av->frame == nullptr) return std::unexpected(av_error_text(AVERROR(ENOMEM)));

  std::unique_ptr<AudioDecoder> decoder(new AudioDecoder(std::move(av)));
  decoder->sample_rate_ = decoder->av_->codec->sample_rate;
  // Mono stays mono and anything wider becomes stereo: six channels give min(6, 2) = 2, and the
  // resampler mixes them down.
  decoder->channels_ = std::min(decoder->av_->codec->ch_layout.nb_channels, 2);
  lib.av_channel_layout_default(&decoder->av_->out_layout, decoder->channels_);
  const AVFormatContext& format = *decoder->av_->format;
  if (format.duration != AV_NOPTS_VALUE && format.duration > 0) {
    // The length is counted in units of AV_TIME_BASE, a million per second: 2500000 becomes 2.5
    // seconds.
    decoder->duration_ = static_cast<double>(format.duration) / AV_TIME_BASE;
  }
  return decoder;
}

// True means that av.frame holds a new frame, which the caller has to convert or drop and then
// unreference. False means the end, and it stays false on later calls.
std::expected<bool, std::string> AudioDecoder::decode_frame() {
  const app::Libav& lib = loaded_libav();
  Av& av = *av_;
  if (av.ended) return false;
  while (true) {
    // Frames are asked for before packets are sent, because one packet can yield several. Only
    // when the codec answers EAGAIN does the loop read on.
    const int received = lib.avcodec_receive_frame(av.codec, av.frame);
    if (received == 0) return true;
    if (received == AVERROR_EOF) {
      av.ended = true;
      return false;
    }
    if (received != AVERROR(EAGAIN)) return std::unexpected(av_error_text(received));
    if (av.flushed) {
      av.ended = true;
      return false;
    }
    const int read = lib.av_read_frame(av.format, av.packet);
    if (read < 0) {
      // The end of the bytes, or a file cut short: what was decoded is the sound.
      lib.avcodec_send_packet(av.codec, nullptr);
      // The null packet makes the codec give out the frames it still holds back. The flag stops
      // the loop from reading again once these are through.
      av.flushed = true;
      continue;
    }
    if (av.packet->stream_index == av.stream) {
      // A packet the codec refuses is a damaged stretch: it is passed over.
      (void)lib.avcodec_send_packet(av.codec, av.packet);
    }
    // Also releases packets of other streams, such as a cover picture; without it each read would
    // leak the packet's data.
    lib.av_packet_unref(av.packet);
  }
}

// Appends the current frame to out, leaving out the first from_sample samples. Samples are counted
// per channel here, so stereo has two floats for each.
std::expected<void, std::string> AudioDecoder::convert_frame(std::vector<float>& out, std::size_t from_sample) {
  const app::Libav& lib = loaded_libav();
  Av& av = *av_;
  AVFrame& frame = *av.frame;
  AVChannelLayout layout{};
  if (frame.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC && lib.av_channel_layout_check(&frame.ch_layout) != 0) {
    lib.av_channel_layout_copy(&layout, &frame.ch_layout);
  } else {
    // A frame without a usable layout gets the default one for its channel count, taken as at
    // least one channel.
    lib.av_channel_layout_default(&layout, std::max(frame.ch_layout.nb_channels, 1));
  }
  const auto format = static_cast<AVSampleFormat>(frame.format);
  // The stream may change its format midway. The resampler is then made anew for the new input,
  // while rate and channels of the output stay as they were.
  if (av.resampler == nullptr || format != av.in_format || frame.sample_rate != av.in_rate ||
      lib.av_channel_layout_compare(&layout, &av.in_layout) != 0) {
    lib.swr_free(&av.resampler);
    const int made = lib.swr_alloc_set_opts2(&av.resampler, &av.out_layout, AV_SAMPLE_FMT_FLT, sample_rate_, &layout, format,
                                         frame.sample_rate, 0, nullptr);
    if (made < 0 || av.resampler == nullptr) {
      lib.av_channel_layout_uninit(&layout);
      return std::unexpected(av_error_text(made < 0 ? made : AVERROR(ENOMEM)));
    }
    if (const int started = lib.swr_init(av.resampler); started < 0) {
      lib.av_channel_layout_uninit(&layout);
      return std::unexpected(av_error_text(started));
    }
    av.in_format = format;
    av.in_rate = frame.sample_rate;
    lib.av_channel_layout_uninit(&av.in_layout);
    lib.av_channel_layout_copy(&av.in_layout, &layout);
  }
  lib.av_channel_layout_uninit(&layout);
  // An upper bound that includes samples still waiting in the resampler. The true number is known
  // only after the conversion.
  const int room = lib.swr_get_out_samples(av.resampler, frame.nb_samples);
  if (room <= 0) return {};
  av.converted.resize(static_cast<std::size_t>(room) * channels_);
  // The output format is packed, with all channels interleaved in one plane, so a single pointer
  // is enough.
  auto* target = reinterpret_cast<std::uint8_t*>(av.converted.data());
  const int got = lib.swr_convert(av.resampler, &target, room, const_cast<const std::uint8_t**>(frame.extended_data),
                              frame.nb_samples);
  if (got < 0) return std::unexpected(av_error_text(got));
  // With 1024 stereo samples converted and 1000 to leave out, copying starts at float 2000 and
  // adds 48. The minimum keeps the start from passing the end.
  const std::size_t first = std::min(from_sample, static_cast<std::size_t>(got)) * channels_;
  out.insert(out.end(), av.converted.begin() + static_cast<std::ptrdiff_t>(first),
             av.converted.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(got) * channels_));
  return {};
}

// True means there may be more, even if this frame added no samples; false means the sound has
// ended.
std::expected<bool, std::string> AudioDecoder::next(std::vector<float>& out) {
  // These samples were left over by skip and come before anything the codec has yet to give, so
  // they go out first.
  if (!pending_.empty()) {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return true;
  }
  auto decoded = decode_frame();
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  if (!*decoded) return false;
  auto converted = convert_frame(out, 0);
  // Released before the result is checked, so that the frame is freed on failure too.
  loaded_libav().av_frame_unref(av_->frame);
  if (!converted) return std::unexpected(std::move(converted.error()));
  return true;
}

std::expected<void, std::string> AudioDecoder::skip(double seconds, std::stop_token stop) {
  if (!(seconds > 0.0)) return {};
  // Counted per channel: 1.5 seconds at 48000 make 72000 samples, whatever the number of channels.
  auto left = static_cast<std::size_t>(std::llround(seconds * sample_rate_));
  if (!pending_.empty()) {
    const std::size_t pending_samples = pending_.size() / channels_;
    const std::size_t dropped = std::min(left, pending_samples);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(dropped * channels_));
    left -= dropped;
  }
  // If samples are still to be skipped here, pending_ has been emptied above, so a tail added
  // below keeps its order. A stop request ends the skip early and without an error.
  while (left > 0 && !stop.stop_requested()) {
    auto decoded = decode_frame();
    if (!decoded) return std::unexpected(std::move(decoded.error()));
    if (!*decoded) return {};
    const auto samples = static_cast<std::size_t>(std::max(av_->frame->nb_samples, 0));
    // A frame wholly inside the skipped stretch is dropped unconverted; the one the boundary cuts keeps
    // its tail. (A frame at another rate than the first is counted at the first rate.)
    if (samples <= left && av_->frame->sample_rate == sample_rate_) {
      left -= samples;
      loaded_libav().av_frame_unref(av_->frame);
      continue;
    }
    // With 500 samples left and a frame of 1024 at the output rate, about the last 524 go to
    // pending_ for the next call.
    auto converted = convert_frame(pending_, std::min(left, samples));
    loaded_libav().av_frame_unref(av_->frame);
    if (!converted) return std::unexpected(std::move(converted.error()));
    left = 0;
  }
  return {};
}

}  // namespace kavelo::desktop::media
