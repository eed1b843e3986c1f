#pragma once

#include <cstdint>

namespace quillmere::core {

// Easing curves that map an animation's progress in [0, 1] to an eased value in [0, 1].
enum class Easing : std::uint8_t {
  Linear = 0,
  EaseIn = 1,     // cubic, slow start
  EaseOut = 2,    // cubic, slow end
  EaseInOut = 3,  // cubic, slow start and end, symmetric about the middle
};

// Evaluates the curve in single precision after clamping t to [0, 1]; a NaN progress gives NaN.
float apply(Easing curve, float t);

}  // namespace quillmere::core
