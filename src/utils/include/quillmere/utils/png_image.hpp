#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace quillmere::utils {

// What a PNG from outside may claim before any of its pixels are decoded.
struct PngLimits {
  std::uint32_t max_width = 8192;
  std::uint32_t max_height = 8192;
  std::size_t max_pixel_bytes = std::size_t{256} << 20;  // of the decoded RGBA pixels
  std::size_t max_chunk_bytes = std::size_t{8} << 20;    // of one ancillary chunk (text, profiles)
};

// Decoded pixels, four bytes (red, green, blue, alpha) per pixel, rows top to bottom.
struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;
};

// A PNG read from outside, converted to 8-bit RGBA without any colour or gamma correction: grey is spread
// over red, green and blue, a palette expanded, transparency chunks become alpha, 16-bit samples keep their
// high byte, and an image without alpha is opaque. The limits are set before decoding begins; a damaged,
// truncated or oversized file gives the decoder's reason, never undefined behaviour.
std::expected<RgbaImage, std::string> decode_png_rgba(std::span<const std::uint8_t> bytes,
                                                      const PngLimits& limits = {});

}  // namespace quillmere::utils
