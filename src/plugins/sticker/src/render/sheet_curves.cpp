/*
 * Computes the top sheet's outline from the half size and the curl. The body curve is the base:
 * the fold line is set off from it, the flap runs along the fold line, and the distance cuts the
 * card box with it. Heights scale with half.y and y grows downwards, so subtracting moves a line
 * up.
 */
#include "render/sheet_curves.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillmere::plugins::sticker {

namespace {

constexpr float half_pi = std::numbers::pi_v<float> / 2.0f;
// The flap rises from t = 0.57 to its apex, which moves in from 0.985 to 0.95 as it lifts.
constexpr float flap_anchor_t = 0.57f;
constexpr float flap_apex_rest_t = 0.985f;
constexpr float flap_apex_lifted_t = 0.95f;
constexpr float flap_apex_lift = 0.22f;
constexpr float flap_edge_lift = 0.010f;

float smoothstep(float edge0, float edge1, float x) {
  const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
  return t * t * (3.0f - 2.0f * t);
}

float mix(float a, float b, float t) { return a + (b - a) * t; }

// pow of a base clamped to 0 or more, as the shader takes it: a negative base has no real power.
float power(float base, float exponent) { return std::pow(std::max(base, 0.0f), exponent); }

// Not clamped: a t outside from_t to to_t extrapolates, so callers pick the segment first. The
// floor of 0.001 keeps a segment of no length from dividing by zero.
float along(float from, float to, float from_t, float to_t, float t) {
  return mix(from, to, (t - from_t) / std::max(to_t - from_t, 0.001f));
}

}  // namespace

float sheet_margin(float zoom) { return 1.5f / std::max(zoom, 0.001f); }

float sheet_t(float x, core::Vec2 half) {
  return std::clamp((x + half.x) / std::max(2.0f * half.x, 0.001f), 0.0f, 1.0f);
}

float sheet_hover(float curl) { return smoothstep(0.90f, 1.0f, curl); }

// At t = 0 this is 0.865 h whatever the curl; at t = 1 with a full curl it is 0.865 - 0.145 +
// 0.032 = 0.752 h.
float sheet_body_curve(float t, core::Vec2 half, float curl) {
  const float h = half.y;
  return h - 0.135f * h - h * (0.110f + 0.035f * curl) * power(t, 1.16f) +
         h * (0.018f + 0.014f * curl) * std::sin(t * half_pi);
}

float sheet_fold_line(float t, core::Vec2 half, float curl) {
  const float h = half.y;
  const float hover = sheet_hover(curl);
  return sheet_body_curve(t, half, curl) - h * (0.160f - 0.026f * t) -
         h * (0.012f + 0.095f * hover) * power(smoothstep(0.0f, 1.0f, t), 1.08f) -
         h * 0.010f * hover * smoothstep(0.72f, 1.0f, t) + h * 0.008f * hover * std::sin(t * half_pi);
}

float sheet_flap_top(float t, core::Vec2 half, float curl) {
  const float hover = sheet_hover(curl);
  const float body = sheet_body_curve(t, half, curl);
  const float apex_t = mix(flap_apex_rest_t, flap_apex_lifted_t, hover);
  const float anchor = sheet_fold_line(flap_anchor_t, half, curl);
  const float apex = sheet_fold_line(apex_t, half, curl) - flap_apex_lift * hover * half.y;
  const float edge = sheet_fold_line(1.0f, half, curl) - flap_edge_lift * hover * half.y;
  float line = body;
  if (t >= flap_anchor_t && t <= apex_t) {
    line = along(anchor, apex, flap_anchor_t, apex_t, t);
  } else if (t > apex_t) {
    line = along(apex, edge, apex_t, 1.0f, t);
  }
  // The blend starts at 0.567, just before the anchor at 0.57, and is complete at 0.578, which
  // hides the step from the lower edge to the fold line. With hover at 0 the result is the body
  // curve alone.
  return mix(body, line, hover * smoothstep(0.567f, 0.578f, t));
}

float sheet_distance(core::Vec2 point, core::Vec2 half, float curl) {
  const float v = std::clamp((point.y + half.y) / std::max(2.0f * half.y, 0.001f), 0.0f, 1.0f);
  const core::Vec2 box{half.x + 0.010f * half.x * power(v, 2.10f), half.y};
  const float qx = std::fabs(point.x) - box.x;
  const float qy = std::fabs(point.y) - box.y;
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  const float box_distance = outside + std::min(std::max(qx, qy), 0.0f);
  // The larger of two distances is the overlap of both shapes: a point counts as inside only when
  // it is in the box and also above the lower edge.
  return std::max(box_distance, point.y - sheet_body_curve(sheet_t(point.x, half), half, curl));
}

}  // namespace quillmere::plugins::sticker
