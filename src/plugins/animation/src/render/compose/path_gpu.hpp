#pragma once

// One drawn path of a composed frame as the shader reads it: 48 bytes, little-endian, either a fill or a
// stroke over a range of quadratic curves, optionally masked by a range of earlier (hidden) records.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quillmere::plugins::animation {

inline constexpr std::uint32_t LINE_CAP_BUTT = 0;
inline constexpr std::uint32_t LINE_CAP_ROUND = 1;
inline constexpr std::uint32_t LINE_CAP_SQUARE = 2;

inline constexpr std::uint32_t FILL_RULE_NONZERO = 0;
inline constexpr std::uint32_t FILL_RULE_EVEN_ODD = 1;

// Drawn directly; matte sources lack it and are read only through the records that point at them.
inline constexpr std::uint32_t PATH_FLAG_VISIBLE = 1u << 0;
inline constexpr std::uint32_t PATH_FLAG_MATTE_INVERTED = 1u << 1;

struct PathGpu {
  std::int32_t curve_start = 0;         // offset 0: first quadratic curve (point index / 3)
  std::int32_t curve_count = 0;         // offset 4
  float stroke_width = 0.0f;            // offset 8: normalised by the composition width; 0 for a fill
  std::uint32_t line_cap = LINE_CAP_BUTT;        // offset 12
  std::uint32_t fill_rule = FILL_RULE_NONZERO;   // offset 16
  std::int32_t matte_path_start = -1;   // offset 20: first record of the mask, or -1
  std::int32_t matte_path_count = 0;    // offset 24: 0 for no mask
  std::uint32_t flags = PATH_FLAG_VISIBLE;       // offset 28
  std::array<float, 4> color{};         // offset 32: premultiplied red, green, blue, then alpha

  friend bool operator==(const PathGpu&, const PathGpu&) = default;
};

static_assert(sizeof(PathGpu) == 48);
static_assert(offsetof(PathGpu, curve_start) == 0);
static_assert(offsetof(PathGpu, curve_count) == 4);
static_assert(offsetof(PathGpu, stroke_width) == 8);
static_assert(offsetof(PathGpu, line_cap) == 12);
static_assert(offsetof(PathGpu, fill_rule) == 16);
static_assert(offsetof(PathGpu, matte_path_start) == 20);
static_assert(offsetof(PathGpu, matte_path_count) == 24);
static_assert(offsetof(PathGpu, flags) == 28);
static_assert(offsetof(PathGpu, color) == 32);

}  // namespace quillmere::plugins::animation
