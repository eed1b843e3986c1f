/*
 * Supplies the GPU objects and placement helpers for cards drawn as one textured or plain quad.
 * make_card_quad_gpu builds the shared part once: layouts, pipeline, unit quad and camera buffer.
 * make_card_binding then gives a card its own uniform and bind group, which write_card_uniform
 * refreshes. When drawing, follow_camera brings the camera buffer up to date, bind sets the shared
 * state, and the card's own group goes in slot 1. shown_card_transform and card_draw_item work out
 * where a card appears and what area it covers.
 */
#include "quillmere/renderer/runtime/card_quad.hpp"

#include <span>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/renderer/runtime/board_pass.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {
namespace {

// Position and uv are the same corner.
constexpr float unit_quad_vertices[16] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f,
                                          1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
// Two triangles share the diagonal from corner 0 to corner 2. The 32-bit element type has to agree
// with the index format given in bind.
constexpr std::uint32_t unit_quad_indices[6] = {0, 1, 2, 0, 2, 3};
constexpr auto card_both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;

}  // namespace

// The format and sample count must match the target of the pass this pipeline is used in. One
// module supplies both entry points, vs_main and fs_main.
gpu::RenderPipelineDescriptor card_quad_pipeline_descriptor(std::string label, std::shared_ptr<gpu::PipelineLayout> layout,
                                                            std::shared_ptr<gpu::ShaderModule> module,
                                                            gpu::TextureFormat format, std::uint32_t sample_count) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  gpu::VertexBufferLayout quad;
  // Four floats per vertex: position at byte 0 for shader location 0, uv at byte 8 for location 1.
  quad.array_stride = 16;
  quad.step_mode = gpu::VertexStepMode::vertex;
  quad.attributes = {{gpu::VertexFormat::float32x2, 0, 0}, {gpu::VertexFormat::float32x2, 8, 1}};
  descriptor.vertex = {module, "vs_main", {quad}};
  descriptor.fragment =
      gpu::FragmentState{module, "fs_main", {{format, gpu::BlendState::alpha_blending(), gpu::ColorWrite::all}}};
  descriptor.primitive = {};  // triangle list, counter-clockwise front, no culling
  // Cards share the board's pass, so their pipeline carries the same depth-stencil state, and
  // later cards cover earlier ones.
  descriptor.depth_stencil = board_pass_depth_stencil();
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  return descriptor;
}

// Creates the camera buffer already filled, so the first draw needs no separate upload. Each step
// returns its error at once, and the handles made before it are released on the way out.
gpu::Result<CardQuadResources> make_card_quad_resources(gpu::Device& device, std::string_view prefix,
                                                        const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                                        const Camera& camera) {
  const std::string name(prefix);
  const auto camera_bytes = CameraUniform::from_camera(camera).to_bytes();
  // The copy_dst usage is what allows write_camera to overwrite the buffer later; the vertex and
  // index buffers are never rewritten and go without it.
  auto camera_buffer =
      device.create_buffer_init(name + "_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, camera_bytes);
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  auto camera_group = device.create_bind_group(
      {name + "_camera_bind_group", camera_layout, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  auto vertices =
      device.create_buffer_init(name + "_vertex_buffer", gpu::BufferUsage::vertex, std::as_bytes(std::span(unit_quad_vertices)));
  if (!vertices) return std::unexpected(vertices.error());
  auto indices =
      device.create_buffer_init(name + "_index_buffer", gpu::BufferUsage::index, std::as_bytes(std::span(unit_quad_indices)));
  if (!indices) return std::unexpected(indices.error());
  return CardQuadResources{std::move(*camera_buffer), std::move(*camera_group), std::move(*vertices), std::move(*indices)};
}

gpu::SamplerDescriptor trilinear_sampler_descriptor(std::string label) {
  gpu::SamplerDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.mag_filter = gpu::FilterMode::linear;
  descriptor.min_filter = gpu::FilterMode::linear;
  descriptor.mipmap_filter = gpu::FilterMode::linear;
  descriptor.lod_min_clamp = 0.0f;
  descriptor.lod_max_clamp = 32.0f;
  // WebGPU accepts anisotropy above 1 only when all three filters are linear, so changing a filter
  // above means lowering this too.
  descriptor.max_anisotropy = 16;
  return descriptor;
}

// The binding numbers must agree with make_card_bind_group: 0 for the uniform, 1 for the picture,
// 2 for the sampler. A layout made with a picture needs a group made with one, and a layout
// without needs a group without.
std::vector<gpu::BindGroupLayoutEntry> card_layout_entries(bool with_picture) {
  std::vector<gpu::BindGroupLayoutEntry> entries{
      {.binding = 0, .visibility = card_both_stages, .type = gpu::BindingType::uniform_buffer}};
  if (with_picture) {
    entries.push_back({.binding = 1,
                       .visibility = gpu::ShaderStage::fragment,
                       .type = gpu::BindingType::texture,
                       .sample_type = gpu::TextureSampleType::float_filterable,
                       .view_dimension = gpu::TextureViewDimension::d2,
                       .multisampled = false});
    entries.push_back({.binding = 2,
                       .visibility = gpu::ShaderStage::fragment,
                       .type = gpu::BindingType::sampler,
                       .sampler_type = gpu::SamplerBindingType::filtering});
  }
  return entries;
}

void CardQuadGpu::write_camera(const Camera& camera, gpu::Queue& queue) {
  if (!quad.camera_buffer) return;
  const auto bytes = CameraUniform::from_camera(camera).to_bytes();
  // The camera is remembered only after a successful write, so a failed one leaves the old value
  // in place and follow_camera tries again on its next call.
  if (queue.write_buffer(*quad.camera_buffer, 0, bytes)) written_camera = camera;
}

void CardQuadGpu::follow_camera(const Camera& camera, gpu::Queue& queue) {
  // An unchanged camera costs one comparison and no upload.
  if (written_camera == camera) return;
  write_camera(camera, queue);
}

// Sets everything cards have in common, so it can run once ahead of several cards. Slot 1 is left
// for the card's own bind group, which must be set before its six indices are drawn.
void CardQuadGpu::bind(gpu::RenderPass& pass) const {
  pass.set_pipeline(pipeline);
  pass.set_bind_group(0, quad.camera_bind_group);
  pass.set_vertex_buffer(0, quad.vertex_buffer, 0, quad.vertex_buffer->size());
  pass.set_index_buffer(quad.index_buffer, gpu::IndexFormat::uint32, 0, quad.index_buffer->size());
}

// Works in dependency order: both bind group layouts and the shader module come before the
// pipeline that refers to them, and the quad's camera group needs the camera layout. The first
// failure ends the build, so a caller gets a complete set or an error.
gpu::Result<CardQuadGpu> make_card_quad_gpu(const GpuState& state, std::string_view prefix,
                                            const gpu::ShaderModuleDescriptor& shader,
                                            std::vector<gpu::BindGroupLayoutEntry> card_entries, const Camera& camera) {
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  const std::string name(prefix);
  auto camera_layout = device.create_bind_group_layout(
      {name + "_camera_bind_group_layout",
       {{.binding = 0, .visibility = card_both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!camera_layout) return std::unexpected(camera_layout.error());
  auto card_layout = device.create_bind_group_layout({name + "_bind_group_layout", std::move(card_entries)});
  if (!card_layout) return std::unexpected(card_layout.error());
  auto module = device.create_shader_module(shader);
  if (!module) return std::unexpected(module.error());
  // The order here fixes the group numbers the shader sees: the camera is group 0 and the card is
  // group 1.
  auto pipeline_layout = device.create_pipeline_layout({name + "_pipeline_layout", {*camera_layout, *card_layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto pipeline = device.create_render_pipeline(card_quad_pipeline_descriptor(
      name + "_pipeline", *pipeline_layout, *module, state.config.format, state.sample_count));
  if (!pipeline) return std::unexpected(pipeline.error());
  auto quad = make_card_quad_resources(device, prefix, *camera_layout, camera);
  if (!quad) return std::unexpected(quad.error());
  // The camera buffer was filled from this same camera, so it is recorded as written and
  // follow_camera skips the upload until the view changes.
  return CardQuadGpu{std::move(*pipeline), std::move(*camera_layout), std::move(*card_layout), std::move(*quad), camera};
}

gpu::Result<std::shared_ptr<gpu::BindGroup>> make_card_bind_group(gpu::Device& device, std::string_view prefix,
                                                                  const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                                                  const std::shared_ptr<gpu::Buffer>& uniform,
                                                                  const std::shared_ptr<gpu::TextureView>& picture,
                                                                  const std::shared_ptr<gpu::Sampler>& sampler) {
  gpu::BindGroupDescriptor descriptor{std::string(prefix) + "_bind_group",
                                      layout,
                                      {{0, gpu::BufferBinding{uniform, 0, std::nullopt}}}};
  // Without a picture the sampler is ignored and the group holds the uniform alone.
  if (picture) {
    descriptor.entries.push_back({1, picture});
    descriptor.entries.push_back({2, sampler});
  }
  return device.create_bind_group(descriptor);
}

// Failures go to the log and come back as an empty result, so a caller has only to test for a
// binding. If the group fails, the buffer made for it is released on return.
std::optional<CardBinding> make_card_binding(gpu::Device& device, spdlog::logger& log, std::string_view prefix,
                                             const std::shared_ptr<gpu::BindGroupLayout>& layout,
                                             std::span<const std::byte> bytes,
                                             const std::shared_ptr<gpu::TextureView>& picture,
                                             const std::shared_ptr<gpu::Sampler>& sampler) {
  auto buffer = device.create_buffer_init(std::string(prefix) + "_uniform_buffer",
                                          gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, bytes);
  if (!buffer) {
    log.error("{} uniform buffer could not be made: {}", prefix, buffer.error().message);
    return std::nullopt;
  }
  auto group = make_card_bind_group(device, prefix, layout, *buffer, picture, sampler);
  if (!group) {
    log.error("{} bind group could not be made: {}", prefix, group.error().message);
    return std::nullopt;
  }
  return CardBinding{std::move(*buffer), std::move(*group)};
}

// Writes from the start of the buffer, so the bytes must fit the size it was created with. The
// bind group refers to the buffer itself and stays valid after the write.
bool write_card_uniform(gpu::Queue& queue, spdlog::logger& log, std::string_view prefix, gpu::Buffer& buffer,
                        std::span<const std::byte> bytes) {
  auto written = queue.write_buffer(buffer, 0, bytes);
  if (!written) log.error("{} uniform could not be written: {}", prefix, written.error().message);
  return written.has_value();
}

std::optional<core::Transform> shown_card_transform(const core::WorldContext& world, core::Entity entity,
                                                    const core::InteractionState* interaction,
                                                    const core::Transform& own) {
  // With an interaction state the placement is resolved through it, and `own` is not consulted.
  if (interaction) return core::world_transform(*interaction, world, entity);
  // Without a parent the world placement is the card's own; the chain walk is for children.
  if (world.world.has<core::Parent>(entity)) return core::resolve_world_transform(world, entity);
  // This path always has a value; the two above return whatever the transform lookup gives.
  return own;
}

DrawItem card_draw_item(const core::WorldContext& world, core::Entity entity, std::string_view renderer, float width,
                        float height, const core::Transform& place) {
  // The default box is centred on the origin: a 200 by 100 card spans -100, -50 to 100, 50. A
  // stored BoundingBox replaces it, and width and height then have no effect.
  core::BoundingBox local{{-width / 2.0f, -height / 2.0f}, {width / 2.0f, height / 2.0f}};
  if (const auto box = world.get<core::BoundingBox>(entity)) local = *box;
  // The item needs an upright rectangle, so a rotated card gets the box around its turned corners,
  // which can be larger than the card.
  const core::Rect bounds = core::transformed_aabb(local, place);
  DrawItem item;
  item.entity = entity;
  item.renderer = renderer;
  item.bounds = {bounds.min_x, bounds.min_y, bounds.max_x, bounds.max_y};
  item.layer = 1;  // the runtime orders the item by the card's own stacking
  return item;
}

}  // namespace quillmere::renderer
