/*
 * Assembles the GLSL sources of the grid pass and names their uniform blocks for binding. The
 * vertex stage spreads one triangle over the target and maps its corners back to world space; the
 * fragment stage measures each pixel's distance to the nearest line or dot and inks the background
 * accordingly.
 */
#include "render/grid_shader.hpp"

#include <string>
#include <string_view>
#include <utility>

#include "quillmere/renderer/runtime/camera_glsl.hpp"

namespace quillmere::plugins::grid {

namespace {

// After the version line and the shared camera block.
constexpr std::string_view grid_vertex_body = R"(
out vec2 world_position;

// One oversized triangle, (-1, -1), (3, -1), (-1, 3), covers the whole target.
void main() {
  float x = float((gl_VertexID & 1) << 2) - 1.0;
  float y = float((gl_VertexID & 2) << 1) - 1.0;
  gl_Position = vec4(x, y, 0.0, 1.0);
  vec4 world = camera.inv_view_proj * vec4(x, y, 0.0, 1.0);
  world_position = world.xy / world.w;
}
)";

// The settings block must match the bytes of GridSettingsUniform: three pads after grid_type bring
// background_color to offset 16, as std140 requires of a vec4, and the block to 48 bytes. In
// pixel_distance, p = 12 with spacing 10 gives fract(0.7) - 0.5 = 0.2, hence 2 world units,
// divided by w to get pixels. Style none leaves alpha at 0, so the plain background is painted.
constexpr const char* grid_fragment = R"(#version 330 core
const uint GRID_STYLE_NONE = 0u;
const uint GRID_STYLE_LINES = 1u;
const uint GRID_STYLE_DOTS = 2u;

layout(std140) uniform GridSettings {
  uint grid_type;
  uint pad1;
  uint pad2;
  uint pad3;
  vec4 background_color;
  float line_step;
  float line_major_step;
  float line_fade;
  float dot_spacing;
} settings;

in vec2 world_position;
layout(location = 0) out vec4 frag_color;

// Per-axis distance in pixels to the nearest multiple of the spacing; w is world units per pixel.
vec2 pixel_distance(vec2 p, float spacing, vec2 w) {
  return abs(fract(p / spacing - 0.5) - 0.5) / w * spacing;
}

float line_coverage(vec2 p, float spacing, vec2 w) {
  vec2 d = pixel_distance(p, spacing, w);
  return 1.0 - min(min(d.x, d.y), 1.0);
}

void main() {
  vec2 p = world_position;
  float alpha = 0.0;
  if (settings.grid_type == GRID_STYLE_LINES) {
    vec2 w = fwidth(p);
    float major = line_coverage(p, settings.line_major_step, w);
    float minor = line_coverage(p, settings.line_step, w);
    // As the minor lines fade in, the major lines soften.
    float major_opacity = mix(0.3, 0.15, settings.line_fade);
    float minor_opacity = mix(0.0, 0.2, settings.line_fade);
    alpha = max(major * major_opacity, minor * minor_opacity);
  } else if (settings.grid_type == GRID_STYLE_DOTS) {
    vec2 g = pixel_distance(p, settings.dot_spacing, fwidth(p));
    // Radius 1.5 px with a one-pixel soft edge.
    alpha = (1.0 - smoothstep(0.0, 1.0, length(g) - 1.5)) * 0.25;
  }
  // Black ink over the background: the grid pass paints the fill too.
  frag_color = vec4(mix(settings.background_color.rgb, vec3(0.0), alpha), settings.background_color.a);
}
)";

}  // namespace

gpu::ShaderModuleDescriptor grid_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "grid_shader";
  // GLSL wants the version line first, and the camera block has to precede the body that uses it.
  std::string vertex = "#version 330 core\n";
  vertex += renderer::camera_uniform_glsl;
  vertex += grid_vertex_body;
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, std::move(vertex)},
                             {"fs_main", gpu::ShaderStage::fragment, grid_fragment}};
  // Names must equal the block names in the GLSL; the numbers are group and binding, as in the
  // renderer's bind group layout.
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}, {"GridSettings", 0, 1}};
  return descriptor;
}

}  // namespace quillmere::plugins::grid
