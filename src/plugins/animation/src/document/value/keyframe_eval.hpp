#pragma once

// The value of an animated property at a frame time, and the local matrix of a transform. Pure functions of
// single-precision inputs that never fail: times out of order or a NaN time give the first keyframe's value.

#include <cstddef>
#include <vector>

#include "document/model/animated_value.hpp"
#include "document/model/transform.hpp"
#include "document/value/affine_matrix.hpp"

namespace quillmere::plugins::animation::lottie {

// Document angles are degrees.
inline constexpr float degrees_to_radians = 0.017453292f;

float eval_scalar(const AnimatedScalar& value, float t);
Vec2 eval_vec2(const AnimatedVec2& value, float t);
Vec3 eval_vec3(const AnimatedVec3& value, float t);

// Eased progress for linear progress `p` along the timing curve from (0, 0) to (1, 1) with the inner control
// points (x1, y1) and (x2, y2). The handles are not clamped, so y outside 0..1 overshoots.
float ease_cubic_bezier(float x1, float y1, float x2, float y2, float p);

// p + L·(x − a): the anchor moved onto the position, scaled (percent) and rotated (degrees) about it.
AffineMatrix transform_matrix(const ParsedTransform& transform, float t);

// Which keyframe pair governs `t`, and how far along it, for a non-empty list. Shared by the value kinds
// above and by paths.
struct KeyframeSpan {
  enum class Kind { First, Last, Hold, Between } kind = Kind::First;
  std::size_t index = 0;  // the pair's first keyframe (Hold, Between)
  float progress = 0.0f;  // eased (Between)
};

template <typename Value>
KeyframeSpan keyframe_span(const std::vector<Keyframe<Value>>& keys, float t) {
  if (keys.front().time >= t) return {KeyframeSpan::Kind::First};
  if (t >= keys.back().time) return {KeyframeSpan::Kind::Last};
  for (std::size_t i = 1; i < keys.size(); ++i) {
    const Keyframe<Value>& k0 = keys[i - 1];
    const Keyframe<Value>& k1 = keys[i];
    if (!(k0.time <= t && t < k1.time)) continue;
    if (k0.hold) return {KeyframeSpan::Kind::Hold, i - 1};
    float p = (t - k0.time) / (k1.time - k0.time);
    if (k0.easing) p = ease_cubic_bezier(k0.easing->x1, k0.easing->y1, k0.easing->x2, k0.easing->y2, p);
    return {KeyframeSpan::Kind::Between, i - 1, p};
  }
  return {KeyframeSpan::Kind::First};
}

}  // namespace quillmere::plugins::animation::lottie
