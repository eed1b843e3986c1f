/*
 * Shrinks four-byte-per-pixel bitmaps by repeated halving with a 1-3-3-1 filter, and counts mip
 * levels. Each halving filters the rows first and the columns of that result second. Fitting
 * repeats this until both sides are within the limit, so the result has the source size or one of
 * its halvings, not exactly the limit.
 */
#include "quillmere/utils/rgba_mips.hpp"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

namespace quillmere::utils {
namespace {

// They sum to 8, so a flat area keeps its value; halve_columns writes the same weights out by
// hand.
constexpr std::uint32_t tap_weights[4] = {1, 3, 3, 1};  // eighths

std::uint32_t halved(std::uint32_t side) { return std::max(side / 2, 1u); }

// The filter is separable: rows are halved along x first, then the result along y, each pass one straight
// loop over its lines.
RgbaImage halve_rows(const RgbaImage& source) {
  // Width 0 must leave here too, or last would be -1 and the clamp range invalid.
  if (source.width <= 1) return source;
  RgbaImage out;
  out.width = halved(source.width);
  out.height = source.height;
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  const auto last = static_cast<std::int64_t>(source.width) - 1;
  for (std::uint32_t y = 0; y < source.height; ++y) {
    const std::uint8_t* row = source.pixels.data() + std::size_t{y} * source.width * 4;
    std::uint8_t* target = out.pixels.data() + std::size_t{y} * out.width * 4;
    for (std::uint32_t x = 0; x < out.width; ++x) {
      // Adding 4 before dividing by 8 rounds to nearest; the largest sum, 255 * 8 + 4 = 2044,
      // still gives 255.
      std::uint32_t sums[4] = {4, 4, 4, 4};  // rounding
      for (int tap = 0; tap < 4; ++tap) {
        // Signed, because the first tap of x = 0 is -1; with width 4 its taps become 0, 0, 1, 2.
        const std::int64_t at = std::clamp<std::int64_t>(std::int64_t{2} * x - 1 + tap, 0, last);
        const std::uint8_t* texel = row + at * 4;
        for (int c = 0; c < 4; ++c) sums[c] += tap_weights[tap] * texel[c];
      }
      for (int c = 0; c < 4; ++c) target[std::size_t{x} * 4 + c] = static_cast<std::uint8_t>(sums[c] / 8);
    }
  }
  return out;
}

RgbaImage halve_columns(const RgbaImage& source) {
  if (source.height <= 1) return source;
  RgbaImage out;
  out.width = source.width;
  out.height = halved(source.height);
  out.pixels.resize(std::size_t{out.width} * out.height * 4);
  const std::size_t row_bytes = std::size_t{source.width} * 4;
  const auto last = static_cast<std::int64_t>(source.height) - 1;
  for (std::uint32_t y = 0; y < out.height; ++y) {
    const std::uint8_t* rows[4];
    for (int tap = 0; tap < 4; ++tap) {
      const std::int64_t at = std::clamp<std::int64_t>(std::int64_t{2} * y - 1 + tap, 0, last);
      rows[tap] = source.pixels.data() + static_cast<std::size_t>(at) * row_bytes;
    }
    std::uint8_t* target = out.pixels.data() + std::size_t{y} * row_bytes;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      const std::uint32_t sum = 4 + rows[0][i] + 3u * rows[1][i] + 3u * rows[2][i] + rows[3][i];
      target[i] = static_cast<std::uint8_t>(sum / 8);
    }
  }
  return out;
}

}  // namespace

// 256 x 64 gives 9 levels; a max_levels of 0 still gives 1.
std::uint32_t mip_level_count(std::uint32_t width, std::uint32_t height, std::uint32_t max_levels) {
  const std::uint32_t longest = std::max({width, height, 1u});
  const auto levels = static_cast<std::uint32_t>(std::bit_width(longest));  // ⌊log2⌋ + 1
  return std::max(std::min(levels, max_levels), 1u);
}

RgbaImage halve_bitmap(const RgbaImage& bitmap) { return halve_columns(halve_rows(bitmap)); }

RgbaImage fit_bitmap_within(RgbaImage bitmap, std::uint32_t max_side) {
  // Sides stop shrinking at 1, so a limit of 0 would loop forever. With 256, 1000 x 300 goes to
  // 500 x 150, then 250 x 75.
  max_side = std::max(max_side, 1u);
  while (bitmap.width > max_side || bitmap.height > max_side) bitmap = halve_bitmap(bitmap);
  return bitmap;
}

}  // namespace quillmere::utils
