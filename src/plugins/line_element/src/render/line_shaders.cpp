// The connector programs. Enumerations and cap flags arrive as floats and are read with int(round(x));
// integer division and remainder are taken on non-negative ints only, where GLSL and WGSL agree.

#include "render/line_shaders.hpp"

#include <string>
#include <string_view>

#include "quillmere/renderer/runtime/camera_glsl.hpp"

namespace quillmere::plugins::line_element {
namespace {

// GLSL wants the version ahead of all other code, so stage_source puts this line first. Version
// 330 accepts locations on vertex inputs and fragment outputs; the varyings carry none and are
// matched between the stages by name.
constexpr std::string_view version_line = "#version 330 core\n";

// Follows the camera block (renderer/runtime/camera_glsl.hpp) in both line stages.
constexpr std::string_view perp_function = R"(
vec2 perp(vec2 v) { return vec2(-v.y, v.x); }
)";

// The varyings shared by both line stages. The flat ones are constant over a sub-segment's quad, so the
// provoking-vertex convention does not matter.
constexpr std::string_view line_varyings = R"(
VARYING vec4 v_color;
VARYING vec2 v_world_pos;
VARYING float v_side;
flat VARYING vec4 v_segment;   // xy segment start, zw segment end (a corner: outer1, outer2)
flat VARYING vec4 v_line_ends; // xy the instance's p0, zw its p3 (a corner: tip, corner point)
flat VARYING vec4 v_dirs;      // xy arrow_dir_start, zw arrow_dir_end
flat VARYING vec4 v_params;    // thickness, pattern, arrow mode, pattern spacing
flat VARYING vec4 v_caps;      // cap flags, gap rotation, segment offset
flat VARYING vec4 v_gap;       // gap centre xy, half size zw
)";

// Spreads each sub-segment of a cubic into a quad of six vertices. gl_VertexID / 6 is the
// sub-segment i and the remainder the corner c, so vertex 20 is corner 2 of sub-segment 3.
// Vertices past i_segment_count collapse into one point and cover nothing, so instances with
// different counts can share a draw. An arrow mode below -0.5 marks a corner piece: i_p0 is then
// the corner point, i_p1 and i_p2 are the directions of its two strokes, and several varyings
// change meaning. The fragment stage tests the same -0.5 limit, so both must change together.
constexpr std::string_view line_vertex_body = R"(
layout(location = 0) in vec2 i_p0;
layout(location = 1) in vec2 i_p1;
layout(location = 2) in vec2 i_p2;
layout(location = 3) in vec2 i_p3;
layout(location = 4) in vec4 i_color;
layout(location = 5) in float i_thickness;
layout(location = 6) in float i_segment_count;
layout(location = 7) in float i_arrow_mode;
layout(location = 8) in float i_arrow_style;
layout(location = 9) in float i_line_pattern;
layout(location = 10) in float i_pattern_offset;
layout(location = 11) in float i_pattern_spacing;
layout(location = 12) in vec2 i_arrow_dir_start;
layout(location = 13) in vec2 i_arrow_dir_end;
layout(location = 14) in vec2 i_caps_stroke;
layout(location = 15) in vec4 i_gap_data;

vec2 bezier(float t) {
  float u = 1.0 - t;
  return u * u * u * i_p0 + 3.0 * u * u * t * i_p1 + 3.0 * u * t * t * i_p2 + t * t * t * i_p3;
}

vec2 bezier_derivative(float t) {
  float u = 1.0 - t;
  return 3.0 * u * u * (i_p1 - i_p0) + 6.0 * u * t * (i_p2 - i_p1) + 3.0 * t * t * (i_p3 - i_p2);
}

vec2 normal_of(vec2 d) {
  vec2 n = perp(d);
  float l = length(n);
  return l <= 0.001 ? vec2(0.0, 1.0) : n / l;
}

vec2 tangent_of(vec2 d) {
  float l = length(d);
  return l < 0.001 ? vec2(1.0, 0.0) : d / l;
}

// The arc length of [a, b] by Simpson's rule over six intervals.
float arc_length(float a, float b) {
  float h = (b - a) / 6.0;
  float sum = length(bezier_derivative(a)) + 4.0 * length(bezier_derivative(a + h)) +
              2.0 * length(bezier_derivative(a + 2.0 * h)) + 4.0 * length(bezier_derivative(a + 3.0 * h)) +
              2.0 * length(bezier_derivative(a + 4.0 * h)) + 4.0 * length(bezier_derivative(a + 5.0 * h)) +
              length(bezier_derivative(b));
  return sum * h / 3.0;
}

void pass_instance() {
  v_color = i_color;
  v_params = vec4(i_thickness, i_line_pattern, i_arrow_mode, i_pattern_spacing);
  v_gap = i_gap_data;
}

void degenerate() {
  gl_Position = vec4(0.0, 0.0, 0.0, 1.0);
  v_color = vec4(0.0);
  v_world_pos = vec2(0.0);
  v_side = 0.0;
  v_segment = vec4(0.0);
  v_line_ends = vec4(0.0);
  v_dirs = vec4(0.0);
  v_params = vec4(0.0);
  v_caps = vec4(0.0, 0.0, i_pattern_offset, 0.0);
  v_gap = vec4(0.0);
}

void emit(vec2 world, float side) {
  vec4 clip = camera.view_proj * vec4(world, 0.0, 1.0);
  gl_Position = vec4(clip.xy, 0.0, 1.0);
  v_world_pos = world;
  v_side = side;
}

void corner_vertex(int c) {
  float zoom = camera.zoom;
  vec2 corner = i_p0;
  vec2 d1 = i_p1;
  vec2 d2 = i_p2;
  float half_width = max(i_thickness * 0.5, 0.5 / zoom);
  float px = 1.0 / zoom;
  float sign_turn = (d1.x * d2.y - d1.y * d2.x) > 0.0 ? -1.0 : 1.0;
  vec2 n1 = perp(d1) * sign_turn;
  vec2 n2 = perp(d2) * sign_turn;
  vec2 sum = n1 + n2;
  // A full reversal has no bisector; the arriving direction stands in so nothing turns into NaN.
  vec2 b = length(sum) < 1e-6 ? d1 : normalize(sum);
  vec2 bn = perp(b);
  float cosine = max(abs(dot(b, n1)), 0.1);
  float miter = min(half_width / cosine, half_width * 4.0);
  float h = max(half_width - 0.75 * px, 0.25 * px);
  vec2 outer1 = corner + n1 * h;
  vec2 outer2 = corner + n2 * h;
  vec2 tip = corner + b * min(h / cosine, h * 4.0);
  vec2 back = corner - b * 2.0 * px;
  vec2 front = corner + b * (miter + 2.0 * px);
  float w = half_width + 2.0 * px;
  vec2 points[6] = vec2[6](back - bn * w, back + bn * w, front - bn * w, back + bn * w, front + bn * w, front - bn * w);
  float sides[6] = float[6](-1.0, 1.0, -1.0, 1.0, 1.0, -1.0);
  emit(points[c], sides[c]);
  pass_instance();
  v_segment = vec4(outer1, outer2);
  v_line_ends = vec4(tip, corner);
  v_dirs = vec4(d1, d2);
  v_params.z = -1.0;
  v_caps = vec4(0.0, i_caps_stroke.y, i_pattern_offset, 0.0);
}

// The length of one repeat of the instance's pattern in world units, as the fragment stage lays it out;
// 0 for a solid line.
float pattern_repeat() {
  int pattern = int(round(i_line_pattern));
  if (pattern == 3) return 4.0 * i_thickness;
  if (pattern != 1 && pattern != 2) return 0.0;
  float default_period = pattern == 1 ? 12.0 * i_thickness : 3.0 * i_thickness;
  if (i_pattern_spacing > 0.0) return i_pattern_spacing;
  if (i_pattern_spacing < -1.0) return -i_pattern_spacing;
  return default_period;
}

// How many of its sub-segments a cubic is drawn with at this zoom: all of them, unless its control polygon
// (never shorter than the curve) is shorter on screen than one pixel per sub-segment; then one per pixel
// of it. Sub-segments under a pixel long draw nothing the fewer ones would not, yet each costs its quad.
// A pattern whose repeat shows two pixels or more keeps every sub-segment, since its dashes are laid out
// along them; a finer one cannot show its dashes apart anyway.
float shown_segment_count() {
  if (pattern_repeat() * camera.zoom >= 2.0) return i_segment_count;
  float reach = (length(i_p1 - i_p0) + length(i_p2 - i_p1) + length(i_p3 - i_p2)) * camera.zoom;
  return min(i_segment_count, max(ceil(reach), 1.0));
}

void main() {
  int v = gl_VertexID;
  int i = v / 6;
  int c = v - i * 6;
  if (float(i) >= i_segment_count) {
    degenerate();
    return;
  }
  if (i_arrow_mode < -0.5) {
    corner_vertex(c);
    return;
  }
  float n = shown_segment_count();
  if (float(i) >= n) {
    degenerate();
    return;
  }
  float zoom = camera.zoom;
  int count = int(round(n));
  float t0 = float(i) / n;
  float t1 = float(i + 1) / n;
  vec2 s0 = bezier(t0);
  vec2 s1 = bezier(t1);
  vec2 d0 = bezier_derivative(t0);
  vec2 d1 = bezier_derivative(t1);

  // The length along the curve before this sub-segment places a pattern's dashes; a solid line reads
  // none, and the sum costs a pass over every earlier sub-segment per vertex.
  float accumulated = 0.0;
  if (int(round(i_line_pattern)) != 0) {
    for (int k = 0; k < i; ++k) accumulated += arc_length(float(k) / n, float(k + 1) / n);
  }

  vec2 n0 = normal_of(d0);
  vec2 n1 = normal_of(d1);
  float half_width = max(i_thickness * 0.5, 0.5 / zoom);
  float aa = 1.0 / zoom;
  float ext = half_width + aa;
  int pattern = int(round(i_line_pattern));
  if (pattern == 3) ext += 0.4 * i_thickness;

  int flags = int(round(i_caps_stroke.x));
  if (i_pattern_spacing < -0.5 && n > 1.0) {
    if (i != 0) flags &= ~2;
    if (i != count - 1) flags &= ~4;
    if ((flags & 1) != 0) {
      flags &= ~1;
      if (i == 0) flags |= 8;
      if (i == count - 1) flags |= 16;
    }
  }
  float start_cap = ((flags & 1) != 0 || (flags & 8) != 0) ? ext : 0.0;
  float end_cap = ((flags & 1) != 0 || (flags & 16) != 0) ? ext : 0.0;

  int mode = int(round(i_arrow_mode));
  float start_clip = 0.0;
  float end_clip = 0.0;
  float chord = length(i_p3 - i_p0);
  if (n <= 1.0 && chord > 0.0) {
    vec2 u = (i_p3 - i_p0) / chord;
    vec2 w = perp(u);
    if (mode != 2 && mode != 3 && length(i_arrow_dir_start) > 0.01) {
      vec2 cn = i_arrow_dir_start;
      start_clip = min(ext * abs(dot(w, cn)) / max(abs(dot(u, cn)), 0.001), 4.0 * i_thickness + 2.0 * aa);
    }
    if (mode != 1 && mode != 3 && length(i_arrow_dir_end) > 0.01) {
      vec2 cn = i_arrow_dir_end;
      end_clip = min(ext * abs(dot(w, cn)) / max(abs(dot(u, cn)), 0.001), 4.0 * i_thickness + 2.0 * aa);
    }
  }
  float dot_extension = (pattern == 2 && i_pattern_spacing < -0.5) ? half_width + 2.0 / zoom : 0.0;

  vec2 tangent0 = tangent_of(d0);
  vec2 tangent1 = tangent_of(d1);
  vec2 start_point = s0 - tangent0 * (start_cap + start_clip + dot_extension);
  vec2 end_point = s1 + tangent1 * (end_cap + end_clip);
  vec2 points[6] = vec2[6](start_point - n0 * ext, start_point + n0 * ext, end_point - n1 * ext,
                           start_point + n0 * ext, end_point + n1 * ext, end_point - n1 * ext);
  float sides[6] = float[6](-1.0, 1.0, -1.0, 1.0, 1.0, -1.0);
  emit(points[c], sides[c]);
  pass_instance();
  v_segment = vec4(s0, s1);
  v_line_ends = vec4(i_p0, i_p3);
  v_dirs = vec4(i_arrow_dir_start, i_arrow_dir_end);
  v_caps = vec4(float(flags), i_caps_stroke.y, accumulated + i_pattern_offset, 0.0);
}
)";

// Works out how much of a pixel the stroke covers. Under an arrow head it is cut early: with
// thickness 2 the head is 8 long and the cut starts 7 behind the end point, so the two overlap by
// 1 and no gap shows. Caps, the gap and the pattern follow in that order. Strokes thinner than a
// pixel are kept one pixel wide and faded by thin instead: thickness 0.5 at zoom 1 gives alpha
// times 0.5, with 0.3 as the lowest factor. Pixels with next to no coverage are discarded.
constexpr std::string_view line_fragment_body = R"(
layout(location = 0) out vec4 out_color;

// The period of a dashed or dotted pattern from the instance's spacing.
float pattern_period(float spacing, float default_period) {
  if (spacing > 0.0) return spacing;
  if (spacing < -1.0) return -spacing;
  return default_period;
}

float segment_distance(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float l2 = dot(ab, ab);
  float t = l2 > 0.0 ? clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
  return length(p - (a + ab * t));
}

bool in_triangle(vec2 p, vec2 a, vec2 b, vec2 c) {
  vec2 v0 = c - a;
  vec2 v1 = b - a;
  vec2 v2 = p - a;
  float d00 = dot(v0, v0);
  float d01 = dot(v0, v1);
  float d02 = dot(v0, v2);
  float d11 = dot(v1, v1);
  float d12 = dot(v1, v2);
  float denominator = d00 * d11 - d01 * d01;
  if (abs(denominator) < 1e-12) return false;
  float inv = 1.0 / denominator;
  float u = (d11 * d02 - d01 * d12) * inv;
  float v = (d00 * d12 - d01 * d02) * inv;
  return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
}

void corner_fragment(vec2 p, float aa, float thin) {
  float zoom = camera.zoom;
  float thickness = v_params.x;
  int pattern = int(round(v_params.y));
  if (pattern == 1) {
    float period = pattern_period(v_params.w, 12.0 * thickness);
    if (period > 0.0 && fract(v_caps.z / period) > 0.5) discard;
  }
  vec2 outer1 = v_segment.xy;
  vec2 outer2 = v_segment.zw;
  vec2 tip = v_line_ends.xy;
  vec2 corner = v_line_ends.zw;
  float coverage = 1.0;
  if (!in_triangle(p, corner, outer1, tip) && !in_triangle(p, corner, tip, outer2)) {
    float edge = min(segment_distance(p, outer1, tip), segment_distance(p, tip, outer2));
    coverage = 1.0 - smoothstep(0.0, 1.5 / zoom, edge);
  }
  float across = min(abs(dot(p - corner, perp(v_dirs.xy))), abs(dot(p - corner, perp(v_dirs.zw))));
  float distance_out = across - max(thickness * 0.5, 0.5 / zoom);
  coverage = min(coverage, 1.0 - smoothstep(-aa, aa, distance_out));
  if (coverage < 0.01) discard;
  out_color = vec4(v_color.rgb, v_color.a * coverage * thin);
}

void main() {
  // Derivatives first: they must be taken while every pixel of the quad still runs.
  vec2 dx = dFdx(v_world_pos);
  vec2 dy = dFdy(v_world_pos);
  float px = length(vec2(dx.x, dy.y));
  float aa = 0.75 * px;
  float zoom = camera.zoom;
  vec2 p = v_world_pos;
  float thickness = v_params.x;
  int pattern = int(round(v_params.y));
  int mode = int(round(v_params.z));
  float spacing = v_params.w;
  float thin = clamp(thickness * zoom, 0.3, 1.0);

  if (v_params.z < -0.5) {
    corner_fragment(p, aa, thin);
    return;
  }

  vec2 s0 = v_segment.xy;
  vec2 s1 = v_segment.zw;
  vec2 line_p0 = v_line_ends.xy;
  vec2 line_p3 = v_line_ends.zw;
  vec2 dir_start = v_dirs.xy;
  vec2 dir_end = v_dirs.zw;
  bool end_arrow = mode == 1 || mode == 3;
  bool start_arrow = mode == 2 || mode == 3;

  // The stroke stops half a thickness under an arrow head, which is drawn over it.
  float arrow_length = 4.0 * thickness;
  float inset = 0.5 * thickness;
  if (end_arrow) {
    vec2 base = line_p3 - dir_end * (arrow_length - inset);
    if (dot(p - base, dir_end) > 0.0 && length(p - line_p3) < 1.5 * arrow_length) discard;
  }
  if (start_arrow) {
    vec2 base = line_p0 - dir_start * (arrow_length - inset);
    if (dot(p - base, dir_start) > 0.0 && length(p - line_p0) < 1.5 * arrow_length) discard;
  }

  float half_width = max(thickness * 0.5, 0.5 / zoom);
  float segment_length = length(s1 - s0);
  vec2 u = (s1 - s0) / max(segment_length, 0.0001);
  float along = dot(p - s0, u);

  // Neighbouring pieces meet exactly on their common bisector.
  bool start_clipped = !start_arrow && length(dir_start) > 0.01;
  bool end_clipped = !end_arrow && length(dir_end) > 0.01;
  if (start_clipped && dot(p - s0, dir_start) < 0.0) discard;
  if (end_clipped && dot(p - s1, dir_end) < 0.0) discard;

  int flags = int(round(v_caps.x));
  bool start_round = (flags & 1) != 0 || (flags & 8) != 0;
  bool end_round = (flags & 1) != 0 || (flags & 16) != 0;
  float centre_distance;
  if (along < 0.0 && start_round) {
    centre_distance = length(p - s0);
  } else if (along > segment_length && end_round) {
    centre_distance = length(p - s1);
  } else {
    float t = along;
    if (!start_clipped) t = max(t, 0.0);
    if (!end_clipped) t = min(t, segment_length);
    centre_distance = length(p - (s0 + u * t));
  }
  float coverage = 1.0 - smoothstep(-aa, aa, centre_distance - half_width);

  if ((flags & 2) != 0 && length(s0 - line_p0) < 0.1 && along < 2.0 * aa) {
    coverage *= smoothstep(0.0, 2.0 * aa, along);
  }
  float back = segment_length - along;
  if ((flags & 4) != 0 && length(s1 - line_p3) < 0.1 && back < 2.0 * aa) {
    coverage *= smoothstep(0.0, 2.0 * aa, back);
  }
  if (pattern != 3 && coverage <= 0.01) discard;

  // The gap is tested on the centre line's point, so the cut runs straight across the stroke.
  if (v_gap.z > 0.0 && v_gap.w > 0.0 && dot(s1 - s0, s1 - s0) > 0.001) {
    vec2 relative = s0 + u * along - v_gap.xy;
    float rotation = v_caps.y;
    float cr = cos(rotation);
    float sr = sin(rotation);
    vec2 local = vec2(relative.x * cr + relative.y * sr, -relative.x * sr + relative.y * cr);
    float gap_dx = v_gap.z - abs(local.x);
    float gap_dy = v_gap.w - abs(local.y);
    if (gap_dx > 0.0 && gap_dy > 0.0) {
      float edge = min(gap_dx, gap_dy);
      if (edge > 0.25 * px) discard;
      coverage *= 1.0 - smoothstep(0.0, 0.25 * px, edge);
    }
  }

  bool continuous = spacing < 0.0;
  float offset = v_caps.z;
  if (pattern == 2) {
    float period = pattern_period(spacing, 3.0 * thickness);
    if (period > 0.0) {
      float radius = half_width;
      float t = clamp(along, 0.0, segment_length);
      float k = floor((offset + t) / period);
      float centre = k * period - offset + period * 0.5;
      if (continuous) {
        if (centre > segment_length - 0.1 * period) discard;
      } else if (centre - radius < 0.0 || centre + radius > segment_length) {
        float visible = min(centre + radius, segment_length) - max(centre - radius, 0.0);
        if (visible < thickness) discard;
      }
      coverage = 1.0 - smoothstep(-aa, aa, length(p - (s0 + u * centre)) - radius);
    }
  } else if (pattern == 1) {
    float period = pattern_period(spacing, 12.0 * thickness);
    if (period > 0.0) {
      float dash = period * 0.5;
      float t = clamp(along, 0.0, segment_length);
      float k = floor((offset + t) / period);
      float centre = k * period - offset + period * 0.25;
      if (!continuous && (centre - dash * 0.5 < 0.0 || centre + dash * 0.5 > segment_length)) {
        float visible = min(centre + dash * 0.5, segment_length) - max(centre - dash * 0.5, 0.0);
        if (visible < thickness) discard;
      }
      float x = along - centre;
      float y = dot(p - s0, perp(u));
      float box = max(abs(x) - dash * 0.5, abs(y) - half_width);
      coverage = 1.0 - smoothstep(-aa, aa, box);
      float edge = dash * 0.5 - abs(x);
      if (edge < aa) coverage *= smoothstep(0.0, aa, edge);
    }
  } else if (pattern == 3) {
    float amplitude = 0.4 * thickness;
    float wavelength = 4.0 * thickness;
    float wave_half = 0.7 * half_width;
    float phase = wavelength > 0.0 ? 2.0 * 3.14159265359 * (offset + along) / wavelength : 0.0;
    float wave = sin(phase) * amplitude;
    float wave_distance = abs(dot(p - s0, perp(u)) - wave) - wave_half;
    coverage = 1.0 - smoothstep(-aa, aa, wave_distance);
  }
  if (coverage <= 0.01) discard;
  out_color = vec4(v_color.rgb, v_color.a * coverage * thin);
}
)";

// The flat values are the same at all six vertices of a quad, so the fragment stage gets the
// instance's tip, direction, thickness and style unchanged. Only v_color and v_world_pos are
// interpolated, and of these the colour is equal at all corners anyway.
constexpr std::string_view arrow_varyings = R"(
VARYING vec4 v_color;
VARYING vec2 v_world_pos;
flat VARYING vec4 v_tip_direction;  // xy tip, zw direction
flat VARYING vec2 v_shape;          // thickness, style
)";

// Makes one quad that has room for any head style. It reaches 4 thicknesses behind the tip, 1 in
// front and 2.5 to either side, plus one pixel all round: thickness 2 at zoom 1 gives 9 back, 3
// forward and 6 sideways. i_direction is used as it comes, without normalising, so it must have
// length 1 for these sizes to hold. A zero direction puts all corners on the tip, and nothing is
// drawn.
constexpr std::string_view arrow_vertex_body = R"(
layout(location = 0) in vec2 i_tip;
layout(location = 1) in vec2 i_direction;
layout(location = 2) in vec4 i_color;
layout(location = 3) in float i_thickness;
layout(location = 4) in float i_style;

void main() {
  int c = gl_VertexID - (gl_VertexID / 6) * 6;
  float aa = 1.0 / camera.zoom;
  vec2 n = perp(i_direction);
  vec2 back = i_tip - i_direction * (4.0 * i_thickness + aa);
  vec2 front = i_tip + i_direction * (i_thickness + aa);
  float w = 2.0 * i_thickness + 0.5 * i_thickness + aa;
  vec2 points[6] = vec2[6](back - n * w, back + n * w, front - n * w, back + n * w, front + n * w, front - n * w);
  vec2 world = points[c];
  vec4 clip = camera.view_proj * vec4(world, 0.0, 1.0);
  gl_Position = vec4(clip.xy, 0.0, 1.0);
  v_color = i_color;
  v_world_pos = world;
  v_tip_direction = vec4(i_tip, i_direction);
  v_shape = vec2(i_thickness, i_style);
}
)";

// Chooses the head's shape by style and turns the distance to its outline into coverage. With
// thickness 2 the base lies 8 behind the tip and the base corners 4 to either side. Styles 0 and 5
// are filled triangles, 5 at half the width; 1 is two open strokes, 2 a triangle notched at the
// base, 3 a diamond and 4 a disc. Another style leaves the coverage at 0 and draws nothing. The
// diamond is tested as two triangles, but its distance leaves out their common edge, which would
// otherwise show as a faint line across the middle.
constexpr std::string_view arrow_fragment_body = R"(
layout(location = 0) out vec4 out_color;

float segment_distance(vec2 p, vec2 a, vec2 b) {
  vec2 ab = b - a;
  float l2 = dot(ab, ab);
  float t = l2 > 0.0 ? clamp(dot(p - a, ab) / l2, 0.0, 1.0) : 0.0;
  return length(p - (a + ab * t));
}

bool in_triangle(vec2 p, vec2 a, vec2 b, vec2 c) {
  vec2 v0 = c - a;
  vec2 v1 = b - a;
  vec2 v2 = p - a;
  float d00 = dot(v0, v0);
  float d01 = dot(v0, v1);
  float d02 = dot(v0, v2);
  float d11 = dot(v1, v1);
  float d12 = dot(v1, v2);
  float denominator = d00 * d11 - d01 * d01;
  if (abs(denominator) < 1e-12) return false;
  float inv = 1.0 / denominator;
  float u = (d11 * d02 - d01 * d12) * inv;
  float v = (d00 * d12 - d01 * d02) * inv;
  return u >= 0.0 && v >= 0.0 && u + v <= 1.0;
}

float triangle_distance(vec2 p, vec2 a, vec2 b, vec2 c) {
  float d = min(min(segment_distance(p, a, b), segment_distance(p, b, c)), segment_distance(p, c, a));
  return in_triangle(p, a, b, c) ? -d : d;
}

float fill_coverage(float signed_distance, float aa) { return 1.0 - smoothstep(-aa, aa, signed_distance); }

void main() {
  float aa = 1.5 / camera.zoom;
  vec2 p = v_world_pos;
  vec2 tip = v_tip_direction.xy;
  vec2 dir = v_tip_direction.zw;
  vec2 n = perp(dir);
  float thickness = v_shape.x;
  int style = int(round(v_shape.y));
  float head_length = 4.0 * thickness;
  float head_width = 2.0 * thickness;
  float h = thickness * 0.5;
  vec2 base_centre = tip - dir * head_length;
  vec2 base_left = base_centre - n * head_width;
  vec2 base_right = base_centre + n * head_width;
  float coverage = 0.0;
  if (style == 0) {
    coverage = fill_coverage(triangle_distance(p, tip, base_left, base_right), aa);
  } else if (style == 1) {
    vec2 end_left = base_centre - n * 0.85 * head_width;
    vec2 end_right = base_centre + n * 0.85 * head_width;
    float stroke_left = fill_coverage(segment_distance(p, tip, end_left) - 0.85 * h, aa);
    float stroke_right = fill_coverage(segment_distance(p, tip, end_right) - 0.85 * h, aa);
    vec2 tail = tip - dir * 0.55 * head_length;
    float point = fill_coverage(triangle_distance(p, tip, tail + n * 0.85 * h, tail - n * 0.85 * h), aa);
    coverage = max(max(stroke_left, stroke_right), point);
  } else if (style == 2) {
    vec2 notch = base_centre + dir * 0.4 * head_length;
    bool inside = in_triangle(p, tip, base_left, base_right) && !in_triangle(p, notch, base_left, base_right);
    float d = min(min(segment_distance(p, tip, base_left), segment_distance(p, tip, base_right)),
                  min(segment_distance(p, notch, base_left), segment_distance(p, notch, base_right)));
    coverage = fill_coverage(inside ? -d : d, aa);
  } else if (style == 3) {
    vec2 centre = tip - dir * head_width;
    vec2 back = tip - dir * 2.0 * head_width;
    vec2 left = centre - n * head_width;
    vec2 right = centre + n * head_width;
    bool inside = in_triangle(p, tip, left, right) || in_triangle(p, back, right, left);
    float d = min(min(segment_distance(p, tip, left), segment_distance(p, tip, right)),
                  min(segment_distance(p, back, left), segment_distance(p, back, right)));
    coverage = fill_coverage(inside ? -d : d, aa);
  } else if (style == 4) {
    coverage = fill_coverage(length(p - (tip - dir * head_width)) - head_width, aa);
  } else if (style == 5) {
    coverage = fill_coverage(
        triangle_distance(p, tip, base_centre - n * 0.5 * head_width, base_centre + n * 0.5 * head_width), aa);
  }
  if (coverage <= 0.01) discard;
  out_color = vec4(v_color.rgb, v_color.a * coverage);
}
)";

// Sizes handles mostly in screen pixels, growing slightly with the zoom. The scale s is 1.2 at
// zoom 2 and stops at 1.4 from zoom 3 on. A radius of 6 at zoom 2 becomes 6 * 1.2 / 2 = 3.6 world
// units, which is 7.2 pixels on screen. The quad is 1.3 times as large as the circle, and v_local
// carries the same factor, so a length of 1 in v_local is exactly the circle's edge. The zoom is a
// divisor here and must not be 0.
constexpr std::string_view handle_vertex_body = R"(
layout(location = 0) in vec2 i_center;
layout(location = 1) in float i_radius;
layout(location = 2) in vec4 i_fill_color;
layout(location = 3) in vec4 i_border_color;
layout(location = 4) in float i_border_width;

out vec2 v_local;
flat out vec4 v_fill;
flat out vec4 v_border;
flat out vec2 v_sizes;  // world radius, world border width

void main() {
  int c = gl_VertexID - (gl_VertexID / 6) * 6;
  vec2 corners[6] = vec2[6](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, 1.0),
                            vec2(-1.0, 1.0));
  float zoom = camera.zoom;
  float s = clamp(1.0 + 0.2 * (zoom - 1.0), 0.7, 1.4);
  float r = i_radius * s / zoom;
  vec2 corner = corners[c];
  vec2 world = i_center + corner * 1.3 * r;
  vec4 clip = camera.view_proj * vec4(world, 0.0, 1.0);
  gl_Position = vec4(clip.xy, 0.0005, 1.0);
  v_local = corner * 1.3;
  v_fill = i_fill_color;
  v_border = i_border_color;
  v_sizes = vec2(r, i_border_width * s / zoom);
}
)";

// Distances are in units of the radius, so aa is two pixels expressed in them. For a world radius
// of 3.6 at zoom 2, aa is 2 / 7.2, about 0.28: the disc is solid up to 0.72 and fades to nothing
// at 1, so the soft edge lies inside the circle. A border of 0.6 world units puts inner at about
// 0.83, and the colour turns from fill to border between 0.56 and 0.83. The colour is multiplied
// by its alpha at the end, as the handle pipeline's blending expects.
constexpr std::string_view handle_fragment_body = R"(
in vec2 v_local;
flat in vec4 v_fill;
flat in vec4 v_border;
flat in vec2 v_sizes;

layout(location = 0) out vec4 out_color;

void main() {
  float d = length(v_local);
  float r = v_sizes.x;
  float aa = 2.0 / (r * camera.zoom);
  float outer = 1.0 - smoothstep(1.0 - aa, 1.0, d);
  float inner = 1.0 - v_sizes.y / r;
  float ring = smoothstep(inner - aa, inner, d);
  vec4 colour = mix(v_fill, v_border, ring);
  if (outer < 0.001) discard;
  out_color = vec4(colour.rgb * colour.a * outer, colour.a * outer);
}
)";

// The stage's source: the version line, the camera block, the varyings as `out` (vertex) or `in`
// (fragment), then the body.
std::string stage_source(std::string_view varyings, std::string_view varying_keyword, std::string_view body) {
  // Collects the varying text with the placeholder replaced. One text serving both stages keeps
  // names, types and order the same on either side, which linking by name relies on.
  std::string declared;
  // The placeholder is replaced in the varyings text only. The body is appended as it stands, so a
  // body must write in or out itself.
  constexpr std::string_view placeholder = "VARYING";
  std::size_t from = 0;
  while (true) {
    // Empty varyings find no placeholder in the first round, append an empty piece and leave the
    // loop; the handle stages use it that way.
    const std::size_t at = varyings.find(placeholder, from);
    // In the last round there is no further placeholder and the rest of the text is copied. For
    // "flat VARYING vec2 v_shape;" the first round copies "flat ", adds the keyword and goes on
    // from position 12; the second copies " vec2 v_shape;".
    declared.append(varyings.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    declared.append(varying_keyword);
    // The search goes on in the original text behind the placeholder, so an inserted keyword is
    // not scanned again and the loop moves forward in each round.
    from = at + placeholder.size();
  }
  std::string source(version_line);
  // The bodies use camera and perp, and GLSL needs a name declared ahead of its use, so both go in
  // before the body.
  source.append(renderer::camera_uniform_glsl).append(perp_function);
  source.append(declared);
  source.append(body);
  return source;
}

// Wraps the source of one stage as a module with a single entry point. Lines and arrows use it
// twice each, once per stage, while the handles build their module by hand because it has two
// entries.
gpu::ShaderModuleDescriptor single_stage(std::string label, std::string name, gpu::ShaderStage stage,
                                         std::string glsl) {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = std::move(label);
  // The name is what the pipeline asks for, so it has to be vs_main for a vertex stage and fs_main
  // for a fragment stage, although the GLSL function itself is called main.
  descriptor.entry_points.push_back({std::move(name), stage, std::move(glsl)});
  // Ties the GLSL block to group 0, binding 0, where the camera bind group is set. GLSL 330 has no
  // binding qualifier for uniform blocks, so the source cannot say this itself.
  descriptor.uniform_blocks.push_back({"CameraUniform", 0, 0});
  return descriptor;
}

}  // namespace

// The program may use fewer sub-segments than the instance has. A solid curve with 32 of them and
// a control polygon 10 units long has a reach of 5 pixels at zoom 0.5, so n becomes 5, the curve
// is divided evenly into 5 and the other 27 collapse. With a spacing below -0.5 the cap flags are
// shared out too: flag 1 turns into 8 on the first sub-segment and 16 on the last, so the joints
// between them get no round cap.
gpu::ShaderModuleDescriptor line_vertex_shader_descriptor() {
  return single_stage("line-vertex-shader", "vs_main", gpu::ShaderStage::vertex,
                      stage_source(line_varyings, "out", line_vertex_body));
}

// Dashes and dots are placed by the length along the stroke. A dashed line of thickness 2 with
// spacing 0 has a period of 24 and dashes from 0 to 12, 24 to 36 and so on. A positive spacing is
// the period itself, one below -1 gives its magnitude, and a negative one also marks a pattern
// that runs on across pieces. Otherwise a dash cut by an end is dropped when less than one
// thickness of it shows. The default periods are repeated in pattern_repeat of the vertex program
// and must stay equal there.
gpu::ShaderModuleDescriptor line_fragment_shader_descriptor() {
  return single_stage("line-fragment-shader", "fs_main", gpu::ShaderStage::fragment,
                      stage_source(line_varyings, "in", line_fragment_body));
}

// Takes arrow_varyings with "out", and the fragment descriptor below takes the same text with
// "in"; a value added for the arrow fragment program goes into that text and must also be set in
// arrow_vertex_body.
gpu::ShaderModuleDescriptor arrow_vertex_shader_descriptor() {
  return single_stage("arrow-vertex-shader", "vs_main", gpu::ShaderStage::vertex,
                      stage_source(arrow_varyings, "out", arrow_vertex_body));
}

// Each stage is compiled from its own text, which is why arrow_fragment_body carries its own
// segment_distance and in_triangle beside those of the line program. A change to one copy does not
// reach the other.
gpu::ShaderModuleDescriptor arrow_fragment_shader_descriptor() {
  return single_stage("arrow-fragment-shader", "fs_main", gpu::ShaderStage::fragment,
                      stage_source(arrow_varyings, "in", arrow_fragment_body));
}

// Both stages sit in one module, which create_handle_pipeline passes as vertex and as fragment
// module alike. The entry names tell them apart.
gpu::ShaderModuleDescriptor handle_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "lines_handle_shader";
  // No shared varyings are passed, since the handle bodies declare their own. The out list of the
  // vertex body and the in list of the fragment body must be kept alike by hand, in name, type and
  // flat qualifier.
  descriptor.entry_points.push_back(
      {"vs_main", gpu::ShaderStage::vertex, stage_source({}, {}, handle_vertex_body)});
  descriptor.entry_points.push_back(
      {"fs_main", gpu::ShaderStage::fragment, stage_source({}, {}, handle_fragment_body)});
  // One entry serves both stages, as each source contains the same camera block.
  descriptor.uniform_blocks.push_back({"CameraUniform", 0, 0});
  return descriptor;
}

}  // namespace quillmere::plugins::line_element
