/*
 * Reads TIFF images held in memory through libtiff, giving either their size or their pixels as
 * RGBA with straight alpha. Both entry points wrap the bytes in a TiffMemorySource and pass it to
 * open_tiff, which registers the callbacks that let libtiff read and seek in it like a file.
 * libtiff keeps a pointer to that source, so it must stay in place until the opened handle is
 * closed. Failures come back as the first error libtiff reported, or a fixed text when it reported
 * none.
 */
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "image_libraries.hpp"
#include "image_limits.hpp"
#include "quillmere/utils/image_decode.hpp"

namespace quillmere::utils {
namespace {

// The file in memory and the first error libtiff reports on it.
struct TiffMemorySource {
  // A view of the caller's bytes, which must stay alive while the image is open.
  std::span<const std::uint8_t> bytes;
  toff_t at = 0;
  std::string error;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t count) {
  auto* source = static_cast<TiffMemorySource*>(handle);
  // A seek may leave the position past the end, and this test keeps the subtraction below from
  // wrapping. With 10 bytes, position 8 and a count of 4, two bytes are copied.
  if (count <= 0 || source->at >= source->bytes.size()) return 0;
  const std::size_t given = std::min<std::size_t>(static_cast<std::size_t>(count), source->bytes.size() - source->at);
  std::memcpy(out, source->bytes.data() + source->at, given);
  source->at += given;
  return static_cast<tmsize_t>(given);
}

// Zero bytes written: the source is read-only.
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
  auto* source = static_cast<TiffMemorySource*>(handle);
  toff_t base = 0;
  if (whence == SEEK_CUR) base = source->at;
  if (whence == SEEK_END) base = source->bytes.size();
  // toff_t is unsigned, so a negative offset arrives wrapped and the addition wraps it back to the
  // intended position. SEEK_SET leaves the base at zero.
  source->at = base + offset;
  return source->at;
}

// There is nothing to release, as the bytes belong to the caller.
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t handle) { return static_cast<TiffMemorySource*>(handle)->bytes.size(); }
// Zero tells libtiff that no mapping is available, so it fetches data through tiff_read.
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_on_error(TIFF*, void* user_data, const char*, const char* format, va_list arguments) {
  auto* source = static_cast<TiffMemorySource*>(user_data);
  // Later errors are often consequences of the first, so they do not replace it. The message is
  // cut to 255 characters.
  if (source->error.empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    source->error = text;
  }
  // A nonzero result keeps libtiff from also calling its global error handler.
  return 1;
}

int tiff_on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
  void operator()(TIFF* tiff) const { loaded_libtiff().TIFFClose(tiff); }
};
struct TiffOptionsFree {
  void operator()(TIFFOpenOptions* options) const { loaded_libtiff().TIFFOpenOptionsFree(options); }
};

std::string tiff_failure_text(const TiffMemorySource& source, const char* fallback) {
  return source.error.empty() ? std::string(fallback) : source.error;
}

// libtiff's RGBA raster comes with its alpha premultiplied; the result keeps alpha straight.
void unpremultiply(std::vector<std::uint8_t>& pixels) {
  for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
    const unsigned alpha = pixels[at + 3];
    // Zero alpha would divide by zero, and at 255 the colours are the same in both forms.
    if (alpha == 0 || alpha == 255) continue;
    for (std::size_t channel = 0; channel < 3; ++channel) {
      // Half of alpha is added to round to the nearest value: channel 64 at alpha 128 gives (64 *
      // 255 + 64) / 128 = 128. The cap covers a channel larger than its alpha.
      pixels[at + channel] = static_cast<std::uint8_t>(std::min(255u, (pixels[at + channel] * 255u + alpha / 2) / alpha));
    }
  }
}

// The file opened for reading, its errors collected into `source`; the handle is closed before the options
// it was opened with are freed.
struct OpenedTiff {
  // Members are destroyed in reverse order of declaration, so this one must stay ahead of the
  // handle.
  std::unique_ptr<TIFFOpenOptions, TiffOptionsFree> options;
  std::unique_ptr<TIFF, TiffCloser> tiff;
};

std::expected<OpenedTiff, std::string> open_tiff(TiffMemorySource& source, std::size_t max_single_allocation) {
  const auto& loaded = libtiff();
  if (!loaded) return std::unexpected(loaded.error());
  const Libtiff& tiff = *loaded;
  OpenedTiff opened;
  opened.options.reset(tiff.TIFFOpenOptionsAlloc());
  if (!opened.options) return std::unexpected(std::string("out of memory"));
  tiff.TIFFOpenOptionsSetErrorHandlerExtR(opened.options.get(), tiff_on_error, &source);
  tiff.TIFFOpenOptionsSetWarningHandlerExtR(opened.options.get(), tiff_on_warning, &source);
  tiff.TIFFOpenOptionsSetMaxSingleMemAlloc(opened.options.get(), static_cast<tmsize_t>(max_single_allocation));
  // In the mode, "r" opens for reading and "m" turns memory mapping off.
  opened.tiff.reset(tiff.TIFFClientOpenExt("memory", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close,
                                           tiff_size, tiff_map, tiff_unmap, opened.options.get()));
  if (!opened.tiff) return std::unexpected(tiff_failure_text(source, "not a readable TIFF image"));
  return opened;
}

}  // namespace

std::expected<ImageSize, std::string> tiff_image_size(std::span<const std::uint8_t> bytes) {
  TiffMemorySource source{bytes, 0, {}};
  // The caller passes no limits for a size query, so the default pixel budget bounds libtiff's
  // allocations.
  auto opened = open_tiff(source, PngLimits{}.max_pixel_bytes);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const Libtiff& tiff = loaded_libtiff();
  ImageSize size;
  if (tiff.TIFFGetField(opened->tiff.get(), TIFFTAG_IMAGEWIDTH, &size.width) != 1 ||
      tiff.TIFFGetField(opened->tiff.get(), TIFFTAG_IMAGELENGTH, &size.height) != 1) {
    return std::unexpected(tiff_failure_text(source, "TIFF image without a size"));
  }
  return size;
}

std::expected<RgbaImage, std::string> decode_tiff_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits) {
  TiffMemorySource source{bytes, 0, {}};
  // Strips, tiles and tables beyond the picture's own size are refused by libtiff itself.
  auto opened = open_tiff(source, limits.max_pixel_bytes);
  if (!opened) return std::unexpected(std::move(opened.error()));
  const Libtiff& tiff = loaded_libtiff();
  TIFF* file = opened->tiff.get();
  // TIFFGetField is variadic and writes 32 bits through these pointers, so the compiler would not
  // catch a wrong type here.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  if (tiff.TIFFGetField(file, TIFFTAG_IMAGEWIDTH, &width) != 1 ||
      tiff.TIFFGetField(file, TIFFTAG_IMAGELENGTH, &height) != 1 || width == 0 || height == 0) {
    return std::unexpected(tiff_failure_text(source, "TIFF image without a size"));
  }
  // Checked before the pixel buffer exists, so a header that claims a huge picture costs no memory
  // for it.
  if (exceeds_image_limits(width, height, limits)) return std::unexpected(std::string("image too large"));
  char reason[1024] = {};
  if (tiff.TIFFRGBAImageOK(file, reason) != 1) return std::unexpected(std::string(reason));
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // The raster is one 32-bit word per pixel, red in the low byte: on a little-endian machine its bytes
  // are already red, green, blue, alpha.
  static_assert(std::endian::native == std::endian::little);
  auto* raster = reinterpret_cast<std::uint32_t*>(image.pixels.data());
  // Asks for the top row first, where libtiff's plain call starts at the bottom. The final 1 stops
  // at the first decoding error instead of going on with a partial picture.
  if (tiff.TIFFReadRGBAImageOriented(file, width, height, raster, ORIENTATION_TOPLEFT, 1) != 1) {
    return std::unexpected(tiff_failure_text(source, "TIFF data is damaged or truncated"));
  }
  unpremultiply(image.pixels);
  return image;
}

}  // namespace quillmere::utils
