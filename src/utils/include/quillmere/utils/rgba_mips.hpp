#pragma once

// The CPU side of mipmapped textures made from decoded pictures: how many levels a bitmap gets, the halving
// filter that makes each level from the one above, and the halving that brings a bitmap the device cannot
// hold within its limit.

#include <cstdint>

#include "quillmere/utils/png_image.hpp"

namespace quillmere::utils {

// min(⌊log2(max(width, height))⌋ + 1, max_levels), at least 1; a 0 side counts as 1.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height, std::uint32_t max_levels);

// The next smaller level: each side max(side / 2, 1). Along a side that halves, output texel i weighs the
// source texels 2i − 1, 2i, 2i + 1 and 2i + 2 by 1/8, 3/8, 3/8 and 1/8 (a triangle filter), indices clamped
// to the edge; a side of 1 is copied. Channels are filtered as stored (straight alpha), rounded to nearest.
RgbaImage halve_bitmap(const RgbaImage& bitmap);

// The bitmap halved until both sides are at most `max_side` (at least 1); unchanged when it fits already.
RgbaImage fit_bitmap_within(RgbaImage bitmap, std::uint32_t max_side);

}  // namespace quillmere::utils
