#pragma once

// FFmpeg's decoding libraries, opened at their first use rather than at the program's start: with the codec
// libraries they pull in they are over a hundred shared objects, whose loading held back every start's
// window by some 60 ms, for sounds that most sessions never decode. Only the few files that decode include
// this header.

#include <expected>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/mem.h>
#include <libswresample/swresample.h>
}

// The functions the program calls, by the library that has them.
#define KAVELO_LIBAVUTIL_FUNCTIONS(X)                                                                            \
  X(av_log_set_level) X(av_malloc) X(av_free) X(av_freep) X(av_strerror) X(av_frame_alloc) X(av_frame_free)     \
  X(av_frame_unref) X(av_channel_layout_default) X(av_channel_layout_copy) X(av_channel_layout_uninit)          \
  X(av_channel_layout_check) X(av_channel_layout_compare)
#define KAVELO_LIBAVCODEC_FUNCTIONS(X)                                                                           \
  X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_parameters_to_context) X(avcodec_open2)           \
  X(avcodec_send_packet) X(avcodec_receive_frame) X(av_packet_alloc) X(av_packet_free) X(av_packet_unref)
#define KAVELO_LIBAVFORMAT_FUNCTIONS(X)                                                                          \
  X(avformat_alloc_context) X(avformat_open_input) X(avformat_find_stream_info) X(avformat_close_input)         \
  X(av_find_best_stream) X(av_read_frame) X(avio_alloc_context) X(avio_context_free)
#define KAVELO_LIBSWRESAMPLE_FUNCTIONS(X) \
  X(swr_alloc_set_opts2) X(swr_init) X(swr_free) X(swr_get_out_samples) X(swr_convert)

namespace kavelo::app {

// The libraries' functions under their own names, typed as the headers declare them.
struct Libav {
#define KAVELO_LIBAV_POINTER(name) decltype(&::name) name = nullptr;
  KAVELO_LIBAVUTIL_FUNCTIONS(KAVELO_LIBAV_POINTER)
  KAVELO_LIBAVCODEC_FUNCTIONS(KAVELO_LIBAV_POINTER)
  KAVELO_LIBAVFORMAT_FUNCTIONS(KAVELO_LIBAV_POINTER)
  KAVELO_LIBSWRESAMPLE_FUNCTIONS(KAVELO_LIBAV_POINTER)
#undef KAVELO_LIBAV_POINTER
};

// The libraries of the major versions the program was built against, loaded by the first call from any
// thread; every later call gives the same answer. The error names the library or function that was missing.
const std::expected<Libav, std::string>& libav();

// The functions for code that only runs once libav() has loaded them (a decoder's clean-up).
inline const Libav& loaded_libav() { return *libav(); }

}  // namespace kavelo::app
