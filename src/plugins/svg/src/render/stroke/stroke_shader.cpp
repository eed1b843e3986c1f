/*
 * Builds the GLSL source for drawing vector icons as instanced quads and wraps it in shader module
 * descriptors. The vertex text places a padded, rotated quad and passes the icon box, rotation and
 * on-screen size on; the fragment template turns each pixel back into a glyph point, picks the
 * paths that matter there and composites them. Shading code reaches geometry through the load and
 * capacity functions alone, and one of two interchangeable text blocks defines those, so a single
 * template serves both geometry modes. Assembly is plain text substitution on a copy of the
 * template, so constants, block names and the marker must stay spelled alike in the GLSL and in
 * the C++ around it.
 */
#include "render/stroke/stroke_shader.hpp"

#include <cstdio>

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

// Accessors for the storage-buffer mode. The text uses Path and Glyph, so it can only be inserted
// below those structs in the template. Under std430 a Path is eight 4-byte scalars followed by a
// vec4 at byte 32, 48 bytes in all, which is the same size as the three texels used by the texture
// version. The vec2 and uint arrays are tightly packed at 8 and 4 bytes per element. length()
// counts elements, not curves: a curve is three points, so 300 points give a curve_capacity of
// 300, and render_path divides by three to get 100 curves.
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
uint curve_capacity() { return uint(curves.length()); }
uint path_capacity() { return uint(paths.length()); }
uint glyph_capacity() { return uint(glyphs.length()); }
uint grid_capacity() { return uint(grid.length()); }
uint gradient_capacity() { return uint(gradient_data.length()); }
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
// How many records each texture can hold: whole rows, the tail of the last one zero.
uint texel_capacity(ivec2 size) { return uint(size.x) * uint(size.y); }
uint curve_capacity() { return texel_capacity(textureSize(curves_tex, 0)); }
uint path_capacity() { return texel_capacity(textureSize(paths_tex, 0)) / 3u; }
uint glyph_capacity() { return texel_capacity(textureSize(glyphs_tex, 0)); }
uint grid_capacity() { return texel_capacity(textureSize(grid_tex, 0)); }
uint gradient_capacity() { return texel_capacity(textureSize(gradients_tex, 0)); }
)";

}  // namespace

// Every range the records name is checked against the size of the array it points into, so that a bad
// instance or record answers transparent rather than reading past its data into someone else's.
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
const int WINDING_SEGMENTS = 8;
const int NEWTON_SEEDS = 5;
const int NEWTON_STEPS = 4;
const float NO_DISTANCE = 1e10;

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

// The distance from p to the quadratic curve p0, p1, p2: the roots of the squared distance's derivative
// A t^3 + B t^2 + C t + D found by Newton steps from five seeds, each step kept on the curve's own
// parameter range, the end points measured as well.
float distance_to_bezier(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
  vec2 a = p1 - p0;
  vec2 b = p0 - 2.0 * p1 + p2;
  vec2 c = p0 - p;
  float ka = dot(b, b);
  float kb = 3.0 * dot(a, b);
  float kc = 2.0 * dot(a, a) + dot(c, b);
  float kd = dot(c, a);
  vec2 to_start = p0 - p;
  vec2 to_end = p2 - p;
  float best = min(dot(to_start, to_start), dot(to_end, to_end));
  for (int seed = 0; seed < NEWTON_SEEDS; ++seed) {
    float t = float(seed) / float(NEWTON_SEEDS - 1);
    for (int step = 0; step < NEWTON_STEPS; ++step) {
      float f = ((ka * t + kb) * t + kc) * t + kd;
      float df = (3.0 * ka * t + 2.0 * kb) * t + kc;
      if (abs(df) > 1e-8) t = clamp(t - f / df, 0.0, 1.0);
    }
    float u = 1.0 - t;
    vec2 q = u * u * p0 + 2.0 * u * t * p1 + t * t * p2 - p;
    best = min(best, dot(q, q));
  }
  return sqrt(best);
}

// A segment's crossing of the ray from p towards +x: +1 downwards (y growing) with p on its left, -1
// upwards with p on its right.
int segment_winding(vec2 a, vec2 b, vec2 p) {
  vec2 q = a - p;
  vec2 r = b - p;
  float det = q.x * r.y - q.y * r.x;
  if (q.y <= 0.0 && r.y > 0.0 && det > 0.0) return 1;
  if (q.y > 0.0 && r.y <= 0.0 && det < 0.0) return -1;
  return 0;
}

int curve_winding(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
  vec2 lo = min(p0, min(p1, p2));
  vec2 hi = max(p0, max(p1, p2));
  if (p.y < lo.y || p.y > hi.y || p.x > hi.x) return 0;
  // Wholly right of p: the ray crosses the curve as often as its chord.
  if (p.x < lo.x) return segment_winding(p0, p2, p);
  int winding = 0;
  vec2 a = p0;
  for (int k = 1; k <= WINDING_SEGMENTS; ++k) {
    float t = float(k) / float(WINDING_SEGMENTS);
    float u = 1.0 - t;
    vec2 b = u * u * p0 + 2.0 * u * t * p1 + t * t * p2;
    winding += segment_winding(a, b, p);
    a = b;
  }
  return winding;
}

bool gradient_exists(uint gradient_id) {
  uint count = gradient_capacity() / GRADIENT_STRIDE;
  return gradient_id >= 1u && gradient_id <= count;
}

// Thirteen vectors: the kind's bits, two rows of the glyph-to-gradient transform, eight stop offsets in two
// vectors, eight stop colours. All seven mixes run, whatever number of stops the gradient uses.
vec4 sample_gradient(uint gradient_id, vec2 p) {
  uint base = (gradient_id - 1u) * GRADIENT_STRIDE;
  uint kind = floatBitsToUint(load_gradient(base).x);
  vec3 h = vec3(p, 1.0);
  vec2 q = vec2(dot(load_gradient(base + 1u).xyz, h), dot(load_gradient(base + 2u).xyz, h));
  float t = clamp(kind == 0u ? q.x : length(q), 0.0, 1.0);
  vec4 first = load_gradient(base + 3u);
  vec4 second = load_gradient(base + 4u);
  float offsets[8] = float[8](first.x, first.y, first.z, first.w, second.x, second.y, second.z, second.w);
  vec4 colour = load_gradient(base + 5u);
  for (int i = 1; i < 8; ++i) {
    float f = clamp((t - offsets[i - 1]) / max(offsets[i] - offsets[i - 1], 0.0001), 0.0, 1.0);
    colour = mix(colour, load_gradient(base + 5u + uint(i)), f);
  }
  return colour;
}

// The path's colour before coverage, or nothing when its gradient does not exist.
vec4 path_base_colour(Path path, vec2 p) {
  if (path.gradient_id == 0u) return path.color;
  if (!gradient_exists(path.gradient_id)) return vec4(0.0);
  return sample_gradient(path.gradient_id, p);
}

uint get_grid_cell(vec2 p) {
  uint column = uint(floor(clamp(p.x, 0.0, 0.999) * float(GRID_SIZE)));
  uint row = uint(floor(clamp(p.y, 0.0, 0.999) * float(GRID_SIZE)));
  return row * GRID_SIZE + column;
}

// Premultiplied colour of one path at glyph point p, with aa the width of a pixel in glyph units.
vec4 render_path(Path path, vec2 p, float aa) {
  vec4 base = path_base_colour(path, p);
  if (path.curve_start < 0 || path.curve_count <= 0) return vec4(0.0);
  uint curve_slots = curve_capacity() / 3u;
  if (uint(path.curve_start) >= curve_slots) return vec4(0.0);
  int count = min(path.curve_count, int(curve_slots - uint(path.curve_start)));
  bool stroke = path.stroke_width > 0.001;
  float pad = 2.0 * aa + path.stroke_width;
  vec2 ray_from = p + vec2(0.0, 0.00001);
  float d = NO_DISTANCE;
  int winding = 0;
  for (int k = 0; k < count; ++k) {
    uint first = uint(path.curve_start + k) * 3u;
    vec2 p0 = load_curve(first);
    vec2 p1 = load_curve(first + 1u);
    vec2 p2 = load_curve(first + 2u);
    vec2 lo = min(p0, min(p1, p2)) - pad;
    vec2 hi = max(p0, max(p1, p2)) + pad;
    if (p.x >= lo.x && p.y >= lo.y && p.x <= hi.x && p.y <= hi.y) d = min(d, distance_to_bezier(p, p0, p1, p2));
    if (!stroke) winding += curve_winding(ray_from, p0, p1, p2);
  }
  float coverage;
  if (stroke) {
    float half_width = path.stroke_width * 0.5;
    if (d > half_width + 2.0 * aa) return vec4(0.0);
    coverage = 1.0 - smoothstep(-aa, aa, d - half_width);
  } else {
    float w = abs(float(winding));
    bool inside = path.fill_rule == 1u ? w - 2.0 * floor(w / 2.0) > 0.5 : w > 0.5;
    coverage = 1.0 - smoothstep(-aa, aa, inside ? -d : d);
  }
  float alpha = base.a * coverage;
  return vec4(base.rgb * alpha, alpha);
}

// A fill that covers the whole cell: its colour, no curve work.
vec4 render_solid_fill(Path path, vec2 p) {
  vec4 base = path_base_colour(path, p);
  return vec4(base.rgb * base.a, base.a);
}

vec4 over(vec4 top, vec4 below) { return top + below * (1.0 - top.a); }

// The glyph's paths in paint order: every path for small icons, the paths of p's cell for large ones.
vec4 shade_glyph(uint glyph_index, vec2 p, float aa, float screen_size) {
  vec4 result = vec4(0.0);
  if (glyph_index >= glyph_capacity()) return result;
  Glyph glyph = load_glyph(glyph_index);
  uint path_slots = path_capacity();
  if (glyph.path_start < 0 || glyph.path_count <= 0 || uint(glyph.path_start) >= path_slots) return result;
  uint path_start = uint(glyph.path_start);
  uint path_count = min(uint(glyph.path_count), path_slots - path_start);
  if (screen_size < SMALL_ICON_THRESHOLD) {
    for (uint i = 0u; i < path_count; ++i) result = over(render_path(load_path(path_start + i), p, aa), result);
    return result;
  }
  uint words = grid_capacity();
  if (glyph.grid_offset < 0) return result;
  uint block = uint(glyph.grid_offset);
  uint header = block + 2u * get_grid_cell(p);
  if (block >= words || header + 1u >= words) return result;
  uint start = load_grid(header);
  uint count = load_grid(header + 1u);
  if (start >= words - block) return result;
  uint first = block + start;
  count = min(count, words - first);
  for (uint i = 0u; i < count; ++i) {
    uint entry = load_grid(first + i);
    uint local = entry & ~GRID_SOLID_FILL_FLAG;
    if (local >= path_count) continue;
    Path path = load_path(path_start + local);
    result = over((entry & GRID_SOLID_FILL_FLAG) != 0u ? render_solid_fill(path, p) : render_path(path, p, aa), result);
  }
  return result;
}

// White tints (keeps the atlas colours), any other colour recolours every path with their coverage; the
// colour's alpha scales the whole. The result stays premultiplied.
vec4 apply_instance_color(vec4 result, vec4 k) {
  if (k.r + k.g + k.b < 2.999) return vec4(k.rgb * result.a * k.a, result.a * k.a);
  return vec4(result.rgb * k.rgb * k.a, result.a * k.a);
}

void main() {
  vec2 centre = v_icon_offset + v_icon_size * 0.5;
  vec2 rel = v_world_pos - centre;
  float c = cos(v_rotation);
  float s = sin(v_rotation);
  vec2 unrotated = vec2(rel.x * c + rel.y * s, -rel.x * s + rel.y * c);
  // World y grows downwards, as the atlas's curves do: glyph y = 0 is the icon's top edge on screen.
  vec2 p = (centre + unrotated - v_icon_offset) / v_icon_size;
  // Taken before any branch, while every fragment of the quad still runs the same code.
  float pixel = 0.5 * (fwidth(p.x) + fwidth(p.y));
  float aa = max(uniforms.aa_width * pixel, 1e-7);
  vec4 result = vec4(0.0);
  if (v_icon_size.x > 0.0 && v_icon_size.y > 0.0) result = shade_glyph(v_glyph_index, p, aa, v_screen_size);
  result = apply_instance_color(result, v_color);
  // Also drops a NaN, which no blend should see.
  if (!(result.a >= 0.001)) discard;
  out_color = result;
}
)";

// Works by up to three edits on a copy of the template: the threshold constant, the version
// directive and the geometry marker. Each edit looks for an exact piece of text and leaves the
// source as it was if that piece is absent, with no error reported, so whoever rewords one of
// those template lines has to change the matching string here as well.
std::string stroke_fragment_shader(StrokeGeometryMode mode, float small_icon_threshold) {
  // The template is a view of constant text, so the edits need an owned string.
  std::string text(stroke_fragment_template);
  // Exact float comparison is enough here: the default argument is this very constant, so ordinary
  // callers compare equal and keep the template's own line. That shortcut relies on the C++
  // constant and the 96.0 written in the template being the same number; change them together.
  if (small_icon_threshold != SMALL_ICON_THRESHOLD) {
    // Must match the template character for character, semicolon included, because the whole line
    // is searched for and swapped.
    constexpr std::string_view threshold_line = "const float SMALL_ICON_THRESHOLD = 96.0;";
    // The fixed text takes 35 characters, the longest finite float printed this way 13, and the
    // semicolon and terminator two more, so 50 bytes are used at most.
    char value[96];
    // The exponent form keeps a decimal point whatever the size of the number, so GLSL reads it as
    // a float literal: 1000000 becomes 1.000000e+06. It carries seven significant digits. The
    // value has to be finite, since an infinity would print as a word that is no GLSL literal; to
    // switch the grid off, pass a large number instead.
    std::snprintf(value, sizeof value, "const float SMALL_ICON_THRESHOLD = %.6e;", double(small_icon_threshold));
    // The new line may be longer or shorter than the old one; replace shifts the rest of the text,
    // and the later edits search again instead of relying on stored positions.
    if (const auto at = text.find(threshold_line); at != std::string::npos) text.replace(at, threshold_line.size(), value);
  }
  // Filled by exactly one of the two branches, so the accessors are defined once in the finished
  // program.
  std::string geometry;
  if (mode == StrokeGeometryMode::storage_buffers) {
    geometry = storage_geometry;
    // Storage blocks are core from GLSL 4.30 on, so this mode has to raise the version the
    // template declares.
    constexpr std::string_view old_version = "#version 330 core";
    // Only the very start of the text is tested, because a version directive must come before
    // everything else in a GLSL source.
    if (text.starts_with(old_version)) text.replace(0, old_version.size(), "#version 430 core");
  } else {
    // The prelude has to come first: GLSL wants a function declared before its use, and
    // texture_geometry calls data_coord, which neither it nor the template defines.
    geometry = renderer::data_texture_glsl_prelude;
    // Path number 5 is read from texels 15, 16 and 17, as integers, with the float fields
    // recovered from their bits. Texture capacities count whole rows, so an index into the
    // zero-filled tail passes the range checks; it still draws nothing, because a zeroed path has
    // no curves and a zeroed glyph has no paths.
    geometry += texture_geometry;
  }
  // The marker stands after the Path and Glyph structs, which the accessors return, and before the
  // first function that calls them; moving it either way breaks the GLSL declaration order. Only
  // its first occurrence is replaced.
  if (const auto at = text.find(stroke_geometry_marker); at != std::string::npos) {
    text.replace(at, stroke_geometry_marker.size(), geometry);
  }
  return text;
}

// Joins three pieces whose order matters: the version directive, the camera block, then the body
// that reads camera.zoom and camera.view_proj.
gpu::ShaderModuleDescriptor stroke_vertex_shader_descriptor() {
  // The line break is required, as a preprocessor directive runs to the end of its line and would
  // otherwise swallow the start of the camera text.
  std::string text = "#version 330 core\n";
  text += renderer::camera_uniform_glsl;
  // The body takes its corners from gl_VertexID, six vertices per instance, so the attributes at
  // locations 1 to 5 hold per-icon data only. The padding is worked out in world units: at zoom 2
  // a pixel is 0.5 units, so a 10 by 10 icon gets a 12 by 12 quad, one unit or two pixels more on
  // each side. Rotation is applied after padding, about the centre of the box.
  text += stroke_vertex_body;
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "svg-stroke-vertex-shader";
  // The source is not needed after this point, so it is moved instead of copied.
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, std::move(text)}};
  // Group 0, binding 0. The program's own uniforms sit in group 1, so the two stages do not
  // compete for a slot.
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}};
  return descriptor;
}

// The mode has to agree in two places, the assembled source and the texture list below, since a
// sampler exists in the program only when the texture accessors were inserted.
gpu::ShaderModuleDescriptor stroke_fragment_shader_descriptor(StrokeGeometryMode mode, float small_icon_threshold) {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "svg-stroke-fragment-shader";
  descriptor.entry_points = {{"fs_main", gpu::ShaderStage::fragment, stroke_fragment_shader(mode, small_icon_threshold)}};
  // The name must equal the uniform block's name in the template. The block holds aa_width and
  // three padding floats, 16 bytes under std140.
  descriptor.uniform_blocks = {{"StrokeUniforms", 1, 0}};
  // In storage-buffer mode the program declares no samplers, so the list stays empty.
  if (mode == StrokeGeometryMode::data_textures) {
    // Each name must match a sampler uniform in texture_geometry. Bindings start at 1 because 0 in
    // this group belongs to StrokeUniforms.
    descriptor.textures = {{"curves_tex", 1, 1, std::nullopt},
                           {"paths_tex", 1, 2, std::nullopt},
                           {"glyphs_tex", 1, 3, std::nullopt},
                           {"grid_tex", 1, 4, std::nullopt},
                           {"gradients_tex", 1, 5, std::nullopt}};
  }
  return descriptor;
}

}  // namespace quillmere::plugins::svg
