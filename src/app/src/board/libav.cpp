/*
 * Opens four FFmpeg libraries at run time and fills a table with their functions, so a machine
 * without them gets an error text instead of a program that fails to start. The work happens on
 * the first call to libav(), and later calls share its result.
 */
#include "kavelo/app/board/libav.hpp"

#include <fmt/format.h>

#include "quillmere/utils/shared_library.hpp"

namespace kavelo::app {

namespace {

using quillmere::utils::SharedLibrary;

std::expected<Libav, std::string> load() {
  Libav av;
  // Each library is opened after those it needs, so that the loader finds them already in the process.
  const auto open = [](std::string_view name, int major) {
    // The major version comes from the headers compiled against, because struct layouts may change
    // between majors.
    return SharedLibrary::open(fmt::format("lib{}.so.{}", name, major));
  };
  auto util = open("avutil", LIBAVUTIL_VERSION_MAJOR);
  if (!util) return std::unexpected(std::move(util.error()));
  auto resample = open("swresample", LIBSWRESAMPLE_VERSION_MAJOR);
  if (!resample) return std::unexpected(std::move(resample.error()));
  auto codec = open("avcodec", LIBAVCODEC_VERSION_MAJOR);
  if (!codec) return std::unexpected(std::move(codec.error()));
  auto format = open("avformat", LIBAVFORMAT_VERSION_MAJOR);
  if (!format) return std::unexpected(std::move(format.error()));

  // Starts out as success. After the first failed bind the remaining ones are skipped, so the
  // error returned names the first failure.
  std::expected<void, std::string> bound;
#define KAVELO_LIBAV_BIND(library, name) \
  if (bound) bound = library->bind(#name, av.name);
#define KAVELO_LIBAV_BIND_UTIL(name) KAVELO_LIBAV_BIND(util, name)
#define KAVELO_LIBAV_BIND_CODEC(name) KAVELO_LIBAV_BIND(codec, name)
#define KAVELO_LIBAV_BIND_FORMAT(name) KAVELO_LIBAV_BIND(format, name)
#define KAVELO_LIBAV_BIND_RESAMPLE(name) KAVELO_LIBAV_BIND(resample, name)
  KAVELO_LIBAVUTIL_FUNCTIONS(KAVELO_LIBAV_BIND_UTIL)
  KAVELO_LIBAVCODEC_FUNCTIONS(KAVELO_LIBAV_BIND_CODEC)
  KAVELO_LIBAVFORMAT_FUNCTIONS(KAVELO_LIBAV_BIND_FORMAT)
  KAVELO_LIBSWRESAMPLE_FUNCTIONS(KAVELO_LIBAV_BIND_RESAMPLE)
#undef KAVELO_LIBAV_BIND_RESAMPLE
#undef KAVELO_LIBAV_BIND_FORMAT
#undef KAVELO_LIBAV_BIND_CODEC
#undef KAVELO_LIBAV_BIND_UTIL
#undef KAVELO_LIBAV_BIND
  if (!bound) return std::unexpected(std::move(bound.error()));
  // The library writes its complaints about damaged files to standard error; they are the program's to report.
  av.av_log_set_level(AV_LOG_QUIET);
  return av;
}

}  // namespace

const std::expected<Libav, std::string>& libav() {
  // Initialised once, even with several threads calling. A failure is kept too, so libraries
  // installed later are not noticed until a restart.
  static const std::expected<Libav, std::string> loaded = load();
  return loaded;
}

}  // namespace kavelo::app
