#pragma once

// Float to integer conversion for numbers that come from documents: a plain cast of a value outside the
// target's range (or of NaN) is undefined behaviour, so every such conversion goes through here.

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillmere::plugins::animation::lottie {

// The value truncated toward zero, held to the range of `Integer`; NaN gives 0.
template <typename Integer>
constexpr Integer saturating_int(float value) {
  if (std::isnan(value)) return 0;
  // The bounds as floats: the largest of a 32-bit range rounds up to 2^31 or 2^32, which no integer below
  // it reaches, so `>=` picks the saturated value for it.
  constexpr float lowest = static_cast<float>(std::numeric_limits<Integer>::lowest());
  constexpr float above_max = static_cast<float>(std::numeric_limits<Integer>::max());
  if (value <= lowest) return std::numeric_limits<Integer>::lowest();
  if (value >= above_max) return std::numeric_limits<Integer>::max();
  return static_cast<Integer>(value);
}

inline std::int32_t saturating_i32(float value) { return saturating_int<std::int32_t>(value); }
inline std::uint32_t saturating_u32(float value) { return saturating_int<std::uint32_t>(value); }

}  // namespace quillmere::plugins::animation::lottie
