#include "quillmere/renderer/runtime/card_quad.hpp"

#include <span>

#include "quillmere/renderer/runtime/board_pass.hpp"

namespace quillmere::renderer {
namespace {

// Position and uv are the same corner.
constexpr float unit_quad_vertices[16] = {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.0f,
                                          1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f};
constexpr std::uint32_t unit_quad_indices[6] = {0, 1, 2, 0, 2, 3};

}  // namespace

gpu::RenderPipelineDescriptor card_quad_pipeline_descriptor(std::string label, std::shared_ptr<gpu::PipelineLayout> layout,
                                                            std::shared_ptr<gpu::ShaderModule> module,
                                                            gpu::TextureFormat format, std::uint32_t sample_count) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.layout = std::move(layout);
  gpu::VertexBufferLayout quad;
  quad.array_stride = 16;
  quad.step_mode = gpu::VertexStepMode::vertex;
  quad.attributes = {{gpu::VertexFormat::float32x2, 0, 0}, {gpu::VertexFormat::float32x2, 8, 1}};
  descriptor.vertex = {module, "vs_main", {quad}};
  descriptor.fragment =
      gpu::FragmentState{module, "fs_main", {{format, gpu::BlendState::alpha_blending(), gpu::ColorWrite::all}}};
  descriptor.primitive = {};  // triangle list, counter-clockwise front, no culling
  descriptor.depth_stencil = board_pass_depth_stencil();
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  return descriptor;
}

gpu::Result<CardQuadResources> make_card_quad_resources(gpu::Device& device, std::string_view prefix,
                                                        const std::shared_ptr<gpu::BindGroupLayout>& camera_layout,
                                                        const Camera& camera) {
  const std::string name(prefix);
  const auto camera_bytes = CameraUniform::from_camera(camera).to_bytes();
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
  descriptor.max_anisotropy = 16;
  return descriptor;
}

}  // namespace quillmere::renderer
