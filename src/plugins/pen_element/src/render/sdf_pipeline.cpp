// The distance-field stroke programs and their pipelines. The constants match sdf_distance.cpp, which
// measures the same distances on the CPU for tests.

#include "quillmere/plugins/pen_element/render/sdf_pipeline.hpp"

#include <string>

#include "quillmere/renderer/runtime/camera_glsl.hpp"
#include "quillmere/renderer/runtime/data_texture.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::pen_element {
namespace {

// Under std140 these members pack without a gap: bbox_min at byte 0, bbox_max at 8, color at 16,
// thickness at 32, segment_count at 36, grid_origin at 40, cell_size at 48 and cell_base at 60, 64
// bytes in all. A vec2 must start on a multiple of 8 and a vec4 on a multiple of 16, so reordering
// or inserting a member can shift the ones after it.
constexpr std::string_view stroke_block = R"(
layout(std140) uniform StrokeInfo {
  vec2 bbox_min;
  vec2 bbox_max;
  vec4 color;
  float thickness;
  uint segment_count;
  vec2 grid_origin;
  float cell_size;
  uint grid_width;
  uint grid_height;
  uint cell_base;
} stroke_info;
)";

// Draws two triangles from gl_VertexID alone, with no vertex buffer. Dividing by the zoom turns
// pixels into world units: with thickness 10 and zoom 2 the box grows by 5 + 1 = 6 on each side.
// The fragment bodies ink at most half the width plus 1.5 / zoom, here 5.75, so the quad doesn't
// cut off the soft edge.
constexpr std::string_view vertex_body = R"(
out vec2 world_pos;

const vec2 QUAD_POS[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(1.0, 1.0),
                                 vec2(0.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));

void main() {
  vec2 corner = QUAD_POS[gl_VertexID % 6];
  // The whole inked width plus about two pixels of anti-aliasing margin.
  float expand = stroke_info.thickness * 0.5 + 2.0 / camera.zoom;
  vec2 world = mix(stroke_info.bbox_min - vec2(expand), stroke_info.bbox_max + vec2(expand), corner);
  world_pos = world;
  gl_Position = camera.view_proj * vec4(world, 0.0, 1.0);
}
)";

// The sampler names must equal those listed in module_of, which binds them by name. texelFetch
// reads one exact texel without filtering, as indices and packed coordinates need; data_coord,
// from the prelude added before this text, turns the linear index into a texel position.
constexpr std::string_view data_texture_accessors = R"(
uniform sampler2D segments_tex;
uniform usampler2D cell_offsets_tex;
uniform usampler2D cell_segments_tex;

vec4 load_segment(uint i) { return texelFetch(segments_tex, data_coord(i), 0); }
uint load_cell_offset(uint i) { return texelFetch(cell_offsets_tex, data_coord(i), 0).x; }
uint load_cell_segment(uint i) { return texelFetch(cell_segments_tex, data_coord(i), 0).x; }
)";

// The grid lookup, shared by both bodies. The cell index is clamped while still a float: converting an
// out-of-range float to uint is undefined in GLSL. Margin pixels outside the grid land on its border cells.
// The index counts from the piece's first offset, since pieces may share one offsets array.
constexpr std::string_view common_body = R"(
in vec2 world_pos;
layout(location = 0) out vec4 out_color;

uint cell_index(vec2 p) {
  vec2 rel = (p - stroke_info.grid_origin) / stroke_info.cell_size;
  float cx = clamp(floor(rel.x), 0.0, float(stroke_info.grid_width - 1u));
  float cy = clamp(floor(rel.y), 0.0, float(stroke_info.grid_height - 1u));
  return stroke_info.cell_base + uint(cy) * stroke_info.grid_width + uint(cx);
}

bool outside_hull(vec2 p, vec2 p0, vec2 p1, vec2 p2, vec2 p3, float max_dist) {
  vec2 lo = min(min(p0, p1), min(p2, p3)) - vec2(max_dist);
  vec2 hi = max(max(p0, p1), max(p2, p3)) + vec2(max_dist);
  return p.x < lo.x || p.y < lo.y || p.x > hi.x || p.y > hi.y;
}

// The cubic at t = 1/6 .. 5/6, fixed Bernstein weights.
void cubic_samples(vec2 p0, vec2 p1, vec2 p2, vec2 p3, out vec2 s[5]) {
  s[0] = p0 * 0.578704 + p1 * 0.347222 + p2 * 0.069444 + p3 * 0.00463;
  s[1] = p0 * 0.296296 + p1 * 0.444444 + p2 * 0.222222 + p3 * 0.037037;
  s[2] = p0 * 0.125 + p1 * 0.375 + p2 * 0.375 + p3 * 0.125;
  s[3] = p0 * 0.037037 + p1 * 0.222222 + p2 * 0.444444 + p3 * 0.296296;
  s[4] = p0 * 0.00463 + p1 * 0.069444 + p2 * 0.347222 + p3 * 0.578704;
}
)";

// Walks the segments listed for the pixel's cell, from its offset up to the next cell's, and keeps
// the smallest distance. A segment takes two texels, so segment 3 is read from 6 and 7. Each cubic
// is measured as six chords, after a cheap test against its padded hull. With thickness 4 and zoom
// 1, aa is 1.5 and alpha falls from 1 at distance 1.25 to 0 at 2.75, passing one half at 2. An
// empty cell leaves min_dist at 1e10 and discards. The colour goes out unmultiplied, as the pen's
// blend state expects.
constexpr std::string_view pen_body = R"(
float dist_to_segment(vec2 p, vec2 a, vec2 b) {
  vec2 ba = b - a;
  vec2 pa = p - a;
  float len2 = dot(ba, ba);
  if (len2 < 0.0001) return length(pa);
  float h = clamp(dot(pa, ba) / len2, 0.0, 1.0);
  return length(pa - ba * h);
}

float distance_to_cubic(vec2 p, vec2 p0, vec2 p1, vec2 p2, vec2 p3, float max_dist) {
  if (outside_hull(p, p0, p1, p2, p3, max_dist)) return 1e10;
  vec2 s[5];
  cubic_samples(p0, p1, p2, p3, s);
  float d = dist_to_segment(p, p0, s[0]);
  d = min(d, dist_to_segment(p, s[0], s[1]));
  d = min(d, dist_to_segment(p, s[1], s[2]));
  d = min(d, dist_to_segment(p, s[2], s[3]));
  d = min(d, dist_to_segment(p, s[3], s[4]));
  d = min(d, dist_to_segment(p, s[4], p3));
  return d;
}

void main() {
  vec2 p = world_pos;
  float half_width = stroke_info.thickness * 0.5;
  float aa = 1.5 / camera.zoom;
  float max_dist = half_width + aa;
  uint cell = cell_index(p);
  uint first = load_cell_offset(cell);
  uint last = load_cell_offset(cell + 1u);
  float min_dist = 1e10;
  for (uint j = first; j < last; ++j) {
    uint s = load_cell_segment(j);
    vec4 a = load_segment(s * 2u);
    vec4 b = load_segment(s * 2u + 1u);
    min_dist = min(min_dist, distance_to_cubic(p, a.xy, a.zw, b.xy, b.zw, max_dist));
  }
  if (min_dist > max_dist) discard;
  float edge = min_dist - half_width;
  float alpha = 1.0 - smoothstep(-aa / 2.0, aa / 2.0, edge);
  if (alpha < 0.004) discard;
  out_color = vec4(stroke_info.color.rgb, stroke_info.color.a * alpha);
}
)";

// Works like the pen body, but with three texels per segment, the third carrying the caps, and
// with a flag that travels beside each distance. min_sample compares strictly, so on a tie the
// earlier sample keeps its flag. With thickness 4 and zoom 1, aa is min(1.5, 0.7) = 0.7. A
// discarded fragment doesn't write the stencil, so it leaves the pixel open to a later piece of
// the same stroke. The colour goes out multiplied by alpha, to match the premultiplied blend
// state.
constexpr std::string_view highlighter_body = R"(
// (distance, cap_aa): cap_aa 0 where the nearest point lies beyond an end without a cap.
vec2 dist_to_segment_caps(vec2 p, vec2 a, vec2 b, bool start_cap_aa, bool end_cap_aa) {
  vec2 ba = b - a;
  vec2 pa = p - a;
  float len2 = dot(ba, ba);
  if (len2 < 0.0001) return vec2(length(pa), (start_cap_aa || end_cap_aa) ? 1.0 : 0.0);
  float t = dot(pa, ba) / len2;
  float h = clamp(t, 0.0, 1.0);
  float cap_aa = 1.0;
  if ((t < 0.0 && !start_cap_aa) || (t > 1.0 && !end_cap_aa)) cap_aa = 0.0;
  return vec2(length(pa - ba * h), cap_aa);
}

vec2 min_sample(vec2 best, vec2 next) { return next.x < best.x ? next : best; }

vec2 distance_to_cubic(vec2 p, vec2 p0, vec2 p1, vec2 p2, vec2 p3, float max_dist, bool start_cap, bool end_cap) {
  if (outside_hull(p, p0, p1, p2, p3, max_dist)) return vec2(1e10, 1.0);
  vec2 s[5];
  cubic_samples(p0, p1, p2, p3, s);
  vec2 d = dist_to_segment_caps(p, p0, s[0], start_cap, true);
  d = min_sample(d, dist_to_segment_caps(p, s[0], s[1], true, true));
  d = min_sample(d, dist_to_segment_caps(p, s[1], s[2], true, true));
  d = min_sample(d, dist_to_segment_caps(p, s[2], s[3], true, true));
  d = min_sample(d, dist_to_segment_caps(p, s[3], s[4], true, true));
  d = min_sample(d, dist_to_segment_caps(p, s[4], p3, true, end_cap));
  return d;
}

void main() {
  vec2 p = world_pos;
  float half_width = stroke_info.thickness * 0.5;
  // About 1.5 pixels, but at most 35 % of the half width, so thin strokes keep a solid core.
  float aa = min(1.5 / camera.zoom, half_width * 0.35);
  float max_dist = half_width + aa;
  uint cell = cell_index(p);
  uint first = load_cell_offset(cell);
  uint last = load_cell_offset(cell + 1u);
  vec2 best = vec2(1e10, 1.0);
  for (uint j = first; j < last; ++j) {
    uint s = load_cell_segment(j);
    vec4 a = load_segment(s * 3u);
    vec4 b = load_segment(s * 3u + 1u);
    vec4 caps = load_segment(s * 3u + 2u);
    best = min_sample(best, distance_to_cubic(p, a.xy, a.zw, b.xy, b.zw, max_dist, caps.x > 0.5, caps.y > 0.5));
  }
  if (best.x > max_dist) discard;
  float edge = best.x - half_width;
  float alpha;
  if (best.y < 0.5) {
    // Past an interior join the edge is hard: a soft fringe there would show as a seam between pieces.
    if (edge > 0.0) discard;
    alpha = 1.0;
  } else {
    alpha = 1.0 - smoothstep(-aa / 2.0, aa / 2.0, edge);
  }
  if (alpha < 0.004) discard;
  float a = stroke_info.color.a * alpha;
  out_color = vec4(stroke_info.color.rgb * a, a);
}
)";

// The colour written here reaches no target, because the pipeline that uses this body masks out
// colour writes. Its fragments exist only to trigger the stencil operations.
constexpr std::string_view stencil_clear_body = R"(
layout(location = 0) out vec4 out_color;
void main() { out_color = vec4(0.0); }
)";

// GLSL allows nothing but white space and comments before the version directive, so each program
// text below starts with this string.
constexpr std::string_view glsl_version = "#version 330 core\n";

// The labels given to the GPU objects of one shading. The views point at string literals, so they
// stay valid for the whole run.
struct PipelineLabels {
  std::string_view vertex_module;
  std::string_view fragment_module;
  std::string_view sdf_layout;
  std::string_view pipeline_layout;
  std::string_view pipeline;
};

constexpr PipelineLabels pen_labels{"pen-sdf-vertex-shader", "pen-sdf-fragment-shader", "pen-sdf-bind-group-layout",
                                    "pen-sdf-pipeline-layout", "pen-sdf-pipeline"};
constexpr PipelineLabels highlighter_labels{"highlighter-sdf-vertex-shader", "highlighter-sdf-fragment-shader",
                                            "highlighter-sdf-bind-group-layout", "highlighter-sdf-pipeline-layout",
                                            "highlighter-sdf-pipeline"};

// Each entry gives a block name, its group and its binding. Camera is group 0 and stroke data
// group 1, the order in which create_sdf_pipeline lists the two layouts; the names must match the
// blocks in the GLSL.
std::vector<gpu::UniformBlockBinding> uniform_blocks() { return {{"CameraUniform", 0, 0}, {"StrokeInfo", 1, 0}}; }

// Wraps one GLSL text as a module with a single entry point. The entry name is what
// pipeline_descriptor later asks for, so the two have to agree, even though the GLSL function
// itself is called main.
gpu::Result<std::shared_ptr<gpu::ShaderModule>> module_of(gpu::Device& device, std::string_view label,
                                                          std::string_view entry, gpu::ShaderStage stage,
                                                          std::string glsl, bool with_textures) {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = std::string(label);
  descriptor.entry_points.push_back({std::string(entry), stage, std::move(glsl)});
  descriptor.uniform_blocks = uniform_blocks();
  // Ties the sampler names to bindings 1 to 3 of group 1, the same slots that sdf_layout_of
  // declares. Both places must change together.
  if (with_textures) {
    descriptor.textures = {{"segments_tex", 1, 1, std::nullopt},
                           {"cell_offsets_tex", 1, 2, std::nullopt},
                           {"cell_segments_tex", 1, 3, std::nullopt}};
  }
  return device.create_shader_module(descriptor);
}

// Describes group 1: the stroke's uniform block at binding 0, then segments, cell offsets and cell
// segments at 1 to 3. The block is visible to both stages, because the vertex stage reads the box
// and thickness while the fragment stage reads the grid. The other three are read by fragments
// alone.
gpu::Result<std::shared_ptr<gpu::BindGroupLayout>> sdf_layout_of(gpu::Device& device, std::string_view label,
                                                                 bool data_textures) {
  constexpr auto both = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
  std::vector<gpu::BindGroupLayoutEntry> entries;
  entries.push_back({.binding = 0, .visibility = both, .type = gpu::BindingType::uniform_buffer});
  for (std::uint32_t binding = 1; binding <= 3; ++binding) {
    gpu::BindGroupLayoutEntry entry{.binding = binding, .visibility = gpu::ShaderStage::fragment};
    if (data_textures) {
      entry.type = gpu::BindingType::texture;
      // Segments are floats that are fetched and not filtered, so the unfilterable type is enough.
      // Offsets and segment indices are integers and must be declared uint to fit the usampler2D
      // declarations.
      entry.sample_type = binding == 1 ? gpu::TextureSampleType::float_unfilterable : gpu::TextureSampleType::uint;
    } else {
      entry.type = gpu::BindingType::read_only_storage_buffer;
    }
    entries.push_back(entry);
  }
  return device.create_bind_group_layout({std::string(label), std::move(entries)});
}

// Depth passes for each fragment and is not written, so strokes cover one another in the order
// they are drawn. The depth-stencil format is still set for the pen, as a pipeline has to agree
// with the attachment of the pass it is used in.
gpu::DepthStencilState stencil_state(SdfShading shading) {
  gpu::DepthStencilState depth;
  depth.format = gpu::TextureFormat::depth24plus_stencil8;
  depth.depth_write_enabled = false;
  depth.depth_compare = gpu::CompareFunction::always;
  // With a zero write mask the pen leaves the stencil values that highlighter strokes rely on
  // unchanged. Overlapping segments of a pen piece need no stencil, since its shader takes the
  // minimum distance and blends once per pixel.
  if (shading == SdfShading::pen) {
    depth.stencil_read_mask = 0;
    depth.stencil_write_mask = 0;
    return depth;
  }
  // Each pixel of one stroke blends once: the first fragment replaces the stencil with the stroke's
  // reference, and later fragments of the same stroke fail NotEqual.
  const gpu::StencilFaceState face{gpu::CompareFunction::not_equal, gpu::StencilOperation::keep,
                                   gpu::StencilOperation::keep, gpu::StencilOperation::replace};
  depth.stencil_front = face;
  depth.stencil_back = face;
  // All eight bits take part. On a pixel holding 0, a stroke with reference 5 passes and writes 5;
  // its next fragment there compares 5 with 5 and is dropped. Reference 0 would fail on each
  // cleared pixel, so usable references run from 1 to 255.
  depth.stencil_read_mask = 0xffu;
  depth.stencil_write_mask = 0xffu;
  return depth;
}

// Sets the stencil to 0 wherever the geometry lands, whatever was there before: the comparison
// passes each time, and all three outcomes store zero. This lets a stencil reference be used again
// over that area.
gpu::DepthStencilState stencil_clear_state() {
  gpu::DepthStencilState depth;
  depth.format = gpu::TextureFormat::depth24plus_stencil8;
  depth.depth_compare = gpu::CompareFunction::always;
  const gpu::StencilFaceState face{gpu::CompareFunction::always, gpu::StencilOperation::zero,
                                   gpu::StencilOperation::zero, gpu::StencilOperation::zero};
  depth.stencil_front = face;
  depth.stencil_back = face;
  depth.stencil_read_mask = 0xffu;
  depth.stencil_write_mask = 0xffu;
  return depth;
}

// Fills in what the stroke pipelines and the stencil-clear pipeline have in common. Blend, colour
// mask and depth-stencil state are the parts that differ. The format and sample count must be
// those of the render pass that the pipeline draws in.
gpu::RenderPipelineDescriptor pipeline_descriptor(std::string label, std::shared_ptr<gpu::PipelineLayout> layout,
                                                  std::shared_ptr<gpu::ShaderModule> vertex,
                                                  std::shared_ptr<gpu::ShaderModule> fragment,
                                                  gpu::TextureFormat format, std::uint32_t sample_count,
                                                  std::optional<gpu::BlendState> blend, gpu::ColorWrite writes,
                                                  gpu::DepthStencilState depth) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  // The vertex buffer list is empty because the corners come from gl_VertexID. The entry names
  // here and on the next line repeat those passed to module_of.
  descriptor.vertex = {std::move(vertex), "vs_main", {}};
  descriptor.fragment = gpu::FragmentState{std::move(fragment), "fs_main", {{format, blend, writes}}};
  descriptor.primitive = {};  // triangle list, no culling
  descriptor.depth_stencil = depth;
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  return descriptor;
}

}  // namespace

// The blocks come before the body because GLSL needs a declaration ahead of its use, and the body
// reads both camera and stroke_info. The same text serves both shadings and the stencil clear.
std::string sdf_vertex_glsl() {
  std::string text(glsl_version);
  text += renderer::camera_uniform_glsl;
  text += stroke_block;
  text += vertex_body;
  return text;
}

// The order follows the dependencies: the accessors call data_coord from the prelude, and the
// shading body calls the accessors and the helpers of common_body. The camera block is needed for
// the zoom that sets the width of the soft edge.
std::string sdf_fragment_glsl(SdfShading shading) {
  std::string text(glsl_version);
  text += renderer::camera_uniform_glsl;
  text += stroke_block;
  text += renderer::data_texture_glsl_prelude;
  text += data_texture_accessors;
  text += common_body;
  text += shading == SdfShading::pen ? pen_body : highlighter_body;
  return text;
}

// Declares no inputs. The vertex stage still writes world_pos, which GLSL permits a fragment stage
// to ignore.
std::string sdf_stencil_clear_glsl() {
  std::string text(glsl_version);
  text += stencil_clear_body;
  return text;
}

// Builds modules, layouts and pipelines step by step and returns the first error; the shared
// pointers then let go of what was already made. The caller's camera layout becomes group 0, so a
// camera bind group used with this pipeline has to be made on that layout.
gpu::Result<std::shared_ptr<const SdfPipeline>> create_sdf_pipeline(gpu::Device& device, SdfShading shading,
                                                                     std::shared_ptr<gpu::BindGroupLayout> camera_layout,
                                                                     gpu::TextureFormat format,
                                                                     std::uint32_t sample_count) {
  const PipelineLabels& labels = shading == SdfShading::pen ? pen_labels : highlighter_labels;
  // One flag drives both the binding types in the layout and the texture list of the fragment
  // module, so the two can't disagree. It is also stored in the result, where code that makes bind
  // groups can see which kind of resource the layout wants.
  const bool data_textures = !device.supports_storage_buffers();
  auto vertex = module_of(device, labels.vertex_module, "vs_main", gpu::ShaderStage::vertex, sdf_vertex_glsl(), false);
  if (!vertex) return std::unexpected(vertex.error());
  auto fragment = module_of(device, labels.fragment_module, "fs_main", gpu::ShaderStage::fragment,
                            sdf_fragment_glsl(shading), data_textures);
  if (!fragment) return std::unexpected(fragment.error());
  auto sdf_layout = sdf_layout_of(device, labels.sdf_layout, data_textures);
  if (!sdf_layout) return std::unexpected(sdf_layout.error());
  auto pipeline_layout =
      device.create_pipeline_layout({std::string(labels.pipeline_layout), {std::move(camera_layout), *sdf_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());

  // The blend must match what the shader writes. For colour (1, 0, 0, 0.5) at coverage 0.5 the pen
  // writes (1, 0, 0, 0.25) and leaves the multiplication to the blender, while the highlighter
  // writes (0.25, 0, 0, 0.25). Swapping the two states would apply alpha twice to one and not at
  // all to the other.
  const gpu::BlendState blend = shading == SdfShading::pen ? gpu::BlendState::alpha_blending()
                                                           : gpu::BlendState::premultiplied_alpha();
  // The layout and vertex module are copied in, not moved, since the stencil-clear pipeline below
  // uses them again.
  auto pipeline = device.create_render_pipeline(pipeline_descriptor(std::string(labels.pipeline), *pipeline_layout,
                                                                    *vertex, *fragment, format, sample_count, blend,
                                                                    gpu::ColorWrite::all, stencil_state(shading)));
  if (!pipeline) return std::unexpected(pipeline.error());

  auto made = std::make_shared<SdfPipeline>();
  made->pipeline = std::move(*pipeline);
  made->sdf_layout = std::move(*sdf_layout);
  made->data_textures = data_textures;
  // Only the highlighter writes the stencil, so only it gets a clear pipeline; for the pen,
  // stencil_clear keeps its initial value.
  if (shading == SdfShading::highlighter) {
    auto clear_module = module_of(device, "highlighter-sdf-stencil-clear-shader", "fs_main",
                                  gpu::ShaderStage::fragment, sdf_stencil_clear_glsl(), false);
    if (!clear_module) return std::unexpected(clear_module.error());
    // Sharing the layout and vertex module means that the stroke's own bind groups work here too,
    // and that the clear covers exactly the quad the stroke was drawn on. With colour writes off,
    // the picture stays unchanged.
    auto clear = device.create_render_pipeline(pipeline_descriptor(
        "highlighter-sdf-stencil-clear-pipeline", *pipeline_layout, *vertex, *clear_module, format, sample_count,
        std::nullopt, gpu::ColorWrite::none, stencil_clear_state()));
    if (!clear) return std::unexpected(clear.error());
    made->stencil_clear = std::move(*clear);
  }
  return std::shared_ptr<const SdfPipeline>(std::move(made));
}

// Makes a camera buffer with its own layout and bind group. The buffer starts with a fallback
// camera, so it holds defined contents before the first follow, and the same camera is recorded as
// the last one written. The copy_dst usage is what lets follow overwrite the buffer later.
gpu::Result<SdfCamera> SdfCamera::create(gpu::Device& device, std::string_view prefix) {
  const std::string name(prefix);
  constexpr auto both = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
  auto layout = device.create_bind_group_layout(
      {name + "_camera_bind_group_layout", {{.binding = 0, .visibility = both, .type = gpu::BindingType::uniform_buffer}}});
  if (!layout) return std::unexpected(layout.error());
  const renderer::Camera fallback{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};
  const auto bytes = renderer::CameraUniform::from_camera(fallback).to_bytes();
  auto buffer =
      device.create_buffer_init(name + "_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, bytes);
  if (!buffer) return std::unexpected(buffer.error());
  auto group = device.create_bind_group(
      {name + "_camera_bind_group", *layout, {{0, gpu::BufferBinding{*buffer, 0, std::nullopt}}}});
  if (!group) return std::unexpected(group.error());
  return SdfCamera{std::move(*layout), std::move(*buffer), std::move(*group), fallback};
}

// Uploads only when the camera differs from the last one written. The record changes only after a
// successful write, so a failed upload is tried again on the next call instead of being taken for
// done.
void SdfCamera::follow(gpu::Queue& queue, const renderer::Camera& camera) {
  if (!buffer || written == camera) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  if (queue.write_buffer(*buffer, 0, bytes)) written = camera;
}

// Takes the context's camera group only if it was made on the layout this pipeline was built with;
// a group of another layout would not fit. Otherwise the own group is used, which shows the camera
// last passed to follow. The result is a reference into the context or this object, so it must not
// outlive them.
const std::shared_ptr<gpu::BindGroup>& SdfCamera::choose(const renderer::DrawContext& context) const {
  if (context.camera_bind_group && context.camera_bind_group->layout() == layout) return context.camera_bind_group;
  return bind_group;
}

}  // namespace quillmere::plugins::pen_element
