/*
 * Builds and keeps the GPU objects that put a cached board background and a second, moving layer
 * onto the frame's target with one full-screen triangle. ensure_drag_cache_resources is the entry
 * point: it makes the format-dependent blit objects first, then the textures, then the bind group
 * that ties both together. All state lives in the DragCache passed in, and a background counts as
 * usable only while background_valid is set, so replacing the background texture clears that flag.
 * The shader, the bind group layout and the bind group share one numbering: bindings 0 and 1 are
 * textures, 2 the sampler, 3 the uniform.
 */
#include "quillmere/renderer/frame/drag_cache.hpp"

#include <array>

#include "quillmere/gpu/device.hpp"

namespace quillmere::renderer {

namespace {

constexpr const char* blit_vertex = R"(#version 330 core
out vec2 uv;

// One triangle, (-1, -1), (3, -1), (-1, 3), over the whole target; uv has its origin at the top-left.
void main() {
  float x = float((gl_VertexID & 1) << 2) - 1.0;
  float y = float((gl_VertexID & 2) << 1) - 1.0;
  gl_Position = vec4(x, y, 0.0, 1.0);
  uv = vec2((x + 1.0) * 0.5, (1.0 - y) * 0.5);
}
)";

// Composites the moving layer over the background with the premultiplied "over" formula, so the
// moving colour must already be multiplied by its alpha. With identity rows and both centres at
// 0.5, uv (0.25, 0.75) gives q (-0.25, 0.25) and moving_uv (0.25, 0.75) again. A position outside
// 0 to 1 is masked to zero, alpha included, and leaves the plain background.
constexpr const char* blit_fragment = R"(#version 330 core
uniform sampler2D cache_tex;
uniform sampler2D moving_tex;
layout(std140) uniform BlitUniform {
  vec2 inverse_row0;
  vec2 inverse_row1;
  vec2 base_center;
  vec2 current_center;
} blit;

in vec2 uv;
layout(location = 0) out vec4 frag_color;

void main() {
  vec4 background = texture(cache_tex, uv);
  vec2 q = uv - blit.current_center;
  vec2 moving_uv = blit.base_center + vec2(dot(blit.inverse_row0, q), dot(blit.inverse_row1, q));
  // Sampled whatever the position, then masked: sampling needs uniform control flow.
  float inside = (all(greaterThanEqual(moving_uv, vec2(0.0))) && all(lessThanEqual(moving_uv, vec2(1.0)))) ? 1.0 : 0.0;
  vec4 moving = texture(moving_tex, moving_uv) * inside;
  frag_color = moving + background * (1.0 - moving.a);
}
)";

gpu::ShaderModuleDescriptor blit_shader_descriptor() {
  gpu::ShaderModuleDescriptor descriptor;
  descriptor.label = "drag_cache_blit_shader";
  descriptor.entry_points = {{"vs_main", gpu::ShaderStage::vertex, blit_vertex},
                             {"fs_main", gpu::ShaderStage::fragment, blit_fragment}};
  // The name must match the GLSL block, and the numbers the layout below: group 0, binding 3. Both
  // textures on the next line share the sampler at binding 2.
  descriptor.uniform_blocks = {{"BlitUniform", 0, 3}};
  descriptor.textures = {{"cache_tex", 0, 0, 2}, {"moving_tex", 0, 1, 2}};
  return descriptor;
}

// Only the fragment stage reads these four bindings, since the vertex shader works from
// gl_VertexID alone. A change here has to be repeated in the shader descriptor and in
// build_drag_cache_bind_group.
gpu::BindGroupLayoutDescriptor blit_layout_descriptor() {
  gpu::BindGroupLayoutDescriptor descriptor;
  descriptor.label = "drag_cache_blit_layout";
  for (std::uint32_t binding : {0u, 1u}) {
    gpu::BindGroupLayoutEntry texture;
    texture.binding = binding;
    texture.visibility = gpu::ShaderStage::fragment;
    texture.type = gpu::BindingType::texture;
    texture.sample_type = gpu::TextureSampleType::float_filterable;
    descriptor.entries.push_back(texture);
  }
  gpu::BindGroupLayoutEntry sampler;
  sampler.binding = 2;
  sampler.visibility = gpu::ShaderStage::fragment;
  sampler.type = gpu::BindingType::sampler;
  sampler.sampler_type = gpu::SamplerBindingType::filtering;
  descriptor.entries.push_back(sampler);
  gpu::BindGroupLayoutEntry uniform;
  uniform.binding = 3;
  uniform.visibility = gpu::ShaderStage::fragment;
  uniform.type = gpu::BindingType::uniform_buffer;
  descriptor.entries.push_back(uniform);
  return descriptor;
}

gpu::SamplerDescriptor blit_sampler_descriptor() {
  gpu::SamplerDescriptor descriptor;
  descriptor.label = "drag_cache_blit_sampler";
  descriptor.mag_filter = gpu::FilterMode::linear;
  descriptor.min_filter = gpu::FilterMode::linear;
  descriptor.mipmap_filter = gpu::FilterMode::nearest;
  descriptor.lod_min_clamp = 0.0f;
  descriptor.lod_max_clamp = 32.0f;
  return descriptor;
}

gpu::RenderPipelineDescriptor blit_pipeline_descriptor(std::shared_ptr<gpu::PipelineLayout> layout,
                                                       std::shared_ptr<gpu::ShaderModule> module,
                                                       gpu::TextureFormat format) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = "drag_cache_blit_pipeline";
  descriptor.layout = std::move(layout);
  descriptor.vertex = {module, "vs_main", {}};
  // No blend state: the fragment shader has already mixed the two layers, so its result replaces
  // what the target holds.
  descriptor.fragment = gpu::FragmentState{module, "fs_main", {{format, std::nullopt, gpu::ColorWrite::all}}};
  descriptor.primitive.topology = gpu::PrimitiveTopology::triangle_list;
  descriptor.primitive.cull_mode = gpu::CullMode::none;
  // The blit pass carries a depth attachment, so the pipeline needs a matching depth state
  // although the triangle ignores depth. It passes everywhere and leaves the depth values as the
  // pass cleared them.
  gpu::DepthStencilState depth;
  depth.format = gpu::TextureFormat::depth24plus_stencil8;
  depth.depth_write_enabled = false;
  depth.depth_compare = gpu::CompareFunction::always;
  descriptor.depth_stencil = depth;
  descriptor.multisample.count = 1;
  return descriptor;
}

// The blit objects for a target format, all or nothing.
bool create_blit_objects(DragCache& cache, gpu::Device& device, gpu::TextureFormat format) {
  auto module = device.create_shader_module(blit_shader_descriptor());
  auto layout = device.create_bind_group_layout(blit_layout_descriptor());
  auto sampler = device.create_sampler(blit_sampler_descriptor());
  // Identity inverse rows, base and current centre in the middle: the moving layer is not displaced.
  static constexpr std::array<float, 8> initial{1.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.5f};
  auto uniform = device.create_buffer_init("drag_cache_blit_uniform",
                                           gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                           std::as_bytes(std::span<const float>(initial)));
  // The cache is written only after the last object exists, so a failure on the way leaves its
  // members as they were and the partial objects are released with the locals.
  if (!module || !layout || !sampler || !uniform) return false;
  auto pipeline_layout = device.create_pipeline_layout({"drag_cache_blit_pipeline_layout", {*layout}});
  if (!pipeline_layout) return false;
  auto pipeline = device.create_render_pipeline(blit_pipeline_descriptor(*pipeline_layout, *module, format));
  if (!pipeline) return false;
  cache.pipeline = std::move(*pipeline);
  cache.layout = std::move(*layout);
  cache.sampler = std::move(*sampler);
  cache.uniform = std::move(*uniform);
  return true;
}

std::optional<DragCacheTexture> create_cache_texture(gpu::Device& device, const char* label, gpu::TextureFormat format,
                                                     std::uint32_t width, std::uint32_t height) {
  gpu::TextureDescriptor descriptor;
  descriptor.label = label;
  descriptor.size = {width, height, 1};
  descriptor.mip_level_count = 1;
  descriptor.sample_count = 1;
  descriptor.dimension = gpu::TextureDimension::d2;
  descriptor.format = format;
  // The texture is drawn into by one pass and sampled by the blit in a later one, so it needs both
  // usages.
  descriptor.usage = gpu::TextureUsage::texture_binding | gpu::TextureUsage::render_attachment;
  auto texture = device.create_texture(descriptor);
  if (!texture) return std::nullopt;
  auto view = (*texture)->create_view();
  if (!view) return std::nullopt;
  return DragCacheTexture{std::move(*texture), std::move(*view), width, height};
}

}  // namespace

// Brings the cache in line with the target format and size, and returns whether a blit is
// possible. Cheap when nothing changed, as each part is remade only when missing or mismatched, so
// it can run on every drag frame.
bool ensure_drag_cache_resources(DragCache& cache, gpu::Device& device, gpu::TextureFormat format,
                                 std::uint32_t width, std::uint32_t height) {
  if (!cache.pipeline || cache.format != format) {
    // The pipeline and the textures depend on the format, so all of them go. The new format is
    // stored only after success; after a failure the pipeline stays empty and the next call tries
    // again.
    cache.pipeline.reset();
    cache.bind_group.reset();
    cache.color.reset();
    cache.moving_color.reset();
    cache.background_valid = false;
    if (!create_blit_objects(cache, device, format)) return false;
    cache.format = format;
  }
  if (!cache.color || cache.color->width != width || cache.color->height != height) {
    cache.color = create_cache_texture(device, "drag_cache_color", format, width, height);
    cache.background_valid = false;
    // On first use this returns early because the moving texture does not exist yet, and the call
    // further down builds the group. After a mere size change it replaces the group, which still
    // refers to the old view.
    build_drag_cache_bind_group(cache, device);
  }
  if (!cache.moving_color) {
    cache.moving_color = create_cache_texture(device, "drag_cache_moving_color", format, width, height);
    cache.moving_valid = false;
    build_drag_cache_bind_group(cache, device);
  }
  return cache.pipeline && cache.bind_group && cache.color;
}

void build_drag_cache_bind_group(DragCache& cache, gpu::Device& device) {
  // A bind group needs all five objects, so nothing happens until the last of them has been made.
  if (!cache.color || !cache.moving_color || !cache.layout || !cache.sampler || !cache.uniform) return;
  gpu::BindGroupDescriptor descriptor;
  descriptor.label = "drag_cache_blit_bind";
  descriptor.layout = cache.layout;
  descriptor.entries = {{0, cache.color->view},
                        {1, cache.moving_color->view},
                        {2, cache.sampler},
                        {3, gpu::BufferBinding{cache.uniform, 0, std::nullopt}}};
  auto group = device.create_bind_group(descriptor);
  if (group) cache.bind_group = std::move(*group);
}

}  // namespace quillmere::renderer
