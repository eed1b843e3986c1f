/*
 * Builds the GLSL for drawing a sticker card as one instanced quad, and packs both stages into a
 * shader descriptor. The vertex stage scales, turns and places the quad, then hands the fragment
 * stage an unrotated position, the card size, the curl and two colours. The fragment stage derives
 * the outline from curves over that position, so the curled lower edge needs no extra geometry.
 * Both bodies are plain strings without a version line; the two source functions put that in
 * front, and the descriptor function calls them.
 */
#include "render/sticker_sheet_shader.hpp"

#include <string>

#include "quillmere/renderer/runtime/camera_glsl.hpp"

namespace quillmere::plugins::sticker {

namespace {

// Locations 0 to 6 have to match the instance buffer's layout, and the v_ names and types have to
// match the fragment stage's inputs, or the two will not link. The corner comes from gl_VertexID,
// so a draw must keep its vertex ids within 0 to 5. Rotation is applied after v_local's value is
// computed, so the fragment stage works in the card's own axes, with the centre at 0, 0.
constexpr const char* sheet_vertex_body = R"(
layout(location = 0) in vec2 instance_position;
layout(location = 1) in vec2 instance_scale;
layout(location = 2) in vec2 instance_size;
layout(location = 3) in float instance_rotation;
layout(location = 4) in float instance_curl;
layout(location = 5) in vec4 instance_color_start;
layout(location = 6) in vec4 instance_color_end;

out vec2 v_local;
out vec2 v_size;
out float v_curl;
out vec4 v_color_start;
out vec4 v_color_end;

const vec2 corners[6] = vec2[6](vec2(-0.5, -0.5), vec2(0.5, -0.5), vec2(0.5, 0.5), vec2(-0.5, -0.5), vec2(0.5, 0.5),
                                vec2(-0.5, 0.5));

void main() {
  vec2 corner = corners[gl_VertexID] * 2.0;
  // A mirrored stack keeps its sheet's outline: the curves need a positive size.
  vec2 size = instance_size * abs(instance_scale);
  // The quad reaches 1.5 pixels past the card so that its edge can fade out within the quad.
  float margin = 1.5 / max(camera.zoom, 0.001);
  vec2 extend = vec2(1.0) + vec2(margin) / max(size, vec2(0.001));
  vec2 local = corner * (size * extend) * 0.5;
  float c = cos(instance_rotation);
  float s = sin(instance_rotation);
  vec2 world = instance_position + vec2(local.x * c - local.y * s, local.x * s + local.y * c);
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
  v_local = local;
  v_size = size;
  v_curl = instance_curl;
  v_color_start = instance_color_start;
  v_color_end = instance_color_end;
}
)";

// Here h is half the card's size and y grows downwards. The lower edge is body_curve: for a card
// 200 high at curl 0 it runs from y 86.5 on the left to 77.3 on the right, while fold_line starts
// at 70.5. The band fills the space between the two. sheet_hover stays 0 up to curl 0.90 and
// reaches 0.5 at 0.95; while it is 0, flap_top equals body_curve, which lies below the fold, so
// the flap has no room to show. Distances are negative inside the card, and the output colour has
// its alpha multiplied in.
constexpr const char* sheet_fragment_body = R"(
in vec2 v_local;
in vec2 v_size;
in float v_curl;
in vec4 v_color_start;
in vec4 v_color_end;

layout(location = 0) out vec4 frag_color;

const float HALF_PI = 1.5707963;

// Every pow base is held at 0 or more: a negative base has no real power.
float power(float base, float exponent) { return pow(max(base, 0.0), exponent); }

float sheet_t(float x, vec2 h) { return clamp((x + h.x) / max(2.0 * h.x, 0.001), 0.0, 1.0); }

float sheet_hover(float curl) { return smoothstep(0.90, 1.0, curl); }

float body_curve(float t, vec2 h, float curl) {
  return h.y - 0.135 * h.y - h.y * (0.110 + 0.035 * curl) * power(t, 1.16) +
         h.y * (0.018 + 0.014 * curl) * sin(t * HALF_PI);
}

float fold_line(float t, vec2 h, float curl) {
  float hover = sheet_hover(curl);
  return body_curve(t, h, curl) - h.y * (0.160 - 0.026 * t) -
         h.y * (0.012 + 0.095 * hover) * power(smoothstep(0.0, 1.0, t), 1.08) -
         h.y * 0.010 * hover * smoothstep(0.72, 1.0, t) + h.y * 0.008 * hover * sin(t * HALF_PI);
}

float along(float from_value, float to_value, float from_t, float to_t, float t) {
  return mix(from_value, to_value, (t - from_t) / max(to_t - from_t, 0.001));
}

float flap_top(float t, vec2 h, float curl) {
  float hover = sheet_hover(curl);
  float body = body_curve(t, h, curl);
  float apex_t = mix(0.985, 0.95, hover);
  float anchor = fold_line(0.57, h, curl);
  float apex = fold_line(apex_t, h, curl) - 0.22 * hover * h.y;
  float edge = fold_line(1.0, h, curl) - 0.010 * hover * h.y;
  float line = body;
  if (t >= 0.57 && t <= apex_t) {
    line = along(anchor, apex, 0.57, apex_t, t);
  } else if (t > apex_t) {
    line = along(apex, edge, apex_t, 1.0, t);
  }
  return mix(body, line, hover * smoothstep(0.567, 0.578, t));
}

float sheet_distance(vec2 p, vec2 h, float curl) {
  float v = clamp((p.y + h.y) / max(2.0 * h.y, 0.001), 0.0, 1.0);
  vec2 box = vec2(h.x + 0.010 * h.x * power(v, 2.10), h.y);
  vec2 q = abs(p) - box;
  float box_distance = length(max(q, vec2(0.0))) + min(max(q.x, q.y), 0.0);
  return max(box_distance, p.y - body_curve(sheet_t(p.x, h), h, curl));
}

vec4 premultiplied(vec4 color) { return vec4(color.rgb * color.a, color.a); }

void main() {
  vec2 p = v_local;
  vec2 h = v_size * 0.5;
  float d = sheet_distance(p, h, v_curl);
  // Taken before any branch: derivatives are undefined in non-uniform control flow.
  float a = max(fwidth(d) * 0.75, 0.0005);
  float coverage = 1.0 - smoothstep(-a, a, d);

  vec2 direction = vec2(cos(1.05), sin(1.05));
  float u = clamp(dot(p / max(h, vec2(0.001)), direction) * 0.5 + 0.5, 0.0, 1.0);
  vec4 base = mix(v_color_start, v_color_end, u);
  vec4 fill = premultiplied(base) * coverage;

  float tx = sheet_t(p.x, h);
  float b = body_curve(tx, h, v_curl);
  float s = fold_line(tx, h, v_curl);
  float f = flap_top(tx, h, v_curl);

  // The underside of the next sheet, showing between the fold line and the lower edge.
  float band_mask = smoothstep(-a, a, p.y - s) * (1.0 - smoothstep(-a, a, p.y - (b + 0.012 * h.y))) * coverage;
  float band_k = clamp((p.y - s) / max(b - s, 0.001), 0.0, 1.0);
  float band_n = power(1.0 - band_k, 0.72);
  vec4 band_base = mix(base, vec4(base.rgb * vec3(0.84, 0.74, 0.34), base.a), 0.24 + 0.12 * tx);
  vec4 band_color = mix(band_base, vec4(band_base.rgb * vec3(0.78, 0.72, 0.50), band_base.a), 0.42 * band_n);
  vec4 band = premultiplied(band_color) * band_mask * (0.38 + 0.20 * band_n);
  fill = mix(fill, band, band_mask);

  // The lifted corner, between its upper edge and just below the fold line.
  float flap_mask = smoothstep(-a, a, p.y - f) * (1.0 - smoothstep(-a, a, p.y - (s + 0.008 * h.y))) * coverage;
  float flap_k = clamp((p.y - f) / max(s - f, 0.001), 0.0, 1.0);
  float flap_n = power(flap_k, 0.72);
  vec4 flap_base = mix(base, vec4(base.rgb * vec3(0.88, 0.78, 0.38), base.a), 0.34 + 0.10 * tx);
  vec4 flap_color = mix(flap_base, vec4(flap_base.rgb * vec3(0.82, 0.76, 0.54), flap_base.a), 0.22 * flap_n);
  vec4 flap = premultiplied(flap_color) * flap_mask * (0.86 + 0.14 * flap_n);
  fill = mix(fill, flap, flap_mask);

  if (fill.a < 0.001) discard;
  frag_color = fill;
}
)";

// The order matters: GLSL wants the version line first, and the body reads camera.zoom and
// camera.view_proj without declaring them, so the camera text has to come before it.
std::string vertex_source() {
  std::string source = "#version 330 core\n";
  source += renderer::camera_uniform_glsl;
  source += sheet_vertex_body;
  return source;
}

// No camera text is needed here: the edge softness comes from fwidth, which measures how far the
// distance changes from pixel to pixel and so follows the zoom by itself.
std::string fragment_source() { return std::string("#version 330 core\n") + sheet_fragment_body; }

}  // namespace

gpu::ShaderModuleDescriptor sticker_sheet_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "sticker_sheet_shader";
  // The sources are joined anew on each call and stored in the descriptor as entry points.
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, vertex_source()},
                             {"fs_main", gpu::ShaderStage::fragment, fragment_source()}};
  // Only the vertex source contains the camera text, so the block serves that stage alone.
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}};
  return descriptor;
}

}  // namespace quillmere::plugins::sticker
