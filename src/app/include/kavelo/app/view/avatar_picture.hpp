#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// User pictures as the small round avatars the screens show.
namespace kavelo::app {

inline constexpr std::uint32_t avatar_side = 72;
// A picture is refused from its header, before decoding, past this many pixels: a small file can
// declare a huge image, and decoding it would take the memory the header asks for.
inline constexpr std::uint64_t avatar_max_source_pixels = 16'000'000;

// The picture in `bytes` (format found from the content) cropped to its centred square, scaled to 72 × 72
// and masked to a circle with an anti-aliased rim, as 8-bit RGBA rows; nothing when it cannot be decoded
// (empty bytes included) or is too large.
std::optional<std::vector<std::uint8_t>> avatar_thumbnail(std::span<const std::uint8_t> bytes);

}  // namespace kavelo::app
