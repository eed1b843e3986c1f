/*
 * Supplies the GLSL sources of the overlay's programs and wraps them in descriptors for the GPU
 * layer. Overlay and laser vertex stages are assembled from the shared camera block plus their own
 * body, so both map world positions to clip space with the same functions, while their fragment
 * stages are complete sources with their own version line. Both write premultiplied colour, so one
 * blend setup fits both. The icon program is built by the renderer's shared helper from the same
 * camera block.
 */
#include "render/overlay_shaders.hpp"

#include <string>

#include "quillmere/renderer/runtime/screen_icon_shader.hpp"

namespace quillmere::plugins::overlay {

namespace {

// World -> screen pixels -> clip, y negated so that screen y grows downwards.
constexpr const char* camera_block = R"(
layout(std140) uniform OverlayCamera {
  vec2 viewport_size;
  float zoom;
  float camera_padding;
  vec2 camera_offset;
  vec2 camera_padding2;
};

vec2 screen_to_clip(vec2 screen) {
  vec2 clip = screen / viewport_size * 2.0 - 1.0;
  return vec2(clip.x, -clip.y);
}

vec2 world_to_screen(vec2 world) {
  return (world - camera_offset) * zoom + viewport_size * 0.5;
}
)";

// GLSL wants the version directive ahead of all other code, so it goes in front of the camera
// block, and a body passed here must not bring its own. With an 800 × 600 viewport, zoom 2 and no
// camera offset, world (10, 5) becomes screen (420, 310) and clip (0.05, -0.033).
std::string with_camera(const char* body) { return std::string("#version 330 core\n") + camera_block + body; }

// One unit quad, with position running from 0 to 1, is stretched per shape_type: below 0.5 a line
// between world points, below 1.5 a circle, below 2.5 a line between screen points, otherwise a
// world rectangle from p0 to p1. Stroke width and radius are in pixels, so world shapes divide
// them by zoom first: width 4 at zoom 2 gives 1 world unit to each side, which the camera scales
// back to 2 pixels. A line of almost no length takes a fixed direction instead of dividing by
// zero.
constexpr const char* overlay_vertex = R"(
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec2 p0;
layout(location = 3) in vec2 p1;
layout(location = 4) in vec4 fill_color;
layout(location = 5) in vec4 stroke_color;
layout(location = 6) in float stroke_width;
layout(location = 7) in float shape_type;
layout(location = 8) in float radius;

out vec2 v_local;
flat out vec4 v_fill;
flat out vec4 v_stroke;
flat out float v_pixel_size;
flat out float v_border_width;
flat out float v_shape;

// A quad along p0 -> p1, `half_thickness` to each side, in whatever units p0 and p1 are given.
vec2 line_corner(float half_thickness) {
  vec2 delta = p1 - p0;
  float len = length(delta);
  vec2 d = len > 0.0001 ? delta / len : vec2(1.0, 0.0);
  vec2 n = vec2(-d.y, d.x);
  float along = position.x;
  float across = 2.0 * position.y - 1.0;
  v_local = vec2(along, across);
  return p0 + d * along * len + n * across * half_thickness;
}

void main() {
  v_fill = fill_color;
  v_stroke = stroke_color;
  v_shape = shape_type;
  v_pixel_size = stroke_width;
  v_border_width = 0.0;
  if (shape_type < 0.5) {
    vec2 world = line_corner(stroke_width * 0.5 / zoom);
    gl_Position = vec4(screen_to_clip(world_to_screen(world)), 0.001, 1.0);
  } else if (shape_type < 1.5) {
    // Room for the anti-aliased rim: the quad is 1.3 times the circle.
    float world_radius = radius / zoom;
    vec2 corner = p0 + (2.0 * position - 1.0) * 1.3 * world_radius;
    v_local = (2.0 * position - 1.0) * 1.3;
    v_pixel_size = radius;
    v_border_width = stroke_width;
    gl_Position = vec4(screen_to_clip(world_to_screen(corner)), 0.0005, 1.0);
  } else if (shape_type < 2.5) {
    vec2 screen = line_corner(stroke_width * 0.5);
    gl_Position = vec4(screen_to_clip(screen), 0.001, 1.0);
  } else {
    v_local = vec2(0.0);
    gl_Position = vec4(screen_to_clip(world_to_screen(mix(p0, p1, position))), 0.002, 1.0);
  }
}
)";

// Edges fade by distance in v_local, where 1 is the shape's rim. A line's width covers the 2 units
// from -1 to 1, so 2 / width is one pixel: at width 4 the fade runs from 0.5 to 1. For a circle
// the divisor is the radius, so the fade is two pixels wide: with radius 10 and border 2, the fill
// turns into the stroke colour between 0.6 and 0.8, and the rim fades out from 0.8 to 1.
constexpr const char* overlay_fragment = R"(#version 330 core
in vec2 v_local;
flat in vec4 v_fill;
flat in vec4 v_stroke;
flat in float v_pixel_size;
flat in float v_border_width;
flat in float v_shape;

layout(location = 0) out vec4 frag_color;

void main() {
  float line_distance = abs(v_local.y);
  float circle_distance = length(v_local);
  bool is_line = v_shape < 0.5 || (v_shape >= 1.5 && v_shape < 2.5);
  if (is_line) {
    float aa = 2.0 / v_pixel_size;
    float alpha = 1.0 - smoothstep(1.0 - aa, 1.0, line_distance);
    if (alpha < 0.001) discard;
    frag_color = vec4(v_fill.rgb * v_fill.a * alpha, v_fill.a * alpha);
  } else if (v_shape < 1.5) {
    float aa = 2.0 / v_pixel_size;
    float outer = 1.0 - smoothstep(1.0 - aa, 1.0, circle_distance);
    if (outer < 0.001) discard;
    float inner = 1.0 - v_border_width / v_pixel_size;
    float border = smoothstep(inner - aa, inner, circle_distance);
    vec4 color = mix(v_fill, v_stroke, border);
    frag_color = vec4(color.rgb * color.a * outer, color.a * outer);
  } else {
    frag_color = vec4(v_fill.rgb * v_fill.a, v_fill.a);
  }
}
)";

// Takes finished world-space vertices, with no quad expansion. The colour is not flat, so it
// blends between the vertices of a triangle.
constexpr const char* laser_vertex = R"(
layout(location = 0) in vec2 world_position;
layout(location = 1) in vec4 color;
out vec4 v_color;

void main() {
  v_color = color;
  gl_Position = vec4(screen_to_clip(world_to_screen(world_position)), 0.0, 1.0);
}
)";

// The beam's colours are premultiplied already.
constexpr const char* laser_fragment = R"(#version 330 core
in vec4 v_color;
layout(location = 0) out vec4 frag_color;
void main() { frag_color = v_color; }
)";

// Icon rectangles are in screen pixels; the camera block only lends its viewport size.
}  // namespace

// GLSL 3.30 cannot state a uniform block's binding in the source, so the block is listed by name
// here. The name must stay equal to the one in camera_block.
gpu::ShaderModuleDescriptor overlay_shader_descriptor() {
  return {"overlay_shader",
          {{"vs_main", gpu::ShaderStage::vertex, with_camera(overlay_vertex)},
           {"fs_main", gpu::ShaderStage::fragment, overlay_fragment}},
          {{"OverlayCamera", 0, 0}},
          {}};
}

gpu::ShaderModuleDescriptor laser_shader_descriptor() {
  return {"laser_shader",
          {{"vs_main", gpu::ShaderStage::vertex, with_camera(laser_vertex)},
           {"fs_main", gpu::ShaderStage::fragment, laser_fragment}},
          {{"OverlayCamera", 0, 0}},
          {}};
}

// The block name passed here must match the one declared inside camera_block.
gpu::ShaderModuleDescriptor icon_shader_descriptor() {
  return renderer::screen_icon_shader_descriptor("icon_shader", "OverlayCamera", camera_block);
}

}  // namespace quillmere::plugins::overlay
