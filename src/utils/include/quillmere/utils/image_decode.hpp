#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "quillmere/utils/png_image.hpp"

namespace quillmere::utils {

// A raster image read from outside (posters, pictures), its format told by its first bytes rather than by
// a name or a content type, which a server may get wrong. PNG and JPEG are read; the other formats that
// are recognised (GIF, WebP, BMP, TIFF) are refused by name, anything else as unrecognised. The result is
// 8-bit RGBA with straight alpha, opaque where the format has no alpha. The limits are checked against
// the header's claimed size before any pixel memory is taken.
std::expected<RgbaImage, std::string> decode_image_rgba(std::span<const std::uint8_t> bytes,
                                                        const PngLimits& limits = {});

// A JPEG (baseline or progressive; grey, YCbCr, RGB, CMYK or YCCK) as opaque RGBA. Damaged or truncated
// data gives the decoder's reason.
std::expected<RgbaImage, std::string> decode_jpeg_rgba(std::span<const std::uint8_t> bytes,
                                                       const PngLimits& limits = {});

}  // namespace quillmere::utils
