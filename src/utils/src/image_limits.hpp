#pragma once

#include <cstdint>

#include <expected>
#include <span>
#include <string>

#include "quillmere/utils/image_decode.hpp"
#include "quillmere/utils/png_image.hpp"

namespace quillmere::utils {

// Whether a picture of the size a header claims may be decoded: each side within its limit and its RGBA
// pixels within the byte limit, computed without overflow.
inline bool exceeds_image_limits(std::uint64_t width, std::uint64_t height, const PngLimits& limits) {
  return width > limits.max_width || height > limits.max_height || width * height * 4 > limits.max_pixel_bytes;
}

// Each format's header reader, behind `read_image_size`.
std::expected<ImageSize, std::string> png_image_size(std::span<const std::uint8_t> bytes);
std::expected<ImageSize, std::string> jpeg_image_size(std::span<const std::uint8_t> bytes);
std::expected<ImageSize, std::string> tiff_image_size(std::span<const std::uint8_t> bytes);

}  // namespace quillmere::utils
