/*
 * Turns a page's triangle vertices into GPU buffers and draws ranges of them. MeshPass::create
 * makes the bind group layout and the pipeline; build_mesh then makes a page's vertex buffer,
 * uniform and bind group against that same layout. The uniform starts as the identity, so
 * write_mesh_uniform has to run before draw_range for the triangles to land where the page stands.
 * Moving a page rewrites only the uniform and leaves the vertices alone.
 */
#include "render/mesh_pass.hpp"

#include <algorithm>

#include "render/page_shaders.hpp"
#include "render/pass_states.hpp"

namespace quillmere::plugins::pdf {

// Order and count stay the same, so a range of first and count chosen on the input vertices also
// holds for the buffer.
std::vector<GpuMeshVertex> gpu_mesh_vertices(std::span<const MeshVertex> vertices) {
  std::vector<GpuMeshVertex> out;
  out.reserve(vertices.size());
  for (const MeshVertex& vertex : vertices) out.push_back({vertex.position, vertex.offset, vertex.color});
  return out;
}

// The affine maps x to m[0]·x + m[2]·y + m[4] and y to m[1]·x + m[3]·y + m[5], so each pair is one
// column of it. The padding stays zero.
MeshUniform mesh_uniform(const Affine2x3& page_affine) {
  MeshUniform uniform;
  uniform.affine_ab = {page_affine[0], page_affine[1]};
  uniform.affine_cd = {page_affine[2], page_affine[3]};
  uniform.affine_t = {page_affine[4], page_affine[5]};
  return uniform;
}

gpu::Result<MeshPass> MeshPass::create(gpu::Device& device, gpu::TextureFormat color_format, std::uint32_t sample_count,
                                       std::shared_ptr<gpu::BindGroupLayout> camera_layout) {
  if (!camera_layout) return gpu::gpu_error("pdf-mesh-pipeline needs the camera bind group layout");
  gpu::BindGroupLayoutEntry uniform;
  uniform.binding = 0;
  uniform.visibility = gpu::ShaderStage::vertex;
  uniform.type = gpu::BindingType::uniform_buffer;
  auto layout = device.create_bind_group_layout({"pdf-mesh-bind-group-layout", {uniform}});
  if (!layout) return std::unexpected(layout.error());
  // The place in the list is the group number: camera 0, mesh uniform 1, as draw_range binds them.
  // The mesh layout is copied, not moved, because the pass keeps it for build_mesh.
  auto pipeline_layout = device.create_pipeline_layout({"pdf-mesh-pipeline-layout", {std::move(camera_layout), *layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());
  auto module = device.create_shader_module(pdf_mesh_shader_descriptor());
  if (!module) return std::unexpected(module.error());

  // Locations do not follow byte order: offset comes second in memory but is location 2, color
  // comes last but is location 1.
  const gpu::VertexBufferLayout vertices{sizeof(GpuMeshVertex),
                                         gpu::VertexStepMode::vertex,
                                         {{gpu::VertexFormat::float32x2, offsetof(GpuMeshVertex, position), 0},
                                          {gpu::VertexFormat::float32x2, offsetof(GpuMeshVertex, offset), 2},
                                          {gpu::VertexFormat::float32x4, offsetof(GpuMeshVertex, color), 1}}};
  auto pipeline = device.create_render_pipeline(
      page_pipeline_descriptor("pdf-mesh-pipeline", *pipeline_layout, *module, {vertices}, color_format, sample_count));
  if (!pipeline) return std::unexpected(pipeline.error());
  MeshPass pass;
  pass.bind_group_layout_ = std::move(*layout);
  pass.pipeline_ = std::move(*pipeline);
  return pass;
}

gpu::Result<std::optional<MeshGpu>> MeshPass::build_mesh(gpu::Device& device,
                                                         std::span<const MeshVertex> vertices) const {
  // No vertices is a success with an empty optional, so callers must test both the result and the
  // optional.
  if (vertices.empty()) return std::optional<MeshGpu>{};
  const std::vector<GpuMeshVertex> moved = gpu_mesh_vertices(vertices);
  auto buffer = device.create_buffer_init("pdf-mesh-vertices", gpu::BufferUsage::vertex, std::as_bytes(std::span(moved)));
  if (!buffer) return std::unexpected(buffer.error());
  const MeshUniform identity;
  // The copy_dst usage is what lets write_mesh_uniform overwrite the buffer later.
  auto uniform = device.create_buffer_init("pdf-mesh-uniform", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst,
                                           gpu::as_bytes_of(identity));
  if (!uniform) return std::unexpected(uniform.error());
  auto group = device.create_bind_group(
      {"pdf-mesh-bind-group", bind_group_layout_, {{0, gpu::BufferBinding{*uniform, 0, std::nullopt}}}});
  if (!group) return std::unexpected(group.error());
  return std::optional<MeshGpu>{MeshGpu{std::move(*buffer), std::move(*uniform), std::move(*group),
                                        static_cast<std::uint32_t>(vertices.size())}};
}

void MeshPass::draw_range(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera, const MeshGpu& mesh,
                          std::uint32_t first, std::uint32_t count) const {
  // Summed in 64 bits because first + count could wrap in 32. With first 6, count 9 and 12
  // vertices, end is 12 and 6 vertices are drawn.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{first} + count, mesh.vertex_count);
  // A first beyond the last vertex also stops here, before end - first could wrap below zero.
  if (count == 0 || first >= end) return;
  pass.set_pipeline(pipeline_);
  pass.set_bind_group(0, camera);
  pass.set_bind_group(1, mesh.bind_group);
  pass.set_vertex_buffer(0, mesh.vertices);
  pass.draw(static_cast<std::uint32_t>(end - first), 1, first, 0);
}

gpu::Result<void> write_mesh_uniform(gpu::Queue& queue, const MeshGpu& mesh, const Affine2x3& page_affine) {
  const MeshUniform uniform = mesh_uniform(page_affine);
  return queue.write_buffer(*mesh.uniform, 0, gpu::as_bytes_of(uniform));
}

}  // namespace quillmere::plugins::pdf
