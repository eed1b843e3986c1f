#pragma once

// The glyph pass of PDF pages: the pipeline "pdf-vector-pipeline" with its group-1 layout "pdf-vector-bgl",
// and per page the geometry textures, the grid atlas "pdf-vector-gridtex", the uniforms
// "pdf-vector-uniforms", the bind group "pdf-vector-bg" and the instance buffer "pdf-vector-instances".
// Only the data-texture variant exists: the GL back end has no storage buffers.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "document/model.hpp"
#include "quillmere/gpu/device.hpp"
#include "render/vector_geometry.hpp"

namespace quillmere::plugins::pdf {

class GlyphGridCache;

// aa_window, multi_sample, early_exit, padding: a one-pixel window, four directions, early exit on.
inline constexpr std::array<float, 4> vector_uniform_values{1.0f, 16.0f, 1.0f, 0.0f};
inline constexpr std::uint32_t initial_instance_capacity = 4096;

struct VectorPageGpu {
  std::shared_ptr<gpu::Texture> glyphs_texture;      // "pdf-vector-glyphs-tex", rgba32sint
  std::shared_ptr<gpu::Texture> curves_texture;      // "pdf-vector-curves-tex", rg32float
  std::shared_ptr<gpu::Texture> grid_infos_texture;  // "pdf-vector-gridinfos-tex", rgba32uint
  std::shared_ptr<gpu::Texture> grid_texture;        // "pdf-vector-gridtex", rgba16uint
  std::shared_ptr<gpu::Buffer> uniforms;             // "pdf-vector-uniforms", 16 bytes
  std::shared_ptr<gpu::BindGroup> bind_group;        // "pdf-vector-bg"
  std::shared_ptr<gpu::Buffer> instances;            // "pdf-vector-instances"
  std::uint32_t instance_capacity = 0;
  std::vector<GlyphInstance> staging;
  std::uint32_t instance_count = 0;
  std::vector<Affine2x3> quad_affines;  // one per glyph outline
};

struct VectorPageError {
  enum class Kind { too_large, gpu };
  Kind kind = Kind::gpu;
  std::string message;
};

class VectorPass {
 public:
  // `camera_layout` is group 0 of the pipeline: the layout of the camera bind groups that `draw` is given.
  static gpu::Result<VectorPass> create(gpu::Device& device, gpu::TextureFormat color_format,
                                        std::uint32_t sample_count,
                                        std::shared_ptr<gpu::BindGroupLayout> camera_layout);

  bool uses_data_textures() const { return true; }
  const std::shared_ptr<gpu::BindGroupLayout>& bind_group_layout() const { return bind_group_layout_; }
  const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return pipeline_; }

  // The page's GPU objects, with an empty instance buffer of the initial capacity.
  std::expected<VectorPageGpu, VectorPageError> build_page(gpu::Device& device, gpu::Queue& queue,
                                                           const PageDocument& document, GlyphGridCache& cache) const;

  // Makes `instances` the page's glyphs: the buffer grows to max(4096, 2 × count) when they do not fit, and
  // the uniforms are written again.
  gpu::Result<void> write_instances(gpu::Device& device, gpu::Queue& queue, VectorPageGpu& page,
                                    std::vector<GlyphInstance> instances) const;

  // Six vertices per instance; nothing without instances.
  void draw(gpu::RenderPass& pass, const VectorPageGpu& page, const std::shared_ptr<gpu::BindGroup>& camera) const;

 private:
  std::shared_ptr<gpu::BindGroupLayout> bind_group_layout_;
  std::shared_ptr<gpu::RenderPipeline> pipeline_;
};

}  // namespace quillmere::plugins::pdf
