#include "quillmere/utils/image_decode.hpp"

#include <algorithm>
#include <string_view>

#include "quillmere/utils/gif_image.hpp"

namespace quillmere::utils {
namespace {

bool begins_with_magic(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  if (bytes.size() < at + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

std::expected<RgbaImage, std::string> decode_first_gif_frame(std::span<const std::uint8_t> bytes,
                                                             const PngLimits& limits) {
  auto gif = decode_gif_frames(bytes, GifDecodeOptions{.limits = limits, .max_frames = 1});
  if (!gif) return std::unexpected(std::move(gif.error().message));
  if (gif->frames.empty()) return std::unexpected(std::string("no frames"));
  return std::move(gif->frames.front().image);
}

}  // namespace

ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes) {
  if (begins_with_magic(bytes, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (begins_with_magic(bytes, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (begins_with_magic(bytes, "GIF87a") || begins_with_magic(bytes, "GIF89a")) return ImageFormat::Gif;
  if (begins_with_magic(bytes, "RIFF") && begins_with_magic(bytes, "WEBP", 8)) return ImageFormat::Webp;
  if (begins_with_magic(bytes, "BM")) return ImageFormat::Bmp;
  if (begins_with_magic(bytes, std::string_view("II*\0", 4)) || begins_with_magic(bytes, std::string_view("MM\0*", 4))) {
    return ImageFormat::Tiff;
  }
  return ImageFormat::Unknown;
}

std::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes,
                                                        const PngLimits& limits) {
  switch (sniff_image_format(bytes)) {
    case ImageFormat::Png: return decode_png_rgba(bytes, limits);
    case ImageFormat::Jpeg: return decode_jpeg_rgba(bytes, limits);
    case ImageFormat::Gif: return decode_first_gif_frame(bytes, limits);
    case ImageFormat::Webp: return decode_webp_rgba(bytes, limits);
    case ImageFormat::Tiff: return decode_tiff_rgba(bytes, limits);
    case ImageFormat::Bmp:
    case ImageFormat::Unknown: break;
  }
  return std::unexpected(std::string("unsupported image format"));
}

}  // namespace quillmere::utils
