#pragma once

#include <limits>

namespace quillmere::utils {

// A double narrowed to a 32-bit float as round-to-nearest does it, without the undefined behaviour of a plain
// conversion of a value beyond the float range: up to half a unit in the last place above the largest float
// still rounds down to it, anything further becomes an infinity of its sign. NaN stays NaN.
inline float narrow_to_f32(double value) {
  constexpr double rounds_to_infinity = 0x1.ffffffp127;
  constexpr float largest = std::numeric_limits<float>::max();
  if (value >= rounds_to_infinity) return std::numeric_limits<float>::infinity();
  if (value <= -rounds_to_infinity) return -std::numeric_limits<float>::infinity();
  if (value > static_cast<double>(largest)) return largest;
  if (value < -static_cast<double>(largest)) return -largest;
  return static_cast<float>(value);
}

}  // namespace quillmere::utils
