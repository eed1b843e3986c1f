// The shape program. The distance functions match shape_distance.cpp constant for constant; the folds of
// the hexagon, star and octagon are reflections, so no modulo of a negative number is involved.

#include <string>
#include <string_view>

#include "render/shape_shader.hpp"
#include "quillmere/renderer/runtime/camera_glsl.hpp"

namespace quillmere::plugins::shape_element {
namespace {

// The six corners come from gl_VertexID, so the attributes carry only whole-shape values.
// Locations 0 to 15 use up the sixteen that GL 3.3 guarantees, so a new value must share a slot.
// The quad is padded for shadow, antialiasing and stroke, half of extra on each side: size 100 by
// 50, zoom 1 and no shadow give 1.5 + 2.5 = 4, so local.x reaches 52. The cloud needs its wider
// minimum because its circles reach 1.13 half-widths, and 0.18 gives 1.18. v_local is taken before
// rotation, so the distance functions never see the angle.
constexpr std::string_view vertex_stage = R"(
layout(location = 0) in vec2 i_position;
layout(location = 1) in vec2 i_scale;
layout(location = 2) in vec2 i_size;
layout(location = 3) in float i_rotation;
layout(location = 4) in float i_shape_type;
layout(location = 5) in float i_corner_radius;
layout(location = 6) in float i_stroke_width;
layout(location = 7) in vec4 i_fill_color;
layout(location = 8) in vec4 i_stroke_color;
layout(location = 9) in vec2 i_shadow_offset;
layout(location = 10) in float i_shadow_blur_radius;
layout(location = 11) in vec4 i_shadow_color;
layout(location = 12) in float i_shadow_top_width;
layout(location = 13) in float i_shadow_bottom_width;
layout(location = 14) in vec4 i_border_radius;
layout(location = 15) in vec4 i_packed_params;

out vec2 v_local;
out vec2 v_size;
flat out uint v_shape_type;
out float v_corner_radius;
out vec4 v_fill_color;
out vec2 v_shadow_offset;
out float v_shadow_blur;
out vec4 v_shadow_color;
out float v_shadow_top;
out float v_shadow_bottom;
out vec4 v_border_radius;
out vec2 v_scale;
out vec4 v_stroke_color;
out vec2 v_gradient;
out vec2 v_db_style;
out float v_stroke_width;

const vec2 corners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5),
                                vec2(-0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, 0.5));

void main() {
  vec2 corner = corners[gl_VertexID % 6] * 2.0;
  vec2 s = i_size * i_scale;
  uint kind = uint(i_shape_type + 0.5);
  float blur_margin = 3.0 * i_shadow_blur_radius;
  float aa_margin = 1.5 / max(camera.zoom, 0.001);
  float stroke_margin = 0.05 * min(s.x, s.y);
  vec2 extra = abs(i_shadow_offset) + vec2(blur_margin + aa_margin + stroke_margin);
  if (kind == 4u) {
    extra.x = max(extra.x, 0.5 * s.x);
    extra += vec2(stroke_margin);
  } else if (kind == 13u) {
    extra.x = max(extra.x, 0.18 * s.x);
  }
  vec2 factor = vec2(1.0) + extra / max(s, vec2(0.001));
  vec2 local = corner * s * factor * 0.5;
  float c = cos(i_rotation);
  float sn = sin(i_rotation);
  vec2 world = vec2(local.x * c - local.y * sn, local.x * sn + local.y * c) + i_position;
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);

  v_local = local;
  v_size = s;
  v_shape_type = kind;
  v_corner_radius = i_corner_radius;
  v_fill_color = i_fill_color;
  v_shadow_offset = i_shadow_offset;
  v_shadow_blur = i_shadow_blur_radius;
  v_shadow_color = i_shadow_color;
  v_shadow_top = i_shadow_top_width;
  v_shadow_bottom = i_shadow_bottom_width;
  v_border_radius = i_border_radius;
  v_scale = i_scale;
  v_stroke_color = i_stroke_color;
  v_gradient = i_packed_params.xy;
  v_db_style = i_packed_params.zw;
  v_stroke_width = i_stroke_width;
}
)";

// These must match the vertex stage's outputs in name, type and the flat qualifier, or the program
// fails to link. They form their own piece because both fragment programs need them. v_size
// already includes the instance scale, while v_corner_radius and v_border_radius don't, so the
// rounded box multiplies its radii by the smaller axis of v_scale: a radius of 8 at scale (2, 3)
// becomes 16. Only v_local varies over the quad; the other inputs have the same value at all six
// corners. out_color takes colour with alpha already multiplied in.
constexpr std::string_view fragment_inputs = R"(
in vec2 v_local;
in vec2 v_size;
flat in uint v_shape_type;
in float v_corner_radius;
in vec4 v_fill_color;
in vec2 v_shadow_offset;
in float v_shadow_blur;
in vec4 v_shadow_color;
in float v_shadow_top;
in float v_shadow_bottom;
in vec4 v_border_radius;
in vec2 v_scale;
in vec4 v_stroke_color;
in vec2 v_gradient;
in vec2 v_db_style;
in float v_stroke_width;

layout(location = 0) out vec4 out_color;
)";

// Distances are in scaled units, negative inside and positive outside; min joins parts and max
// cuts one by another. Polygon functions keep the smallest squared distance, flip the sign at each
// edge crossing, and take one square root at the end. sd_ellipse swaps axes so that a >= b, then
// runs four Newton steps from 45 degrees. stretched() squeezes the point to a regular shape: with
// hx 60 and hy 30, p.x = 40 is measured as 20, so distances along the longer axis come out short.
// Kinds that shape_distance doesn't list fall through to the ellipse.
constexpr std::string_view distance_functions = R"(
float len2_safe(vec2 e) { return max(dot(e, e), 1e-12); }

float sd_box(vec2 p, vec2 b) {
  vec2 d = abs(p) - b;
  return length(max(d, vec2(0.0))) + min(max(d.x, d.y), 0.0);
}

float sd_rounded_box(vec2 p, vec2 b, float r) {
  vec2 q = abs(p) - b + vec2(r);
  return length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0) - r;
}

float sd_ellipse(vec2 p, float a, float b) {
  p = abs(p);
  if (abs(a - b) < 0.0001) return length(p) - a;
  if (a < b) {
    float t0 = a; a = b; b = t0;
    p = p.yx;
  }
  float t = 0.7853981633;
  for (int i = 0; i < 4; ++i) {
    float c = cos(t);
    float s = sin(t);
    float dx = a * c - p.x;
    float dy = b * s - p.y;
    float f = dx * (-a * s) + dy * (b * c);
    float fp = a * a * s * s + b * b * c * c - dx * a * c - dy * b * s;
    if (abs(fp) > 0.0001) t -= f / fp;
    t = clamp(t, 0.0, 1.5707963268);
  }
  float d = length(p - vec2(a * cos(t), b * sin(t)));
  return (p.x * p.x) / (a * a) + (p.y * p.y) / (b * b) < 1.0 ? -d : d;
}

float polygon_edge(vec2 p, vec2 vi, vec2 vj, inout float d, float s) {
  vec2 e = vj - vi;
  vec2 w = p - vi;
  vec2 b = w - e * clamp(dot(w, e) / len2_safe(e), 0.0, 1.0);
  d = min(d, dot(b, b));
  bool c1 = p.y >= vi.y;
  bool c2 = p.y < vj.y;
  bool c3 = e.x * w.y > e.y * w.x;
  if ((c1 && c2 && c3) || (!c1 && !c2 && !c3)) s = -s;
  return s;
}

float sd_pentagon(vec2 p, float hx, float hy) {
  if (min(hx, hy) <= 0.0001) return 1.0;
  vec2 v[5];
  for (int i = 0; i < 5; ++i) {
    float theta = -1.5707963268 + float(i) * 6.2831853072 / 5.0;
    v[i] = vec2(cos(theta) * hx, sin(theta) * hy);
  }
  float d = dot(p - v[0], p - v[0]);
  float s = 1.0;
  for (int i = 0, j = 4; i < 5; j = i, ++i) s = polygon_edge(p, v[i], v[j], d, s);
  return s * sqrt(d);
}

float sd_arrow_right(vec2 p, float hx, float hy) {
  float sh = 0.40 * hy;
  float k = min(0.70 * hx, 0.95 * hy);
  float e = hx - k;
  vec2 v[7] = vec2[7](vec2(-hx, -sh), vec2(e, -sh), vec2(e, -hy), vec2(hx, 0.0), vec2(e, hy), vec2(e, sh),
                      vec2(-hx, sh));
  float d = dot(p - v[0], p - v[0]);
  float s = 1.0;
  for (int i = 0, j = 6; i < 7; j = i, ++i) s = polygon_edge(p, v[i], v[j], d, s);
  return s * sqrt(d);
}

float sd_arrow_both(vec2 p, float hx, float hy) {
  float sh = 0.40 * hy;
  float k = min(0.45 * hx, 0.95 * hy);
  float jl = -hx + k;
  float jr = hx - k;
  vec2 v[10] = vec2[10](vec2(-hx, 0.0), vec2(jl, -hy), vec2(jl, -sh), vec2(jr, -sh), vec2(jr, -hy), vec2(hx, 0.0),
                        vec2(jr, hy), vec2(jr, sh), vec2(jl, sh), vec2(jl, hy));
  float d = dot(p - v[0], p - v[0]);
  float s = 1.0;
  for (int i = 0, j = 9; i < 10; j = i, ++i) s = polygon_edge(p, v[i], v[j], d, s);
  return s * sqrt(d);
}

float sd_triangle(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
  vec2 e0 = p1 - p0;
  vec2 e1 = p2 - p1;
  vec2 e2 = p0 - p2;
  vec2 v0 = p - p0;
  vec2 v1 = p - p1;
  vec2 v2 = p - p2;
  vec2 pq0 = v0 - e0 * clamp(dot(v0, e0) / len2_safe(e0), 0.0, 1.0);
  vec2 pq1 = v1 - e1 * clamp(dot(v1, e1) / len2_safe(e1), 0.0, 1.0);
  vec2 pq2 = v2 - e2 * clamp(dot(v2, e2) / len2_safe(e2), 0.0, 1.0);
  float s = sign(e0.x * e2.y - e0.y * e2.x);
  float dx = min(min(dot(pq0, pq0), dot(pq1, pq1)), dot(pq2, pq2));
  float dy = min(min(s * (v0.x * e0.y - v0.y * e0.x), s * (v1.x * e1.y - v1.y * e1.x)),
                 s * (v2.x * e2.y - v2.y * e2.x));
  return -sqrt(dx) * sign(dy);
}

float sd_isosceles(vec2 p, vec2 q) {
  p.x = abs(p.x);
  vec2 a = p - q * clamp(dot(p, q) / len2_safe(q), 0.0, 1.0);
  vec2 b = p - q * vec2(clamp(q.x != 0.0 ? p.x / q.x : 0.0, 0.0, 1.0), 1.0);
  float s = -sign(q.y);
  float dx = min(dot(a, a), dot(b, b));
  float dy = min(s * (p.x * q.y - p.y * q.x), s * (p.y - q.y));
  return -sqrt(dx) * sign(dy);
}

float sd_rhombus(vec2 p, vec2 b) {
  p = abs(p);
  vec2 t = b - 2.0 * p;
  float h = clamp((t.x * b.x - t.y * b.y) / len2_safe(b), -1.0, 1.0);
  float d = length(p - 0.5 * b * vec2(1.0 - h, 1.0 + h));
  return d * sign(p.x * b.y + p.y * b.x - b.x * b.y);
}

float sd_hexagon(vec2 p, float r) {
  const vec2 k = vec2(-0.866025404, 0.5);
  const float kz = 0.577350269;
  p = abs(p);
  p -= 2.0 * min(dot(k, p), 0.0) * k;
  p -= vec2(clamp(p.x, -kz * r, kz * r), r);
  return length(p) * sign(p.y);
}

float sd_octagon(vec2 p, float r) {
  const vec2 k = vec2(-0.9238795325, 0.3826834324);
  const float kz = 0.4142135624;
  p = abs(p);
  p -= 2.0 * min(dot(k, p), 0.0) * k;
  p -= 2.0 * min(dot(vec2(-k.x, k.y), p), 0.0) * vec2(-k.x, k.y);
  p -= vec2(clamp(p.x, -kz * r, kz * r), r);
  return length(p) * sign(p.y);
}

float sd_star(vec2 p, float r, float rf) {
  const vec2 k1 = vec2(0.809016994, -0.587785252);
  const vec2 k2 = vec2(-0.809016994, -0.587785252);
  p.y = -p.y;
  p.x = abs(p.x);
  p -= 2.0 * max(dot(k1, p), 0.0) * k1;
  p -= 2.0 * max(dot(k2, p), 0.0) * k2;
  p.x = abs(p.x);
  p.y -= r;
  vec2 ba = rf * vec2(-k1.y, k1.x) - vec2(0.0, 1.0);
  float h = clamp(dot(p, ba) / dot(ba, ba), 0.0, r);
  return length(p - ba * h) * sign(p.y * ba.x - p.x * ba.y);
}

float stretched(uint kind, vec2 p, float hx, float hy) {
  float m = min(hx, hy);
  if (m <= 0.0001) return 1.0;
  vec2 stretch = vec2(hx / m, hy / m);
  vec2 q = p / stretch;
  float d;
  if (kind == 8u) {
    d = sd_hexagon(q, 0.86602540 * m);
  } else if (kind == 9u) {
    d = sd_star(q, m, 0.382);
  } else {
    d = sd_octagon(q, 0.92387953 * m);
  }
  return d * min(stretch.x, stretch.y);
}

float sd_cloud(vec2 p, float hx, float hy) {
  vec2 n = p / max(vec2(hx, hy), vec2(1e-6));
  float d = 1e9;
  d = min(d, length(n - vec2(-0.70, 0.13)) - 0.42);
  d = min(d, length(n - vec2(-0.24, -0.25)) - 0.40);
  d = min(d, length(n - vec2(0.21, -0.38)) - 0.48);
  d = min(d, length(n - vec2(0.01, 0.01)) - 0.16);
  d = min(d, length(n - vec2(-0.10, 0.42)) - 0.35);
  d = min(d, length(n - vec2(0.30, 0.38)) - 0.35);
  d = min(d, length(n - vec2(0.71, 0.14)) - 0.42);
  return d * min(hx, hy);
}

float sd_document_body(vec2 p, float hx, float hy) {
  float m = min(hx, hy);
  float body = sd_rounded_box(p, vec2(hx, hy), 0.12 * m);
  float fold = 0.25 * 2.0 * hy;
  vec2 d0 = vec2(hx - fold, -hy);
  return max(body, dot(p - d0, vec2(1.0, -1.0)) * 0.7071067811865476);
}

float shape_distance(uint kind, vec2 p, vec2 half_size, float corner_radius, vec2 scale) {
  float hx = half_size.x;
  float hy = half_size.y;
  float m = min(hx, hy);
  if (kind == 1u) return sd_box(p, half_size);
  if (kind == 2u) return sd_rounded_box(p, half_size, corner_radius * min(scale.x, scale.y));
  if (kind == 4u) return sd_document_body(p, hx, hy);
  if (kind == 5u) return sd_isosceles(p + vec2(0.0, hy), vec2(hx, 2.0 * hy));
  if (kind == 6u) return sd_rhombus(p, half_size);
  if (kind == 7u) return sd_pentagon(p, hx, hy);
  if (kind == 8u || kind == 9u || kind == 10u) return stretched(kind, p, hx, hy);
  if (kind == 11u) return sd_arrow_right(p, hx, hy);
  if (kind == 12u) return sd_arrow_right(vec2(-p.x, p.y), hx, hy);
  if (kind == 13u) return sd_cloud(p, hx, hy);
  if (kind == 14u) {
    float t = 0.40 * m;
    return min(sd_box(p, vec2(hx, t)), sd_box(p, vec2(t, hy)));
  }
  if (kind == 15u) {
    float c = clamp(0.30 * hx, 1e-6, max(0.45 * hy, 1e-6));
    float body = sd_box(p, vec2(hx, hy - c));
    float top = sd_ellipse(p - vec2(0.0, -(hy - c)), hx, c);
    float bottom = sd_ellipse(p - vec2(0.0, hy - c), hx, c);
    return min(body, min(top, bottom));
  }
  if (kind == 16u) return sd_arrow_both(p, hx, hy);
  if (kind == 17u) {
    float th = 0.40 * hy;
    vec2 body_half = vec2(hx, hy - th / 2.0);
    float body = sd_rounded_box(p - vec2(0.0, -th / 2.0), body_half, 0.18 * min(body_half.x, body_half.y));
    vec2 tip = vec2(-0.50 * hx, hy);
    vec2 a = vec2(-0.50 * hx, hy - th);
    vec2 b = vec2(-0.17 * hx, hy - th);
    a += 0.30 * (a - tip);
    b += 0.30 * (b - tip);
    return min(body, sd_triangle(p, tip, a, b));
  }
  return sd_ellipse(p, hx, hy);
}
)";

constexpr std::string_view main_fragment = R"(
float gauss_step(float x) {
  if (x > 1.5) return 0.0;
  if (x < -1.5) return 1.0;
  if (x > 0.5) return 0.5625 - (x * x * x / 6.0 - 0.75 * x * x + 1.125 * x);
  if (x > -0.5) return 0.5 - (0.75 * x - x * x * x / 3.0);
  return 0.4375 + (-x * x * x / 6.0 - 0.75 * x * x - 1.125 * x);
}

float box_falloff(float v, float h, float sigma) {
  return 1.0 - abs(gauss_step(1.5 * (-h - v) / sigma) - gauss_step(1.5 * (v - h) / sigma));
}

float falloff(float d, float blur) {
  if (blur <= 0.0) return 0.0;
  if (d <= 0.0) return 1.0;
  float sigma = 0.4 * blur;
  return exp(-d * d / (2.0 * sigma * sigma));
}

float segment_distance(vec2 p, vec2 a, vec2 b) {
  vec2 pa = p - a;
  vec2 ba = b - a;
  float h = clamp(dot(pa, ba) / len2_safe(ba), 0.0, 1.0);
  return length(pa - ba * h);
}

float shadow_value(uint kind, vec2 q, float hx, float hy) {
  float blur = v_shadow_blur;
  if (kind == 1u) {
    float sigma = 0.7 * blur;
    return box_falloff(q.x, hx, sigma) * box_falloff(q.y, hy, sigma);
  }
  if (kind == 2u) {
    float scale_min = min(v_scale.x, v_scale.y);
    vec4 r = v_border_radius * scale_min;
    float radius = q.x < 0.0 ? (q.y < 0.0 ? r.z : r.w) : (q.y < 0.0 ? r.x : r.y);
    return falloff(sd_rounded_box(q, vec2(hx, hy), radius), blur);
  }
  if (kind == 14u) return falloff(sd_ellipse(q, hx, hy), blur);
  return falloff(shape_distance(kind, q, vec2(hx, hy), v_corner_radius, v_scale), blur);
}

void main() {
  uint kind = v_shape_type;
  vec2 p = v_local;
  float hx = v_size.x * 0.5;
  float hy = v_size.y * 0.5;
  float m = min(hx, hy);
  float dist = shape_distance(kind, p, vec2(hx, hy), v_corner_radius, v_scale);

  // Derivatives in uniform control flow, for every type.
  float fw = fwidth(dist);
  vec2 fp = fwidth(p);
  float aa = 0.75 * fw;
  if (kind == 15u) aa = max(aa, 0.6 * (fp.x + fp.y));
  float coverage = 1.0 - smoothstep(-aa, aa, dist);

  vec4 fill = v_fill_color;
  bool gradient = v_gradient.x > 0.5;
  if (gradient) {
    vec2 n = p / max(vec2(hx, hy), vec2(1e-6));
    float t = v_gradient.x < 1.5 ? dot(n, vec2(cos(v_gradient.y), sin(v_gradient.y))) * 0.5 + 0.5 : length(n);
    fill = mix(v_fill_color, v_stroke_color, clamp(t, 0.0, 1.0));
  }
  vec4 result = vec4(fill.rgb * fill.a, fill.a) * coverage;
  if (v_stroke_width > 0.0 && !gradient) {
    float band = coverage * smoothstep(-aa, aa, dist + v_stroke_width);
    vec4 stroke = vec4(v_stroke_color.rgb * v_stroke_color.a, v_stroke_color.a) * coverage;
    result = mix(result, stroke, band);
  }

  if (kind == 4u) {
    float fold = 0.5 * hy;
    float w = 0.015 * m;
    float T = 1.5 * w;
    float e = 0.375 * (fp.x + fp.y);
    float cr = 0.12 * m;
    vec2 F = vec2(hx - fold, -hy + fold);
    vec2 top_point = vec2(hx - fold, -hy);
    vec2 right_point = vec2(hx, -hy + fold);
    vec2 arc_centre = F + vec2(cr, -cr);
    float d1 = segment_distance(p, vec2(F.x, F.y - cr), top_point);
    float d2 = segment_distance(p, vec2(F.x + cr, F.y), right_point);
    vec2 off = p - arc_centre;
    float d3 = (off.x <= e && off.y >= -e) ? abs(length(off) - cr) : 1000.0;
    float d4 = segment_distance(p, top_point, right_point);
    float fold_alpha = (1.0 - smoothstep(-e, e, min(min(d1, d2), min(d3, d4)) - T)) * coverage;
    result = mix(result, vec4(0.0, 0.0, 0.0, 1.0), fold_alpha);

    vec2 label_size = vec2(1.5 * hx, 0.5 * hy);
    float label = sd_rounded_box(p - vec2(-0.5 * hx, -0.4 * hy), label_size * 0.5,
                                 0.2 * min(label_size.x, label_size.y));
    float label_alpha = 1.0 - smoothstep(-e, e, abs(label) - T);
    result = mix(result, vec4(0.0, 0.0, 0.0, 1.0), label_alpha);

    float lines = 0.0;
    for (int i = 0; i < 3; ++i) {
      float y = 0.1 * hy + float(i) * 0.25 * hy;
      float d = segment_distance(p, vec2(-0.6 * hx, y), vec2(0.6 * hx, y));
      lines = max(lines, 1.0 - smoothstep(-e, e, d - T));
    }
    result = mix(result, vec4(0.0, 0.0, 0.0, 1.0), lines * coverage);

    float border_alpha = (1.0 - smoothstep(-e, e, abs(dist) - T)) * smoothstep(-T, T, label);
    result = mix(result, vec4(0.0, 0.0, 0.0, 1.0), border_alpha);
  }

  if (v_shadow_blur > 0.001 && v_shadow_color.a > 0.001) {
    vec2 q = p - v_shadow_offset;
    float value = shadow_value(kind, q, hx, hy);
    float mask = 0.0;
    if (q.y >= -hy) {
      float u = smoothstep(-hy, 2.0 * hy, q.y);
      float W = hx * mix(v_shadow_top, v_shadow_bottom, u);
      mask = 1.0 - smoothstep(W, W + 0.1 * hx, abs(q.x));
    }
    vec4 shadow = vec4(v_shadow_color.rgb * v_shadow_color.a, v_shadow_color.a) * value * mask;
    result = result + shadow * (1.0 - result.a);
  }

  if (result.a < 0.001) {
    if (dist > 0.0) discard;
    result = vec4(0.0);
  }
  out_color = result;
}
)";

// The discard is what shapes the mask: the quad is padded beyond the outline, so without it the
// padding would be marked too. Calling the same shape_distance as the colour program keeps both
// outlines equal, but this edge is hard. A pixel at dist 0.5 with fwidth 1 still gets about 7
// percent coverage in the colour program, yet is dropped here. Shadow and stroke have no effect on
// the mask. A pentagon, hexagon, star or octagon of zero size has distance 1.0 everywhere and so
// leaves nothing.
constexpr std::string_view stencil_fragment = R"(
void main() {
  float dist = shape_distance(v_shape_type, v_local, v_size * 0.5, v_corner_radius, v_scale);
  if (dist > 0.0) discard;
  out_color = vec4(0.0);
}
)";

// Joins GLSL pieces into one source text in the order given. GLSL needs a function declared before
// it is called, so callers must list helpers ahead of the code that uses them. The pieces are
// copied into the returned string, so the views need to stay valid only during the call.
std::string program(std::initializer_list<std::string_view> pieces) {
  // GLSL requires the version directive ahead of everything but comments and blank space, so it is
  // written here once and no piece may carry its own. The newline ends the directive before the
  // first piece begins.
  std::string text = "#version 330 core\n";
  // No separator is added between pieces. The raw strings in this file open with a line break
  // right after the parenthesis, which keeps the last line of one piece apart from the first line
  // of the next.
  for (const std::string_view piece : pieces) text += piece;
  return text;
}

}  // namespace

// Builds the text for one vertex entry point and two fragment entry points. Both fragment programs
// read the outputs of the same vertex stage, so a change to those outputs has to suit the colour
// pass and the stencil mask alike. The sources are assembled afresh on each call.
gpu::ShaderModuleDescriptor shape_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "shape_shader";
  // The vertex program leaves out fragment_inputs, since that piece would declare the v_ names a
  // second time, as inputs. Both fragment programs put distance_functions after the inputs and
  // before their own main; main_fragment also calls len2_safe and sd_rounded_box directly.
  // main_fragment and stencil_fragment each define main and so can't be joined in one program. A
  // new helper that both passes need belongs in distance_functions.
  descriptor.entry_points = {
      {"vs_main", gpu::ShaderStage::vertex, program({renderer::camera_uniform_glsl, vertex_stage})},
      {"fs_main", gpu::ShaderStage::fragment,
       program({renderer::camera_uniform_glsl, fragment_inputs, distance_functions, main_fragment})},
      {"fs_stencil_mask", gpu::ShaderStage::fragment,
       program({renderer::camera_uniform_glsl, fragment_inputs, distance_functions, stencil_fragment})},
  };
  // GLSL 330 has no binding qualifier for uniform blocks, so the block is tied to its slot from
  // outside the shader, by name. The name here must therefore stay equal to the block name in the
  // GLSL text; the vertex stage depends on the camera for zoom and view_proj.
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}};
  return descriptor;
}

}  // namespace quillmere::plugins::shape_element
