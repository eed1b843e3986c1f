#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/gpu/device.hpp"
#include "quillmere/plugins/freedraw/render/brush_geometry.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::freedraw {

inline constexpr std::string_view freedraw_renderer_log_target = "quillmere_plugin_freedraw::renderer";

// A prepared stroke: its outline placed in world coordinates, its colour and world box, and a number that
// changes whenever the entry is refreshed.
struct CachedBrushStroke {
  BrushOutline outline;
  std::uint64_t version = 0;
};

// The GPU buffers of one run of strokes (or of the preview) and what they were built from, so that a frame
// that changes nothing writes nothing. When only some strokes of a run changed, each keeping its number of
// points, only their slices of the buffers are rewritten; otherwise the run is rebuilt into its buffers
// while they fit.
struct BrushRunBuffers {
  struct Pair {
    std::shared_ptr<gpu::Buffer> vertices;
    std::shared_ptr<gpu::Buffer> indices;
  };
  Pair stencil;
  Pair color;
  Pair aa;
  std::vector<BrushRange> ranges;
  // Where each stroke of `built_from` lies in the buffers.
  std::vector<BrushSlice> slices;
  std::uint32_t stencil_index_count = 0;
  std::uint32_t color_index_count = 0;
  std::uint32_t aa_index_count = 0;
  // What the buffers hold: the cache entries (entity, version) in order, or the preview's outline.
  std::vector<std::pair<core::Entity, std::uint64_t>> built_from;
  std::optional<BrushOutline> built_preview;
  float built_aa_width = -1.0f;
  bool built = false;
};

// The renderer of brush strokes ("freedraw"): fills each outline by stencil and cover with a soft rim.
// Prepare places every stroke's outline in world coordinates once; draw turns the outlines of a run into
// one set of vertex and index buffers and fills each stroke (or each group of strokes whose rectangles do
// not meet) with its own fan, cover and rim draws after one stencil-clearing draw of every cover.
class FreedrawRenderer final : public renderer::ElementRenderer {
 public:
  std::string_view name() const override;

  // Builds the camera objects, the shader and the four pipelines; a GPU failure is logged and leaves the
  // renderer without pipelines, so it draws nothing.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);
  void begin_frame() override { run_cursor_ = 0; }

  std::pair<std::uint32_t, std::uint32_t> counters() const override { return {visible_count_, cached_count_}; }
  bool keep_animating() const override { return preview_present_; }
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;
  void draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) override;

  bool initialised() const { return stencil_pipeline_ != nullptr; }
  float aa_width() const { return aa_width_; }
  const CachedBrushStroke* cached(core::Entity entity) const;
  std::size_t cached_count() const { return cache_.size(); }
  // The buffers of the frame's runs so far, in draw order, and of the preview.
  std::span<const BrushRunBuffers> runs() const { return std::span(runs_).first(run_cursor_); }
  const BrushRunBuffers& preview_run() const { return preview_run_; }

 private:
  void write_camera(const renderer::Camera& camera);
  void follow_zoom(float zoom);
  BrushRunBuffers& next_run();
  // Rebuilds and uploads the run's buffers from the outlines; false when nothing can be drawn.
  bool upload(BrushRunBuffers& run, std::span<const BrushOutline* const> outlines);
  // Rewrites the slices of the run's strokes whose entries changed; false when the run must be rebuilt.
  bool patch(BrushRunBuffers& run);
  void issue_passes(gpu::RenderPass& pass, const BrushRunBuffers& run, std::uint32_t* draw_counter) const;

  const renderer::GpuState* gpu_ = nullptr;
  std::shared_ptr<gpu::RenderPipeline> clear_pipeline_;
  std::shared_ptr<gpu::RenderPipeline> stencil_pipeline_;
  std::shared_ptr<gpu::RenderPipeline> color_pipeline_;
  std::shared_ptr<gpu::RenderPipeline> aa_pipeline_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  std::optional<renderer::Camera> written_camera_;
  float aa_width_ = 1.5f;

  std::unordered_map<core::Entity, CachedBrushStroke> cache_;
  std::uint64_t next_version_ = 1;
  std::uint32_t cached_count_ = 0;
  std::uint32_t visible_count_ = 0;
  bool preview_present_ = false;

  std::vector<BrushRunBuffers> runs_;
  std::size_t run_cursor_ = 0;
  BrushRunBuffers preview_run_;
  BrushGeometry scratch_;
  std::vector<const BrushOutline*> run_outlines_;
  std::vector<std::pair<core::Entity, std::uint64_t>> run_key_;
  std::vector<std::size_t> changed_;
};

}  // namespace quillmere::plugins::freedraw
