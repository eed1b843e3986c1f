/*
 * Decodes a still WebP image from memory into RGBA pixels through libwebp, reading the header
 * first so that animations, empty pictures and sizes over the limits are turned away before any
 * pixel memory is allocated.
 */
#include "image_libraries.hpp"
#include "image_limits.hpp"
#include "quillmere/utils/image_decode.hpp"

namespace quillmere::utils {

std::expected<RgbaImage, std::string> decode_webp_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits) {
  const auto& webp = libwebp();
  if (!webp) return std::unexpected(webp.error());
  WebPBitstreamFeatures features{};
  // The header's WebPGetFeatures is this call with the ABI version the structure was compiled with.
  if (webp->WebPGetFeaturesInternal(bytes.data(), bytes.size(), &features, WEBP_DECODER_ABI_VERSION) != VP8_STATUS_OK) {
    return std::unexpected(std::string("not a readable WebP image"));
  }
  if (features.has_animation) return std::unexpected(std::string("animated WebP is not supported"));
  // Tested while still signed, since the casts below would turn a negative size into a huge one.
  if (features.width <= 0 || features.height <= 0) return std::unexpected(std::string("empty WebP image"));
  const auto width = static_cast<std::uint32_t>(features.width);
  const auto height = static_cast<std::uint32_t>(features.height);
  if (exceeds_image_limits(width, height, limits)) return std::unexpected(std::string("image too large"));
  RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4)};
  // libwebp writes straight into the image's buffer, with rows of four bytes per pixel and no
  // padding. On null the buffer is dropped with whatever was already written.
  if (webp->WebPDecodeRGBAInto(bytes.data(), bytes.size(), image.pixels.data(), image.pixels.size(),
                               static_cast<int>(width * 4)) == nullptr) {
    return std::unexpected(std::string("WebP data is damaged or truncated"));
  }
  return image;
}

}  // namespace quillmere::utils
