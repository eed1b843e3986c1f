/*
 * Chooses a decoder by the leading bytes of the data and passes on its image or error; data that
 * matches neither signature yields an error.
 */
#include "quillmere/utils/raster_image.hpp"

#include <array>
#include <algorithm>

namespace quillmere::utils {

std::expected<RgbaImage, std::string> decode_raster_rgba(std::span<const std::uint8_t> bytes,
                                                         const RasterLimits& limits) {
  static constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  static constexpr std::array<std::uint8_t, 3> jpeg_signature{0xFF, 0xD8, 0xFF};
  // The size test must come first, since std::equal reads as many bytes as the signature holds.
  if (bytes.size() >= png_signature.size() && std::equal(png_signature.begin(), png_signature.end(), bytes.begin())) {
    // Only the three shared limits are carried over; max_chunk_bytes keeps its PngLimits default.
    PngLimits png_limits;
    png_limits.max_width = limits.max_width;
    png_limits.max_height = limits.max_height;
    png_limits.max_pixel_bytes = limits.max_pixel_bytes;
    return decode_png_rgba(bytes, png_limits);
  }
  if (bytes.size() >= jpeg_signature.size() &&
      std::equal(jpeg_signature.begin(), jpeg_signature.end(), bytes.begin())) {
    return decode_jpeg_rgba(bytes, limits);
  }
  return std::unexpected(std::string("unknown image format"));
}

}  // namespace quillmere::utils
