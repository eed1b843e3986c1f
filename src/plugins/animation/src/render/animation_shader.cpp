/*
 * Assembles the GLSL source for both shader stages and wraps it in module descriptors that name
 * its resources. The vertex text is the same in both modes, while the fragment text is one
 * template into which a block of resource declarations and load functions is spliced. The drawing
 * code reaches geometry only through load_curve, load_path, load_frame and load_grid, so both
 * blocks must define all four with the same signatures. For each pixel the fragment stage finds
 * its frame, reads the path list of one grid cell, and blends those paths in list order, later
 * ones over earlier ones.
 */
#include "render/animation_shader.hpp"

#include "quillmere/renderer/runtime/camera_glsl.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"

namespace quillmere::plugins::animation {
namespace {

// Six vertices without an index buffer make two triangles, so a draw needs six vertices per
// instance; attributes 1 to 4 must advance per instance. The quad turns about its centre, not its
// offset corner. With offset (10, 20), size (4, 2) and a quarter turn, corner (1, 1) has centre
// (12, 21) and local (2, 1), which rotates to (-1, 2) and lands at (11, 23). v_uv keeps the
// unrotated corner, so the frame turns with the quad. frame_index is passed flat because integers
// cannot be interpolated.
constexpr std::string_view vertex_body = R"(
layout(location = 1) in vec2 offset;
layout(location = 2) in vec2 size;
layout(location = 3) in uint frame_index;
layout(location = 4) in float rotation;

out vec2 v_uv;
flat out uint v_frame_index;
out vec2 v_world_size;

const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
  vec2 q = corners[gl_VertexID % 6];
  vec2 centre = offset + size * 0.5;
  vec2 local = (q - 0.5) * size;
  float c = cos(rotation);
  float s = sin(rotation);
  vec2 world = centre + vec2(local.x * c - local.y * s, local.x * s + local.y * c);
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
  v_uv = q;
  v_frame_index = frame_index;
  v_world_size = size;
}
)";

// Records, constants and the uniform block come before the marker; the stage's functions after it.
constexpr std::string_view fragment_template = R"(
layout(std140) uniform Uniforms {
  float aa_width;
  float _pad0;
  vec2 composition_size;
  vec4 _pad;
} uniforms;

struct Path {
  int curve_start;
  int curve_count;
  float stroke_width;
  uint line_cap;
  uint fill_rule;
  int matte_path_start;
  int matte_path_count;
  uint flags;
  vec4 color;
};

struct Frame {
  int path_start;
  int path_count;
  int grid_offset;
  int _pad1;
};

const uint LINE_CAP_BUTT = 0u;
const uint LINE_CAP_ROUND = 1u;
const uint LINE_CAP_SQUARE = 2u;
const uint PATH_FLAG_VISIBLE = 1u;
const uint PATH_FLAG_MATTE_INVERTED = 2u;
const uint GRID_SIZE = 32u;
const uint MAX_PATHS_PER_CELL = 64u;

//__ANIM_GEOM_BINDINGS__

in vec2 v_uv;
flat in uint v_frame_index;
in vec2 v_world_size;

layout(location = 0) out vec4 frag_color;

uint get_grid_cell(vec2 p) {
  uint column = uint(clamp(p.x, 0.0, 0.999) * float(GRID_SIZE));
  uint row = uint(clamp(p.y, 0.0, 0.999) * float(GRID_SIZE));
  return row * GRID_SIZE + column;
}

vec2 quadratic_point(vec2 p0, vec2 p1, vec2 p2, float t) {
  float r = 1.0 - t;
  return p0 * (r * r) + p1 * (2.0 * r * t) + p2 * (t * t);
}

float distance_to_bezier(vec2 p, vec2 p0, vec2 p1, vec2 p2) {
  vec2 a = p1 - p0;
  vec2 b = p0 - 2.0 * p1 + p2;
  vec2 c = p0 - p;
  float k3 = dot(b, b);
  float k2 = 3.0 * dot(a, b);
  float k1 = 2.0 * dot(a, a) + dot(c, b);
  float k0 = dot(c, a);
  vec2 to_end = p2 - p;
  float best = min(dot(c, c), dot(to_end, to_end));
  for (int seed = 0; seed < 5; ++seed) {
    float t = float(seed) * 0.25;
    for (int step = 0; step < 4; ++step) {
      float f = ((k3 * t + k2) * t + k1) * t + k0;
      float slope = (3.0 * k3 * t + 2.0 * k2) * t + k1;
      if (abs(slope) > 1e-8) t = t - f / slope;
    }
    t = clamp(t, 0.0, 1.0);
    vec2 offset = quadratic_point(p0, p1, p2, t) - p;
    best = min(best, dot(offset, offset));
  }
  return sqrt(best);
}

float distance_to_cap(vec2 p, vec2 end_point, vec2 outward, float w) {
  float h = w * 0.5;
  vec2 r = p - end_point;
  float along = dot(r, outward);
  float across = abs(dot(r, vec2(-outward.y, outward.x)));
  if (along <= 0.0) return 1e10;
  if (along <= h) return across;
  float beyond = along - h;
  return h + (across <= h ? beyond : sqrt(beyond * beyond + (across - h) * (across - h)));
}

float segment_winding(vec2 q, vec2 a, vec2 b) {
  vec2 u = a - q;
  vec2 v = b - q;
  float det = u.x * v.y - u.y * v.x;
  if (u.y <= 0.0) return (v.y > 0.0 && det > 0.0) ? 1.0 : 0.0;
  return (v.y <= 0.0 && det < 0.0) ? -1.0 : 0.0;
}

float curve_winding(vec2 q, vec2 p0, vec2 p1, vec2 p2) {
  if (q.y < min(p0.y, min(p1.y, p2.y)) || q.y > max(p0.y, max(p1.y, p2.y))) return 0.0;
  if (q.x < min(p0.x, min(p1.x, p2.x))) return segment_winding(q, p0, p2);
  float winding = 0.0;
  vec2 from_point = p0;
  for (int i = 1; i <= 8; ++i) {
    vec2 to_point = quadratic_point(p0, p1, p2, float(i) / 8.0);
    winding += segment_winding(q, from_point, to_point);
    from_point = to_point;
  }
  return winding;
}

bool near_curve(vec2 p, vec2 p0, vec2 p1, vec2 p2, float pad) {
  vec2 low = min(p0, min(p1, p2)) - vec2(pad);
  vec2 high = max(p0, max(p1, p2)) + vec2(pad);
  return p.x >= low.x && p.x <= high.x && p.y >= low.y && p.y <= high.y;
}

vec2 unit_or_x(vec2 v) {
  float l = length(v);
  return l < 1e-6 ? vec2(1.0, 0.0) : v / l;
}

float path_coverage(vec2 p, Path path, float aa) {
  float w = path.stroke_width;
  uint start = uint(max(path.curve_start, 0));
  uint count = uint(max(path.curve_count, 0));
  if (w > 0.001) {
    float pad = 2.0 * aa + w;
    float d = 1e10;
    for (uint k = 0u; k < count; ++k) {
      uint first = (start + k) * 3u;
      vec2 p0 = load_curve(first);
      vec2 p1 = load_curve(first + 1u);
      vec2 p2 = load_curve(first + 2u);
      if (near_curve(p, p0, p1, p2, pad)) d = min(d, distance_to_bezier(p, p0, p1, p2));
    }
    if (count > 0u) {
      vec2 first_start = load_curve(start * 3u);
      vec2 first_control = load_curve(start * 3u + 1u);
      uint last = (start + count - 1u) * 3u;
      vec2 last_control = load_curve(last + 1u);
      vec2 last_end = load_curve(last + 2u);
      bool closed = length(last_end - first_start) < 0.001;
      if (!closed && path.line_cap == LINE_CAP_ROUND) {
        d = min(d, min(length(p - first_start), length(p - last_end)));
      } else if (!closed && path.line_cap == LINE_CAP_SQUARE) {
        vec2 t0 = unit_or_x(first_control - first_start);
        vec2 t1 = unit_or_x(last_end - last_control);
        d = min(d, min(distance_to_cap(p, first_start, -t0, w), distance_to_cap(p, last_end, t1, w)));
      }
    }
    if (d > w * 0.5 + 2.0 * aa) return 0.0;
    return 1.0 - smoothstep(-aa, aa, d - w * 0.5);
  }
  vec2 q = p + vec2(0.0, 0.00001);
  float pad = 2.0 * aa;
  float winding = 0.0;
  float d = 1e10;
  for (uint k = 0u; k < count; ++k) {
    uint first = (start + k) * 3u;
    vec2 p0 = load_curve(first);
    vec2 p1 = load_curve(first + 1u);
    vec2 p2 = load_curve(first + 2u);
    winding += curve_winding(q, p0, p1, p2);
    if (near_curve(p, p0, p1, p2, pad)) d = min(d, distance_to_bezier(p, p0, p1, p2));
  }
  float turns = abs(winding);
  bool inside = path.fill_rule == 0u ? turns > 0.5 : (turns - 2.0 * floor(turns * 0.5)) > 0.5;
  return 1.0 - smoothstep(-aa, aa, inside ? -d : d);
}

vec4 render_path(vec2 p, Path path, float aa) {
  float coverage = path_coverage(p, path, aa);
  float alpha = coverage * path.color.a;
  float matte = 1.0;
  if (path.matte_path_count > 0) {
    float strongest = 0.0;
    for (int j = 0; j < path.matte_path_count; ++j) {
      Path source = load_path(uint(path.matte_path_start + j));
      strongest = max(strongest, path_coverage(p, source, aa) * source.color.a);
    }
    if ((path.flags & PATH_FLAG_MATTE_INVERTED) != 0u) strongest = 1.0 - strongest;
    matte = clamp(strongest, 0.0, 1.0);
    alpha *= matte;
  }
  return vec4(path.color.rgb * coverage * matte, alpha);
}

void main() {
  vec2 p = v_uv;
  // Derivatives before any branch; smoothstep with equal edges is undefined, so aa never reaches 0.
  float pixel = (fwidth(p.x) + fwidth(p.y)) * 0.5;
  float aa = max(uniforms.aa_width * pixel, 1e-6);
  Frame frame = load_frame(v_frame_index);
  uint table = uint(frame.grid_offset);
  uint list = table + GRID_SIZE * GRID_SIZE + load_grid(table + get_grid_cell(p));
  uint n = min(load_grid(list), MAX_PATHS_PER_CELL);
  vec4 result = vec4(0.0);
  for (uint i = 0u; i < n; ++i) {
    Path path = load_path(uint(frame.path_start) + load_grid(list + 1u + i));
    if ((path.flags & PATH_FLAG_VISIBLE) == 0u) continue;
    vec4 c = render_path(p, path, aa);
    result = c + result * (1.0 - c.a);
  }
  if (result.a < 0.001) discard;
  frag_color = result;
}
)";

// Element i of a list at texel data_coord(i); a path is three texels, its words reinterpreted.
constexpr std::string_view texture_bindings = R"(uniform sampler2D curves_tex;
uniform usampler2D paths_tex;
uniform isampler2D frames_tex;
uniform usampler2D grid_tex;

vec2 load_curve(uint i) { return texelFetch(curves_tex, data_coord(i), 0).xy; }

Path load_path(uint i) {
  uvec4 a = texelFetch(paths_tex, data_coord(i * 3u), 0);
  uvec4 b = texelFetch(paths_tex, data_coord(i * 3u + 1u), 0);
  uvec4 c = texelFetch(paths_tex, data_coord(i * 3u + 2u), 0);
  return Path(int(a.x), int(a.y), uintBitsToFloat(a.z), a.w, b.x, int(b.y), int(b.z), b.w, uintBitsToFloat(c));
}

Frame load_frame(uint i) {
  ivec4 f = texelFetch(frames_tex, data_coord(i), 0);
  return Frame(f.x, f.y, f.z, f.w);
}

uint load_grid(uint i) { return texelFetch(grid_tex, data_coord(i), 0).x; }
)";

// These arrays read the record bytes directly, so the C++ records must match the std430 layout. A
// Path has eight 4-byte words followed by a vec4 at offset 32, which makes a 48-byte stride; a
// Frame has a 16-byte stride and a curve point 8. Changing a field means changing the GLSL struct,
// the C++ record and the texel unpacking in texture_bindings together. Bindings start at 1 because
// 0 in the same group belongs to the uniform block.
constexpr std::string_view storage_bindings = R"(layout(std430, binding = 1) readonly buffer Curves { vec2 curves[]; };
layout(std430, binding = 2) readonly buffer Paths { Path paths[]; };
layout(std430, binding = 3) readonly buffer Frames { Frame frames[]; };
layout(std430, binding = 4) readonly buffer Grid { uint grid[]; };

vec2 load_curve(uint i) { return curves[i]; }
Path load_path(uint i) { return paths[i]; }
Frame load_frame(uint i) { return frames[i]; }
uint load_grid(uint i) { return grid[i]; }
)";

// The order is fixed: GLSL wants the version directive ahead of all other code, and the camera
// block must be declared before vertex_body uses camera.view_proj.
std::string vertex_text() {
  std::string text = "#version 330 core\n";
  text += renderer::camera_uniform_glsl;
  text += vertex_body;
  return text;
}

}  // namespace

std::string_view vertex_shader_text() {
  // Built on the first call and kept until the program ends, so the returned view stays valid;
  // initialising a local static is also thread-safe.
  static const std::string text = vertex_text();
  return text;
}

// The raw template has no version line and still holds the marker, so it does not compile as it
// stands. It expects each frame's grid data to be 1024 list offsets (32 by 32 cells) followed by
// the lists, each a count and then path indices relative to path_start. For p = (0.5, 0.25) the
// column is 16 and the row 8, giving cell 272; with grid_offset 0 and a stored offset of 10, the
// list starts at 0 + 1024 + 10 = 1034. Matte ranges, by contrast, are read without adding
// path_start.
std::string_view fragment_shader_template() { return fragment_template; }

std::string fragment_shader(bool data_texture_mode) {
  std::string block;
  if (data_texture_mode) {
    // The prelude goes first because the load functions in texture_bindings call data_coord, which
    // must be declared before its use.
    block = renderer::data_texture_glsl_prelude;
    block += texture_bindings;
  } else {
    block = storage_bindings;
  }
  // Storage blocks with std430 layout need GLSL 4.30, whereas the texture path uses nothing beyond
  // 3.30.
  std::string text = data_texture_mode ? "#version 330 core\n" : "#version 430 core\n";
  text += fragment_template;
  // The marker includes its two slashes, so replacing it leaves no comment start in front of the
  // block's first line. The search resumes after the inserted block, not at its start, so the loop
  // ends even if a block were to contain the marker. The marker sits below the Path and Frame
  // structs, which the load functions return, and above the functions that call them.
  for (auto at = text.find(geometry_bindings_marker); at != std::string::npos;
       at = text.find(geometry_bindings_marker, at + block.size())) {
    text.replace(at, geometry_bindings_marker.size(), block);
  }
  return text;
}

gpu::ShaderModuleDescriptor vertex_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "animation-sdf-vertex-shader";
  // The text is copied into an owned string here, so the descriptor does not depend on the view.
  // The block name below must match the one in the camera GLSL, since GLSL 3.30 cannot state a
  // binding in the source.
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, std::string(vertex_shader_text())}};
  descriptor.uniform_blocks = {{"CameraUniform", 0, 0}};
  return descriptor;
}

gpu::ShaderModuleDescriptor fragment_shader_descriptor(bool data_texture_mode) {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "animation-sdf-fragment-shader";
  descriptor.entry_points = {{"fs_main", gpu::ShaderStage::fragment, fragment_shader(data_texture_mode)}};
  // Uniforms has binding 0, and the textures below have 1 to 4, the same numbers geometry_entries
  // uses when it builds the bind group.
  descriptor.uniform_blocks = {{"Uniforms", 1, 0}};
  // Sampler uniforms in GLSL 3.30 carry no binding, so each is listed here by the exact name
  // declared in texture_bindings. The storage text states its bindings in its own layout
  // qualifiers and has no samplers to list.
  if (data_texture_mode) {
    descriptor.textures = {{"curves_tex", 1, 1, std::nullopt},
                           {"paths_tex", 1, 2, std::nullopt},
                           {"frames_tex", 1, 3, std::nullopt},
                           {"grid_tex", 1, 4, std::nullopt}};
  }
  return descriptor;
}

}  // namespace quillmere::plugins::animation
