#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "quillmere/utils/png_image.hpp"

namespace quillmere::utils {

enum class ImageFormat { Png, Jpeg, Gif, Webp, Bmp, Tiff, Unknown };

// The format that the first bytes announce: "\x89PNG\r\n\x1a\n", "\xFF\xD8\xFF", "GIF87a" or "GIF89a",
// "RIFF" with "WEBP" at 8, "BM", "II*\0" or "MM\0*".
ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes);

// A raster image read from outside (posters, pictures), its format told by its first bytes rather than by
// a name or a content type, which a server may get wrong. PNG, JPEG (turned upright by its EXIF
// orientation), WebP, TIFF and the first frame of a GIF are read; anything else (BMP included) is
// "unsupported image format". The result is 8-bit RGBA with straight alpha, opaque where the format has
// no alpha. The limits are checked against the header's claimed size before any pixel memory is taken.
std::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes,
                                                        const PngLimits& limits = {});

// A JPEG (baseline or progressive; grey, YCbCr, RGB, CMYK or YCCK) as opaque RGBA, turned as its EXIF
// orientation (1 to 8) says. Damaged or truncated data gives the decoder's reason.
std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits = {});

// A still WebP, lossy or lossless, with its alpha. Animated WebPs are refused.
std::expected<RgbaImage, std::string> decode_webp_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits = {});

// The first page of a TIFF, read from memory, upright whatever its stored orientation.
std::expected<RgbaImage, std::string> decode_tiff_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits = {});

// The width and height an image's header claims, read by the format's own reader without decoding any
// pixel (and so without taking pixel memory): PNG, JPEG, GIF, WebP, TIFF and BMP. A header that cannot
// be read, or claims a zero side, gives the reader's reason.
struct ImageSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::expected<ImageSize, std::string> read_image_size(std::span<const std::uint8_t> bytes);

}  // namespace quillmere::utils
