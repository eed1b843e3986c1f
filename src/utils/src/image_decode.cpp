#include "quillmere/utils/image_decode.hpp"

#include <algorithm>
#include <array>
#include <string_view>

namespace quillmere::utils {
namespace {

enum class SniffedFormat { Png, Jpeg, Gif, Webp, Bmp, Tiff, Unknown };

bool begins_with_magic(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  if (bytes.size() < at + magic.size()) return false;
  return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

SniffedFormat sniff_format(std::span<const std::uint8_t> bytes) {
  if (begins_with_magic(bytes, "\x89PNG\r\n\x1a\n")) return SniffedFormat::Png;
  if (begins_with_magic(bytes, "\xFF\xD8\xFF")) return SniffedFormat::Jpeg;
  if (begins_with_magic(bytes, "GIF87a") || begins_with_magic(bytes, "GIF89a")) return SniffedFormat::Gif;
  if (begins_with_magic(bytes, "RIFF") && begins_with_magic(bytes, "WEBP", 8)) return SniffedFormat::Webp;
  if (begins_with_magic(bytes, "BM")) return SniffedFormat::Bmp;
  if (begins_with_magic(bytes, std::string_view("II*\0", 4)) || begins_with_magic(bytes, std::string_view("MM\0*", 4))) {
    return SniffedFormat::Tiff;
  }
  return SniffedFormat::Unknown;
}

std::unexpected<std::string> unsupported(std::string_view format) {
  return std::unexpected("unsupported image format: " + std::string(format));
}

}  // namespace

std::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes,
                                                        const PngLimits& limits) {
  switch (sniff_format(bytes)) {
    case SniffedFormat::Png: return decode_png_rgba(bytes, limits);
    case SniffedFormat::Jpeg: return decode_jpeg_rgba(bytes, limits);
    case SniffedFormat::Gif: return unsupported("GIF");
    case SniffedFormat::Webp: return unsupported("WebP");
    case SniffedFormat::Bmp: return unsupported("BMP");
    case SniffedFormat::Tiff: return unsupported("TIFF");
    case SniffedFormat::Unknown: break;
  }
  return std::unexpected(std::string("unrecognised image format"));
}

}  // namespace quillmere::utils
