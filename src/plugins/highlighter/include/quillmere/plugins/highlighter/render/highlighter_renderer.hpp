#pragma once

// The renderer of highlighter strokes ("highlighter"). A stroke is cut into short straight pieces and
// grouped into chunks of at most 8 segments within an L × L box, each drawn as its own quad. A stroke is
// rebuilt only when its cache key changed. Where a stroke overlaps itself it is blended once: each stroke
// first clears the stencil under its chunks, then its chunks draw with NotEqual / Replace against the
// stroke's own reference.

#include <array>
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

namespace quillmere::plugins::highlighter {

std::span<const core::TypeId> highlighter_watched_components();

// What a highlighter stroke's pieces depend on. The shape hash and the centre stand in for the points
// themselves, so that a stroke whose points changed while their number stayed is rebuilt too.
struct HighlighterCacheKey {
  std::array<float, 6> transform{};
  std::size_t point_count = 0;
  std::array<float, 4> color{};
  float thickness = 0.0f;
  std::array<float, 2> centre{};
  std::uint64_t shape_hash = 0;
};
// Exact comparison; a value that is not a number never equals anything.
bool same_key(const HighlighterCacheKey& a, const HighlighterCacheKey& b);

struct PreparedHighlighterStroke {
  std::vector<pen_element::HighlighterChunk> chunks;
  core::Rect box;
  float thickness = 0.0f;  // scaled
  std::uint64_t version = 0;
  HighlighterCacheKey key;
};

struct ScissorRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const ScissorRect&, const ScissorRect&) = default;
};

// The pixels a chunk may touch: its box grown by half its thickness, clipped to the view, mapped to the
// screen and into target pixels, lower bounds floored and upper ones ceiled, clamped to the target. None
// when nothing is left.
std::optional<ScissorRect> chunk_scissor(const pen_element::StrokeInfoUniform& info, const renderer::Camera& camera,
                                         float scale_factor, std::uint32_t width, std::uint32_t height);

// The stencil reference of the entry at `position` in its batch: 1 … 255, again from 1 after 255.
constexpr std::uint32_t batch_stencil_reference(std::size_t position) {
  return static_cast<std::uint32_t>(position % 255) + 1;
}
inline constexpr std::uint32_t preview_stencil_reference = 255;

class HighlighterRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "highlighter";

  std::string_view name() const override { return renderer_name; }
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  std::span<const core::TypeId> watched_components() const override { return highlighter_watched_components(); }

  void init(const renderer::GpuState& gpu) override;
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;
  void draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) override;

  bool initialised() const { return camera_.has_value(); }
  std::shared_ptr<gpu::BindGroup> camera_bind_group() const { return camera_ ? camera_->bind_group : nullptr; }
  const PreparedHighlighterStroke* prepared(core::Entity entity) const;
  // The chunk states of a stroke, in chunk order; empty when it has none.
  std::span<const pen_element::SdfPiece> gpu_states(core::Entity entity) const;
  const pen_element::SdfStrokeGpu* preview_state() const { return preview_ ? &*preview_ : nullptr; }
  std::size_t prepared_count() const { return strokes_.size(); }
  std::size_t preview_point_count() const { return preview_points_; }
  // How many strokes were rebuilt since the renderer was made.
  std::uint64_t rebuild_count() const { return rebuilds_; }

 private:
  struct Entry {
    PreparedHighlighterStroke prepared;
    std::vector<pen_element::SdfPiece> gpu;
    std::uint64_t gpu_version = 0;
  };
  struct Visible {
    const std::shared_ptr<gpu::BindGroup>* bind_group;
    std::optional<ScissorRect> scissor;  // none: the pass's own
  };

  void prepare_preview(const renderer::FrameContext& frame);
  bool rebuild_preview(const core::InteractionState& interaction, const renderer::GpuState& gpu);
  void drop_despawned(const core::WorldContext& world);
  void sync_gpu(const renderer::GpuState& gpu);
  // Clears the stencil under the pieces, then draws them with the reference.
  void draw_stroke(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera, std::span<const Visible> pieces,
                   std::uint32_t reference, renderer::DrawContext& draw_context) const;

  // Declared before the strokes, whose pieces give their slots back to it.
  std::unique_ptr<pen_element::SdfStrokeStore> store_;
  std::unordered_map<core::Entity, Entry> strokes_;
  std::vector<core::Entity> pending_;
  std::optional<pen_element::SdfCamera> camera_;
  std::shared_ptr<const pen_element::SdfPipeline> pipeline_;
  std::optional<pen_element::SdfStrokeGpu> preview_;
  std::size_t preview_points_ = 0;
  std::uint64_t counter_ = 0;
  std::uint64_t rebuilds_ = 0;
  std::optional<std::uint64_t> seen_world_changes_;
  pen_element::StrokeSegments scratch_;
  std::vector<Visible> visible_;
};

}  // namespace quillmere::plugins::highlighter
