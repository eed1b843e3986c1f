#pragma once

#include <cstdint>
#include <vector>

namespace quillmere::plugins::overlay {

inline constexpr std::uint32_t rotate_icon_size = 24;

// The rotate handle's icon, drawn by the program itself: two black curved arrows chasing each other round a
// circle, on transparency. 24 × 24 RGBA8, rows top to bottom, straight alpha, anti-aliased edges.
const std::vector<std::uint8_t>& rotate_icon_rgba();

}  // namespace quillmere::plugins::overlay
