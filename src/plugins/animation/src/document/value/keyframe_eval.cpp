/*
 * Evaluates animated numbers and vectors at a time and builds a layer's matrix from them. A fixed
 * value is returned as it is; a keyframe list goes through keyframe_span, which picks the
 * governing pair and calls back into ease_cubic_bezier for its progress, and the pair is then
 * interpolated. transform_matrix samples its four properties at the same time before combining
 * them.
 */
#include "document/value/keyframe_eval.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::animation::lottie {
namespace {

float lerp_from(float a, float b, float p) { return a + (b - a) * p; }

float interpolate(float a, float b, float p) { return lerp_from(a, b, p); }
Vec3 interpolate(Vec3 a, Vec3 b, float p) { return {lerp_from(a.x, b.x, p), lerp_from(a.y, b.y, p), lerp_from(a.z, b.z, p)}; }
// Two-dimensional values weigh both ends, which rounds differently from the form above.
Vec2 interpolate(Vec2 a, Vec2 b, float p) { return {b.x * p + a.x * (1.0f - p), b.y * p + a.y * (1.0f - p)}; }

template <typename Value>
Value evaluate(const std::variant<Value, std::vector<Keyframe<Value>>>& animated, float t) {
  if (const auto* fixed = std::get_if<Value>(&animated)) return *fixed;
  const auto& keys = std::get<std::vector<Keyframe<Value>>>(animated);
  // keyframe_span reads the front and back of the list, so an empty one has to be answered first,
  // with a zero value.
  if (keys.empty()) return Value{};
  const KeyframeSpan span = keyframe_span(keys, t);
  switch (span.kind) {
    case KeyframeSpan::Kind::First:
      return keys.front().value;
    case KeyframeSpan::Kind::Last:
      return keys.back().value;
    case KeyframeSpan::Kind::Hold:
      return keys[span.index].value;
    case KeyframeSpan::Kind::Between:
      break;
  }
  // Between is reported with index i - 1 for some i below the size, so index + 1 is in range.
  return interpolate(keys[span.index].value, keys[span.index + 1].value, span.progress);
}

// One coordinate of a cubic Bézier whose ends are 0 and 1: the term of the first end vanishes and
// the last has weight s³. With c1 = 0, c2 = 1 and s = 0.5 it gives 0.375 + 0.125 = 0.5.
float bezier_coordinate(float c1, float c2, float s) {
  const float r = 1.0f - s;
  return 3.0f * r * r * s * c1 + 3.0f * r * s * s * c2 + s * s * s;
}

}  // namespace

float eval_scalar(const AnimatedScalar& value, float t) { return evaluate(value, t); }
Vec2 eval_vec2(const AnimatedVec2& value, float t) { return evaluate(value, t); }
Vec3 eval_vec3(const AnimatedVec3& value, float t) { return evaluate(value, t); }

// Finds the curve parameter s whose x equals p by up to eight Newton steps, then returns y at that
// s.
float ease_cubic_bezier(float x1, float y1, float x2, float y2, float p) {
  if (p <= 0.0f) return 0.0f;
  if (p >= 1.0f) return 1.0f;
  float s = p;
  for (int step = 0; step < 8; ++step) {
    const float err = bezier_coordinate(x1, x2, s) - p;
    if (std::fabs(err) < 1e-6f) break;
    const float r = 1.0f - s;
    const float slope = 3.0f * r * r * x1 + 6.0f * r * s * (x2 - x1) + 3.0f * s * s * (1.0f - x2);
    // A nearly flat curve would make the division below blow up, so the current s is kept.
    if (std::fabs(slope) < 1e-6f) break;
    s = std::clamp(s - err / slope, 0.0f, 1.0f);
  }
  return bezier_coordinate(y1, y2, s);
}

AffineMatrix transform_matrix(const ParsedTransform& transform, float t) {
  const Vec2 anchor = eval_vec2(transform.anchor, t);
  const Vec2 position = eval_vec2(transform.position, t);
  const Vec2 scale = eval_vec2(transform.scale, t);
  const float theta = eval_scalar(transform.rotation, t) * degrees_to_radians;
  const float sx = scale.x / 100.0f;
  const float sy = scale.y / 100.0f;
  const float cos_theta = std::cos(theta);
  const float sin_theta = std::sin(theta);
  // Columns of rotation times scale: a point is scaled along its own axes first and then turned.
  const AffineMatrix linear{sx * cos_theta, sx * sin_theta, -sy * sin_theta, sy * cos_theta, 0.0f, 0.0f};
  // concat applies its second argument first, so the order is minus anchor, linear part, position.
  // With anchor (10, 0), position (50, 50), scale 200 and no rotation, (15, 0) becomes (5, 0),
  // (10, 0) and finally (60, 50).
  return concat(AffineMatrix::translation(position.x, position.y),
                concat(linear, AffineMatrix::translation(-anchor.x, -anchor.y)));
}

}  // namespace quillmere::plugins::animation::lottie
