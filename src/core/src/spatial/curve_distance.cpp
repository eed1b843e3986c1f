#include "quillmere/core/spatial/curve_distance.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "quillmere/core/spatial/cubic_bezier.hpp"

namespace quillmere::core {

namespace {

constexpr std::uint32_t least_distance_steps = 64;
constexpr std::uint32_t most_distance_steps = 256;

float curve_dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }

float curve_length_squared(Vec2 v) { return curve_dot(v, v); }

float curve_distance_between(Vec2 a, Vec2 b) { return std::sqrt(curve_length_squared(a - b)); }


}  // namespace

SegmentDistance point_segment_distance(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 v = b - a;
  const float v_squared = curve_length_squared(v);
  Vec2 nearest = a;
  if (!(v_squared < 1e-10f)) nearest = a + v * std::clamp(curve_dot(p - a, v) / v_squared, 0.0f, 1.0f);
  const float squared = curve_length_squared(p - nearest);
  return {std::sqrt(squared), squared};
}

std::uint32_t cubic_distance_samples(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  const float estimate = (curve_distance_between(c1, p0) + curve_distance_between(c2, c1) +
                          curve_distance_between(p3, c2) + curve_distance_between(p3, p0)) *
                         0.5f / 3.0f;
  std::uint32_t steps = 0;
  if (estimate >= 4294967296.0f) {
    steps = std::numeric_limits<std::uint32_t>::max();
  } else if (estimate > 0.0f) {
    steps = static_cast<std::uint32_t>(estimate);
  }
  return std::clamp(steps, least_distance_steps, most_distance_steps) + 1;
}

float point_cubic_distance(Vec2 p, Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  const std::uint32_t samples = cubic_distance_samples(p0, c1, c2, p3);
  const float step = 1.0f / static_cast<float>(samples - 1);
  // Squared distances order the samples as their roots do, without a root per sample. A NaN compares false
  // and so never becomes the minimum.
  float best_squared = INFINITY;
  for (std::uint32_t i = 0; i < samples; ++i) {
    const float squared = curve_length_squared(p - cubic_bezier_point(p0, c1, c2, p3, static_cast<float>(i) * step));
    if (squared < best_squared) best_squared = squared;
  }
  if (best_squared < INFINITY) return std::sqrt(best_squared);
  // No square was finite: either every sample is NaN, or the distances are beyond 1.8e19, whose squares
  // overflow; hypot measures those without squaring.
  float best = std::numeric_limits<float>::max();
  for (std::uint32_t i = 0; i < samples; ++i) {
    const Vec2 d = p - cubic_bezier_point(p0, c1, c2, p3, static_cast<float>(i) * step);
    const float measured = std::hypot(d.x, d.y);
    if (measured < best) best = measured;
  }
  return best;
}

}  // namespace quillmere::core
