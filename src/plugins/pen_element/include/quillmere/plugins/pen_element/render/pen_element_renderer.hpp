#pragma once

// The renderer of pen strokes ("pen-element"). Every listed stroke is rebuilt into one piece of world-space
// cubic segments, versioned; a GPU state is uploaded only when its version moved on. All strokes share one
// set of GPU arrays (`SdfStrokeStore`), so a frame's uploads are one write per array. Scale and rotation of a
// stroke's Transform are folded into its points by `update_world`, so a stored stroke is drawn from its
// points alone.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/pen_element/render/sdf_pipeline.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"
#include "quillmere/plugins/pen_element/render/sdf_stroke_store.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"

namespace quillmere::plugins::pen_element {

inline constexpr std::string_view stroke_renderer_log_target = "quillmere_plugin_pen_element::renderer";

// The component types whose change makes the pen renderer update: PenGeometry, Transform, BoundingBox.
std::span<const core::TypeId> pen_watched_components();

struct PreparedPenStroke {
  std::vector<SdfSegment> segments;
  StrokeInfoUniform info;
  std::uint64_t version = 0;
};

class PenElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "pen-element";

  std::string_view name() const override { return renderer_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override { return pen_watched_components(); }

  // Builds the camera objects, the shared pipeline and the preview state; a second call replaces them and
  // lets go of every stroke's GPU state, which the next prepare builds again. A failure is logged and leaves
  // the renderer drawing nothing.
  void init(const renderer::GpuState& gpu) override;
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  void update_world(core::WorldContext& world, std::span<const core::Entity> entities) override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;
  void draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) override;

  bool initialised() const { return camera_.has_value(); }
  std::shared_ptr<gpu::BindGroup> camera_bind_group() const { return camera_ ? camera_->bind_group : nullptr; }
  const PreparedPenStroke* prepared(core::Entity entity) const;
  const SdfPiece* gpu_state(core::Entity entity) const;
  const SdfStrokeGpu* preview_state() const { return preview_ ? &*preview_ : nullptr; }
  std::size_t prepared_count() const { return strokes_.size(); }
  const std::shared_ptr<const SdfPipeline>& pipeline() const { return pipeline_; }

 private:
  struct Entry {
    PreparedPenStroke prepared;
    std::optional<SdfPiece> gpu;
    std::uint64_t gpu_version = 0;  // below every prepared version until the first upload
  };

  void drop_despawned(const core::WorldContext& world);
  void sync_gpu(const renderer::GpuState& gpu);

  // Declared before the strokes, whose pieces give their slots back to it.
  std::unique_ptr<SdfStrokeStore> store_;
  std::unordered_map<core::Entity, Entry> strokes_;
  // Strokes rebuilt since the GPU states were last brought up to date.
  std::vector<core::Entity> pending_;
  std::optional<SdfCamera> camera_;
  std::shared_ptr<const SdfPipeline> pipeline_;
  std::optional<SdfStrokeGpu> preview_;
  std::uint64_t counter_ = 0;
  std::optional<std::uint64_t> seen_world_changes_;
  StrokeSegments scratch_;
};

}  // namespace quillmere::plugins::pen_element
