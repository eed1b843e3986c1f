// The CPU copies of the stroke shaders' distance functions; constants as in sdf_pipeline.cpp.

#include "quillmere/plugins/pen_element/render/sdf_distance.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace quillmere::plugins::pen_element {
namespace {

using core::Vec2;

// Stands for "too far to matter": at ordinary widths and zooms it lies beyond half the thickness
// plus the soft edge, so the alpha functions return nothing.
constexpr float rejected = 1e10f;
constexpr float min_alpha = 0.004f;

float dot(Vec2 a, Vec2 b) { return a.x * b.x + a.y * b.y; }
float length(Vec2 v) { return std::sqrt(dot(v, v)); }

// A cubic stays inside the box of its four points, so a point outside that box grown by max_dist
// is farther than max_dist from the curve.
bool outside_hull(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float max_dist) {
  const float lo_x = std::min({p0.x, p1.x, p2.x, p3.x}) - max_dist;
  const float lo_y = std::min({p0.y, p1.y, p2.y, p3.y}) - max_dist;
  const float hi_x = std::max({p0.x, p1.x, p2.x, p3.x}) + max_dist;
  const float hi_y = std::max({p0.y, p1.y, p2.y, p3.y}) + max_dist;
  return p.x < lo_x || p.y < lo_y || p.x > hi_x || p.y > hi_y;
}

// The weights are the cubic Bernstein values at t = 1/6 to 5/6; the first is (5/6)³ = 0.578704.
// The end points are left out, so callers add p0 and p3 to get six straight pieces.
std::array<Vec2, 5> cubic_samples(Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3) {
  constexpr float weights[5][4] = {{0.578704f, 0.347222f, 0.069444f, 0.00463f},
                                   {0.296296f, 0.444444f, 0.222222f, 0.037037f},
                                   {0.125f, 0.375f, 0.375f, 0.125f},
                                   {0.037037f, 0.222222f, 0.444444f, 0.296296f},
                                   {0.00463f, 0.069444f, 0.347222f, 0.578704f}};
  std::array<Vec2, 5> samples;
  for (int i = 0; i < 5; ++i) {
    const float* w = weights[i];
    samples[i] = p0 * w[0] + p1 * w[1] + p2 * w[2] + p3 * w[3];
  }
  return samples;
}

float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

std::optional<float> kept(float alpha) {
  if (alpha < min_alpha) return std::nullopt;
  return alpha;
}

}  // namespace

float dist_to_segment(Vec2 p, Vec2 a, Vec2 b) {
  const Vec2 ba = b - a;
  const Vec2 pa = p - a;
  const float len2 = dot(ba, ba);
  // Pieces shorter than 0.01 count as a point, which avoids dividing by almost zero.
  if (len2 < 0.0001f) return length(pa);
  // Clamping keeps the nearest point on the piece: from (0, 0) to (10, 0), the point (3, 4) gives
  // h = 0.3 and distance 4, while (-3, 4) gives h = 0 and distance 5.
  const float h = std::clamp(dot(pa, ba) / len2, 0.0f, 1.0f);
  return length(pa - ba * h);
}

CappedDistance dist_to_segment_caps(Vec2 p, Vec2 a, Vec2 b, bool start_cap_aa, bool end_cap_aa) {
  const Vec2 ba = b - a;
  const Vec2 pa = p - a;
  const float len2 = dot(ba, ba);
  if (len2 < 0.0001f) return {length(pa), start_cap_aa || end_cap_aa ? 1.0f : 0.0f};
  const float t = dot(pa, ba) / len2;
  const float h = std::clamp(t, 0.0f, 1.0f);
  // The unclamped t tells whether p lies past an end. Past an end whose flag is false the second
  // value is 0; beside the piece it is 1 whatever the flags.
  const bool hard = (t < 0.0f && !start_cap_aa) || (t > 1.0f && !end_cap_aa);
  return {length(pa - ba * h), hard ? 0.0f : 1.0f};
}

float distance_to_cubic(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float max_dist) {
  if (outside_hull(p, p0, p1, p2, p3, max_dist)) return rejected;
  const auto s = cubic_samples(p0, p1, p2, p3);
  float d = dist_to_segment(p, p0, s[0]);
  for (int i = 0; i < 4; ++i) d = std::min(d, dist_to_segment(p, s[i], s[i + 1]));
  return std::min(d, dist_to_segment(p, s[4], p3));
}

CappedDistance distance_to_cubic_caps(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2, Vec2 p3, float max_dist, bool start_cap,
                                      bool end_cap) {
  if (outside_hull(p, p0, p1, p2, p3, max_dist)) return {rejected, 1.0f};
  const auto s = cubic_samples(p0, p1, p2, p3);
  const auto nearer = [](CappedDistance best, CappedDistance next) { return next.distance < best.distance ? next : best; };
  // Only the outer ends take the caller's flags; the joins between samples pass true. On equal
  // distances the earlier piece wins.
  CappedDistance d = dist_to_segment_caps(p, p0, s[0], start_cap, true);
  for (int i = 0; i < 4; ++i) d = nearer(d, dist_to_segment_caps(p, s[i], s[i + 1], true, true));
  return nearer(d, dist_to_segment_caps(p, s[4], p3, true, end_cap));
}

std::optional<float> pen_alpha(float distance, float thickness, float zoom) {
  const float half = thickness * 0.5f;
  const float aa = 1.5f / zoom;
  if (distance > half + aa) return std::nullopt;
  // The ramp is centred on the stroke's edge. With thickness 4 and zoom 1, alpha is 1 up to
  // distance 1.25, 0.5 at 2 and gone by 2.75.
  return kept(1.0f - smoothstep(-aa / 2.0f, aa / 2.0f, distance - half));
}

std::optional<float> highlighter_alpha(float distance, float thickness, float zoom, bool allow_aa) {
  const float half = thickness * 0.5f;
  // The soft edge is capped at 0.35 of the half width, so thin or zoomed-out strokes keep a solid
  // core: thickness 2 at zoom 1 gives 0.35, not 1.5.
  const float aa = std::min(1.5f / zoom, half * 0.35f);
  if (distance > half + aa) return std::nullopt;
  const float edge = distance - half;
  if (!allow_aa) {
    if (edge > 0.0f) return std::nullopt;
    return 1.0f;
  }
  return kept(1.0f - smoothstep(-aa / 2.0f, aa / 2.0f, edge));
}

}  // namespace quillmere::plugins::pen_element
