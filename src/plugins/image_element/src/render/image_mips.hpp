#pragma once

// Image textures keep at most three levels: full, half and quarter size. The filter is the shared one.

#include <cstdint>

#include "quillmere/utils/rgba_mips.hpp"

namespace quillmere::plugins::image_element {

inline constexpr std::uint32_t max_image_mip_levels = 3;

// min(⌊log2(max(width, height))⌋ + 1, 3); a 0 side counts as 1.
inline std::uint32_t image_mip_level_count(std::uint32_t width, std::uint32_t height) {
  return utils::mip_level_count(width, height, max_image_mip_levels);
}

using utils::fit_bitmap_within;
using utils::halve_bitmap;

}  // namespace quillmere::plugins::image_element
