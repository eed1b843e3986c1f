#include "render/stroke/stroke_shader.hpp"

#include "quillmere/renderer/runtime/camera_glsl.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::plugins::svg {

namespace {

// Corners of the two triangles over the unit square; the quad is grown by two pixels on every side so that
// antialiased edges and the outer half of strokes are not cut off.
constexpr std::string_view stroke_vertex_body = R"(layout(location = 1) in vec2 offset;
layout(location = 2) in vec2 size;
layout(location = 3) in uint glyph_index;
layout(location = 4) in float rotation;
layout(location = 5) in vec4 color;

out vec2 v_world_pos;
out vec4 v_color;
flat out uint v_glyph_index;
out vec2 v_icon_offset;
out vec2 v_icon_size;
flat out float v_screen_size;
flat out float v_rotation;

const vec2 STROKE_QUAD[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 0.0), vec2(1.0, 1.0),
                                    vec2(0.0, 1.0));

void main() {
  vec2 q = STROKE_QUAD[gl_VertexID % 6];
  vec2 centre = offset + size * 0.5;
  float px = 1.0 / camera.zoom;
  vec2 padded = size + vec2(4.0 * px);
  vec2 local = (q - 0.5) * padded;
  float c = cos(rotation);
  float s = sin(rotation);
  vec2 world = centre + vec2(local.x * c - local.y * s, local.x * s + local.y * c);
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
  v_world_pos = world;
  v_color = color;
  v_glyph_index = glyph_index;
  v_icon_offset = offset;
  v_icon_size = size;
  v_screen_size = max(size.x, size.y) * camera.zoom;
  v_rotation = rotation;
}
)";

constexpr std::string_view storage_geometry = R"(layout(std430) readonly buffer StrokeCurves { vec2 curves[]; };
layout(std430) readonly buffer StrokePaths { Path paths[]; };
layout(std430) readonly buffer StrokeGlyphs { Glyph glyphs[]; };
layout(std430) readonly buffer StrokeGrid { uint grid[]; };
layout(std430) readonly buffer StrokeGradients { vec4 gradient_data[]; };
vec2 load_curve(uint i) { return curves[i]; }
Path load_path(uint i) { return paths[i]; }
Glyph load_glyph(uint i) { return glyphs[i]; }
uint load_grid(uint i) { return grid[i]; }
vec4 load_gradient(uint i) { return gradient_data[i]; }
)";

// A path is three rgba32uint texels whose bits are the record's fields in order.
constexpr std::string_view texture_geometry = R"(uniform sampler2D curves_tex;
uniform usampler2D paths_tex;
uniform isampler2D glyphs_tex;
uniform usampler2D grid_tex;
uniform sampler2D gradients_tex;
vec2 load_curve(uint i) { return texelFetch(curves_tex, data_coord(i), 0).xy; }
Path load_path(uint i) {
  uvec4 a = texelFetch(paths_tex, data_coord(3u * i), 0);
  uvec4 b = texelFetch(paths_tex, data_coord(3u * i + 1u), 0);
  uvec4 c = texelFetch(paths_tex, data_coord(3u * i + 2u), 0);
  return Path(int(a.x), int(a.y), uintBitsToFloat(a.z), a.w, b.x, b.y, b.z, b.w, uintBitsToFloat(c));
}
Glyph load_glyph(uint i) {
  ivec4 g = texelFetch(glyphs_tex, data_coord(i), 0);
  return Glyph(g.x, g.y, g.z, g.w);
}
uint load_grid(uint i) { return texelFetch(grid_tex, data_coord(i), 0).r; }
vec4 load_gradient(uint i) { return texelFetch(gradients_tex, data_coord(i), 0); }
)";

}  // namespace

// Until the full colouring lands this reads every accessor once and paints the glyph's first path colour
// over the icon's box, so that the whole binding set is live and the program links.
const std::string_view stroke_fragment_template = R"(#version 330 core
layout(std140) uniform StrokeUniforms {
  float aa_width;
  float pad0;
  float pad1;
  float pad2;
} uniforms;

const uint GRID_SIZE = 64u;
const uint GRADIENT_STRIDE = 13u;
const uint GRID_SOLID_FILL_FLAG = 0x80000000u;
const float SMALL_ICON_THRESHOLD = 96.0;
const uint LINE_CAP_BUTT = 0u;
const uint LINE_CAP_ROUND = 1u;
const uint LINE_CAP_SQUARE = 2u;

struct Path {
  int curve_start;
  int curve_count;
  float stroke_width;
  uint line_cap;
  uint fill_rule;
  uint gradient_id;
  uint pad0;
  uint pad1;
  vec4 color;
};

struct Glyph {
  int path_start;
  int path_count;
  int grid_offset;
  int pad;
};

//__SVG_STROKE_GEOM__

in vec2 v_world_pos;
in vec4 v_color;
flat in uint v_glyph_index;
in vec2 v_icon_offset;
in vec2 v_icon_size;
flat in float v_screen_size;
flat in float v_rotation;

layout(location = 0) out vec4 out_color;

void main() {
  Glyph glyph = load_glyph(v_glyph_index);
  if (glyph.path_count <= 0) discard;
  Path path = load_path(uint(glyph.path_start));
  vec2 first_point = load_curve(uint(path.curve_start) * 3u);
  uint first_list = load_grid(uint(glyph.grid_offset));
  vec4 kind = load_gradient(path.gradient_id > 0u ? (path.gradient_id - 1u) * GRADIENT_STRIDE : 0u);
  if (isnan(first_point.x) || isnan(kind.y) || first_list == 0xFFFFFFFFu) discard;
  vec4 base = path.gradient_id > 0u ? load_gradient((path.gradient_id - 1u) * GRADIENT_STRIDE + 5u) : path.color;
  float alpha = base.a * v_color.a * min(uniforms.aa_width, 1.0);
  if (alpha < 0.001) discard;
  out_color = vec4(base.rgb * v_color.rgb * alpha, alpha);
}
)";

std::string stroke_fragment_shader(StrokeGeometryMode mode) {
  std::string text(stroke_fragment_template);
  std::string geometry;
  if (mode == StrokeGeometryMode::storage_buffers) {
    geometry = storage_geometry;
    constexpr std::string_view old_version = "#version 330 core";
    if (text.starts_with(old_version)) text.replace(0, old_version.size(), "#version 430 core");
  } else {
    geometry = renderer::data_texture_glsl_prelude;
    geometry += texture_geometry;
  }
  if (const auto at = text.find(stroke_geometry_marker); at != std::string::npos) {
    text.replace(at, stroke_geometry_marker.size(), geometry);
  }
  return text;
}

gpu::ShaderModuleDescriptor stroke_vertex_shader_descriptor() {
  std::string text = "#version 330 core\n";
  text += renderer::camera_uniform_glsl;
  text += stroke_vertex_body;
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "svg-stroke-vertex-shader";
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, std::move(text)}};
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}};
  return descriptor;
}

gpu::ShaderModuleDescriptor stroke_fragment_shader_descriptor(StrokeGeometryMode mode) {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "svg-stroke-fragment-shader";
  descriptor.entry_points = {{"fs_main", gpu::ShaderStage::fragment, stroke_fragment_shader(mode)}};
  descriptor.uniform_blocks = {{"StrokeUniforms", 1, 0}};
  if (mode == StrokeGeometryMode::data_textures) {
    descriptor.textures = {{"curves_tex", 1, 1, std::nullopt},
                           {"paths_tex", 1, 2, std::nullopt},
                           {"glyphs_tex", 1, 3, std::nullopt},
                           {"grid_tex", 1, 4, std::nullopt},
                           {"gradients_tex", 1, 5, std::nullopt}};
  }
  return descriptor;
}

}  // namespace quillmere::plugins::svg
