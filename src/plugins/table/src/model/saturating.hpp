#pragma once

#include <cstdint>
#include <limits>

// Grid sizes, slots and spans come from element data anyone may write, so sums and products of them
// saturate at 2^64 - 1 rather than wrap into a small, plausible figure.
namespace quillmere::plugins::table {

inline constexpr std::uint64_t saturated = std::numeric_limits<std::uint64_t>::max();

inline std::uint64_t add_saturating(std::uint64_t a, std::uint64_t b) { return a > saturated - b ? saturated : a + b; }

inline std::uint64_t multiply_saturating(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > saturated / b ? saturated : a * b;
}

}  // namespace quillmere::plugins::table
