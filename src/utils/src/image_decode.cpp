/*
 * Recognises an image by its leading bytes and passes it to the decoder or the header reader for
 * that format. One entry point yields RGBA pixels under the given limits, the other just the
 * dimensions, with no limits applied. Both switch on the same sniffing function, so a new format
 * has to be added in each switch. BMP can be measured here but not decoded.
 */
#include "quillmere/utils/image_decode.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "image_libraries.hpp"
#include "image_limits.hpp"

#include "quillmere/utils/gif_image.hpp"

namespace quillmere::utils {
namespace {

bool begins_with_magic(std::span<const std::uint8_t> bytes, std::string_view magic, std::size_t at = 0) {
  if (bytes.size() < at + magic.size()) return false;
  // The magic's characters are cast because char may be signed: 0x89 would then be negative and
  // never equal the unsigned byte.
  return std::equal(magic.begin(), magic.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                    [](char m, std::uint8_t b) { return static_cast<std::uint8_t>(m) == b; });
}

std::expected<RgbaImage, std::string> decode_first_gif_frame(std::span<const std::uint8_t> bytes,
                                                             const PngLimits& limits) {
  // With max_frames at 1 the counting pass also stops after the first frame, so damage further on
  // does not fail the decode.
  auto gif = decode_gif_frames(bytes, GifDecodeOptions{.limits = limits, .max_frames = 1});
  if (!gif) return std::unexpected(std::move(gif.error().message));
  // The GIF decoder reports a file without frames as a success, which must become an error here
  // before front() is used.
  if (gif->frames.empty()) return std::unexpected(std::string("no frames"));
  return std::move(gif->frames.front().image);
}

// Builds a number from count bytes, lowest first: 0x40 0x01 gives 0x40 + 0x01 * 256 = 320. The
// caller must have checked that at + count lies within the bytes, and count may be at most 4.
std::uint32_t little_endian(std::span<const std::uint8_t> bytes, std::size_t at, std::size_t count) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < count; ++i) value |= std::uint32_t{bytes[at + i]} << (8 * i);
  return value;
}

// GIF's logical screen: two 16-bit sides right after the six-byte signature.
std::expected<ImageSize, std::string> gif_image_size(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 10) return std::unexpected(std::string("truncated GIF header"));
  return ImageSize{little_endian(bytes, 6, 2), little_endian(bytes, 8, 2)};
}

// BMP's info header: its size at 14, then the sides; the old 12-byte core header holds 16-bit sides, the
// later ones 32-bit signed sides, a negative height meaning rows stored top-down.
std::expected<ImageSize, std::string> bmp_image_size(std::span<const std::uint8_t> bytes) {
  // 26 bytes reach the end of the furthest field read below, the four-byte height at 22.
  if (bytes.size() < 26) return std::unexpected(std::string("truncated BMP header"));
  const std::uint32_t header = little_endian(bytes, 14, 4);
  if (header == 12) return ImageSize{little_endian(bytes, 18, 2), little_endian(bytes, 20, 2)};
  if (header < 40) return std::unexpected(std::string("unknown BMP header"));
  const auto width = static_cast<std::int32_t>(little_endian(bytes, 18, 4));
  const auto height = static_cast<std::int32_t>(little_endian(bytes, 22, 4));
  // INT32_MIN is refused because it has no positive counterpart in 32 bits and negating it would
  // overflow; a height of -600 becomes 600 below.
  if (width <= 0 || height == 0 || height == INT32_MIN) return std::unexpected(std::string("BMP image without a size"));
  return ImageSize{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height < 0 ? -height : height)};
}

std::expected<ImageSize, std::string> webp_image_size(std::span<const std::uint8_t> bytes) {
  const auto& webp = libwebp();
  if (!webp) return std::unexpected(webp.error());
  int width = 0;
  int height = 0;
  // WebPGetInfo returns zero when it cannot read the header, and the sides are then not to be
  // used.
  if (webp->WebPGetInfo(bytes.data(), bytes.size(), &width, &height) == 0) {
    return std::unexpected(std::string("not a readable WebP image"));
  }
  return ImageSize{static_cast<std::uint32_t>(std::max(width, 0)), static_cast<std::uint32_t>(std::max(height, 0))};
}

}  // namespace

ImageFormat sniff_image_format(std::span<const std::uint8_t> bytes) {
  if (begins_with_magic(bytes, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (begins_with_magic(bytes, "\xFF\xD8\xFF")) return ImageFormat::Jpeg;
  if (begins_with_magic(bytes, "GIF87a") || begins_with_magic(bytes, "GIF89a")) return ImageFormat::Gif;
  // RIFF is a container shared with other kinds of file, so the form name at offset 8, after the
  // four-byte size, must match too.
  if (begins_with_magic(bytes, "RIFF") && begins_with_magic(bytes, "WEBP", 8)) return ImageFormat::Webp;
  if (begins_with_magic(bytes, "BM")) return ImageFormat::Bmp;
  // These signatures contain a zero byte, where a plain literal's conversion to string_view would
  // stop, so the length of 4 is given.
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
    // A BMP is recognised but has no decoder, so it ends in the same error as unknown bytes.
    case ImageFormat::Bmp:
    case ImageFormat::Unknown: break;
  }
  return std::unexpected(std::string("unsupported image format"));
}

std::expected<ImageSize, std::string> read_image_size(std::span<const std::uint8_t> bytes) {
  // Starts as the error, which an unknown format leaves in place.
  std::expected<ImageSize, std::string> size = std::unexpected(std::string("unsupported image format"));
  switch (sniff_image_format(bytes)) {
    case ImageFormat::Png: size = png_image_size(bytes); break;
    case ImageFormat::Jpeg: size = jpeg_image_size(bytes); break;
    case ImageFormat::Gif: size = gif_image_size(bytes); break;
    case ImageFormat::Webp: size = webp_image_size(bytes); break;
    case ImageFormat::Tiff: size = tiff_image_size(bytes); break;
    case ImageFormat::Bmp: size = bmp_image_size(bytes); break;
    case ImageFormat::Unknown: break;
  }
  // Some readers pass on a zero side as the header states it, such as GIF's; refusing it here
  // means a returned size has both sides above zero.
  if (size && (size->width == 0 || size->height == 0)) return std::unexpected(std::string("image without a size"));
  return size;
}

}  // namespace quillmere::utils
