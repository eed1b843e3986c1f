#pragma once

// Raster images from outside whose format is known only from their bytes (data-URI images of page
// documents): PNG through libpng, JPEG through libjpeg-turbo, both to 8-bit RGBA with straight alpha.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "quillmere/utils/png_image.hpp"

namespace quillmere::utils {

// The size limits are checked against the header before any pixel memory is allocated.
struct RasterLimits {
  std::uint32_t max_width = 8192;
  std::uint32_t max_height = 8192;
  std::size_t max_pixel_bytes = std::size_t{256} << 20;  // of the decoded RGBA pixels
};

// The format is told by the leading signature bytes; anything that is neither PNG nor JPEG, and any damaged,
// truncated or oversized image, gives the reason as an error.
std::expected<RgbaImage, std::string> decode_raster_rgba(std::span<const std::uint8_t> bytes,
                                                         const RasterLimits& limits = {});

// A JPEG alone, converted to RGBA (grey spread over the three colours, CMYK as Adobe writes it), opaque.
std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes,
                                                       const RasterLimits& limits = {});

}  // namespace quillmere::utils
