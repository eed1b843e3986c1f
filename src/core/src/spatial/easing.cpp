#include "quillmere/core/spatial/easing.hpp"

namespace quillmere::core {

float apply(Easing curve, float t) {
  // Written as comparisons rather than std::clamp so that NaN falls through both tests unchanged.
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  switch (curve) {
    case Easing::Linear:
      return t;
    case Easing::EaseIn:
      return t * (t * t);
    case Easing::EaseOut: {
      const float u = 1.0f - t;
      return 1.0f - (u * u) * u;
    }
    case Easing::EaseInOut: {
      if (t < 0.5f) return t * ((4.0f * t) * t);
      const float v = 2.0f - (t + t);
      return 1.0f - ((v * v) * v) / 2.0f;
    }
  }
  return t;
}

}  // namespace quillmere::core
