#pragma once

// The mesh pass of PDF pages: a page's flat-colour triangles (fills, and strokes as a centre line with a
// half-width offset) in one vertex buffer "pdf-mesh-vertices", placed by the 32-byte uniform
// "pdf-mesh-uniform"; the painter's order draws ranges of it between the page's images.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "document/model.hpp"
#include "quillmere/gpu/device.hpp"
#include "render/vector_geometry.hpp"

namespace quillmere::plugins::pdf {

// One vertex as the shader reads it (32 bytes): the colour moves behind the two vectors.
struct GpuMeshVertex {
  std::array<float, 2> position{};  // offset 0, location 0: page units, a stroke's centre line
  std::array<float, 2> offset{};    // offset 8, location 2: half-width offset, zero for fills
  std::array<float, 4> color{};     // offset 16, location 1: straight alpha
};
static_assert(sizeof(GpuMeshVertex) == 32 && std::is_standard_layout_v<GpuMeshVertex>);
static_assert(offsetof(GpuMeshVertex, offset) == 8 && offsetof(GpuMeshVertex, color) == 16);

// The page affine (32 bytes, group 1 binding 0).
struct MeshUniform {
  std::array<float, 2> affine_ab{1, 0};
  std::array<float, 2> affine_cd{0, 1};
  std::array<float, 2> affine_t{};
  std::array<float, 2> padding{};
};
static_assert(sizeof(MeshUniform) == 32 && std::is_standard_layout_v<MeshUniform>);

struct MeshGpu {
  std::shared_ptr<gpu::Buffer> vertices;       // "pdf-mesh-vertices"
  std::shared_ptr<gpu::Buffer> uniform;        // "pdf-mesh-uniform"
  std::shared_ptr<gpu::BindGroup> bind_group;  // "pdf-mesh-bind-group"
  std::uint32_t vertex_count = 0;
};

std::vector<GpuMeshVertex> gpu_mesh_vertices(std::span<const MeshVertex> vertices);
MeshUniform mesh_uniform(const Affine2x3& page_affine);

class MeshPass {
 public:
  // `camera_layout` is group 0 of the pipeline.
  static gpu::Result<MeshPass> create(gpu::Device& device, gpu::TextureFormat color_format, std::uint32_t sample_count,
                                      std::shared_ptr<gpu::BindGroupLayout> camera_layout);

  const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return pipeline_; }
  const std::shared_ptr<gpu::BindGroupLayout>& bind_group_layout() const { return bind_group_layout_; }

  // None for a page without mesh vertices; the uniform starts as the identity.
  gpu::Result<std::optional<MeshGpu>> build_mesh(gpu::Device& device, std::span<const MeshVertex> vertices) const;
  // Vertices first to min(first + count, vertex count), one instance; nothing for an empty range.
  void draw_range(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera, const MeshGpu& mesh,
                  std::uint32_t first, std::uint32_t count) const;

 private:
  std::shared_ptr<gpu::BindGroupLayout> bind_group_layout_;
  std::shared_ptr<gpu::RenderPipeline> pipeline_;
};

gpu::Result<void> write_mesh_uniform(gpu::Queue& queue, const MeshGpu& mesh, const Affine2x3& page_affine);

}  // namespace quillmere::plugins::pdf
