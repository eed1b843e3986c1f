#pragma once

// The stroke pass that draws every vector icon: its pipeline "svg-stroke-pipeline" over the group-1 layout
// "svg-stroke-bind-group-layout" and the uniform buffer "svg-stroke-uniform-buffer", and per atlas the
// geometry the fragment shader reads, built once when the atlas has loaded, with the per-glyph cell grids
// built the first time a glyph is drawn. The geometry is bound as read-only storage buffers where the back
// end offers them to fragment shaders, otherwise as 2048-wide data textures ("compatibility mode").

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/svg/model/icon_atlas.hpp"
#include "render/stroke/stroke_records.hpp"

namespace quillmere::renderer {
struct GpuState;
}

namespace quillmere::plugins::svg {

// One of the five geometry arrays on the GPU: a storage buffer, or a data texture with its view.
struct StrokeGeometryResource {
  std::shared_ptr<gpu::Buffer> buffer;
  std::shared_ptr<gpu::Texture> texture;
  std::shared_ptr<gpu::TextureView> view;
};

// An atlas's GPU data: the CPU copies, the grid blocks built so far, the five resources in the renderer's
// mode with the bind group "svg-stroke-bind-group" over them, and the instance buffer
// "svg-stroke-instance-buffer" that the icon renderer fills each frame.
struct StrokeAtlasGpu {
  StrokeGeometry geometry;
  std::vector<std::uint8_t> grid_built;            // one per glyph
  std::vector<std::vector<std::uint32_t>> blocks;  // per glyph; empty until built

  StrokeGeometryResource curves;
  StrokeGeometryResource paths;
  StrokeGeometryResource glyphs;
  StrokeGeometryResource grid;
  StrokeGeometryResource gradients;
  std::shared_ptr<gpu::BindGroup> bind_group;

  std::shared_ptr<gpu::Buffer> instance_buffer;
  std::uint32_t instance_capacity = stroke_initial_instance_capacity;
  std::uint32_t write_position = 0;  // in instances
  std::uint64_t last_batch_offset = 0;  // bytes
  std::uint32_t last_batch_count = 0;
  std::uint32_t glyph_count = 0;  // no draw is made when 0
};

// The icon renderer's record of one atlas URL.
struct AtlasLoading {};
struct AtlasFailed {
  std::string error;
};
using AtlasLoadState = std::variant<AtlasLoading, IconAtlas, AtlasFailed>;

struct AtlasEntry {
  AtlasLoadState state;
  std::optional<StrokeAtlasGpu> gpu;  // absent until built
  bool build_attempted = false;       // a skipped build is never tried again
};

// Keyed by the exact URL string.
using AtlasTable = std::unordered_map<std::string, AtlasEntry>;

class SvgStrokeRenderer {
 public:
  // Chooses the geometry mode from the device and creates the layout, the uniform buffer and the pipeline.
  // `camera_layout` is group 0: the layout of the camera bind groups draws are given. On failure the mode
  // stays not initialised, so every atlas build is skipped. Only tests change `small_icon_threshold`.
  gpu::Result<void> init(const renderer::GpuState& gpu, std::shared_ptr<gpu::BindGroupLayout> camera_layout,
                         float small_icon_threshold = SMALL_ICON_THRESHOLD);

  // Makes sure the Loaded atlas of `url` has its GPU data; true when it has it afterwards. A skipped build
  // (nothing to draw, over the device's limits, no mode, a GPU failure) marks the entry and is final.
  bool build_atlas(AtlasTable& atlases, const renderer::GpuState& gpu, const std::string& url) const;

  // Builds the grid blocks of the listed glyphs that have none yet and uploads the glyph list and grid words
  // again; over the limits the GPU lists stay as they were and the new blocks wait for the next rebuild.
  void build_glyph_grids(gpu::Device& device, gpu::Queue& queue, StrokeAtlasGpu& atlas,
                         std::span<const std::uint32_t> glyph_indices) const;

  gpu::Result<std::shared_ptr<gpu::BindGroup>> storage_bind_group(gpu::Device& device,
                                                                  const StrokeAtlasGpu& atlas) const;
  gpu::Result<std::shared_ptr<gpu::BindGroup>> texture_bind_group(gpu::Device& device,
                                                                  const StrokeAtlasGpu& atlas) const;

  StrokeGeometryMode mode() const { return mode_; }
  const std::shared_ptr<gpu::RenderPipeline>& pipeline() const { return pipeline_; }
  const std::shared_ptr<gpu::BindGroupLayout>& bind_group_layout() const { return bind_group_layout_; }
  const std::shared_ptr<gpu::Buffer>& uniform_buffer() const { return uniform_buffer_; }

 private:
  gpu::Result<StrokeGeometryResource> upload_curves(gpu::Device& device, gpu::Queue& queue,
                                                    const StrokeGeometry& geometry) const;
  gpu::Result<StrokeGeometryResource> upload_paths(gpu::Device& device, gpu::Queue& queue,
                                                   const StrokeGeometry& geometry) const;
  gpu::Result<StrokeGeometryResource> upload_glyphs(gpu::Device& device, gpu::Queue& queue,
                                                    std::span<const GlyphGpu> glyphs) const;
  gpu::Result<StrokeGeometryResource> upload_grid(gpu::Device& device, gpu::Queue& queue,
                                                  std::span<const std::uint32_t> words) const;
  gpu::Result<StrokeGeometryResource> upload_gradients(gpu::Device& device, gpu::Queue& queue,
                                                       const StrokeGeometry& geometry) const;
  gpu::Result<std::shared_ptr<gpu::BindGroup>> bind_group_for(gpu::Device& device, const StrokeAtlasGpu& atlas) const;
  std::optional<StrokeAtlasGpu> create_atlas_gpu(gpu::Device& device, gpu::Queue& queue,
                                                 StrokeGeometry geometry) const;

  StrokeGeometryMode mode_ = StrokeGeometryMode::not_initialised;
  std::shared_ptr<gpu::BindGroupLayout> bind_group_layout_;
  std::shared_ptr<gpu::PipelineLayout> pipeline_layout_;
  std::shared_ptr<gpu::Buffer> uniform_buffer_;
  std::shared_ptr<gpu::ShaderModule> vertex_module_;
  std::shared_ptr<gpu::ShaderModule> fragment_module_;
  std::shared_ptr<gpu::RenderPipeline> pipeline_;
};

}  // namespace quillmere::plugins::svg
