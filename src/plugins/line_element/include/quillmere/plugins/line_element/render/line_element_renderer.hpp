#pragma once

// The renderer of "line-element": every connector (an entity with a LineGeometry or a PolylineGeometry),
// and the outline polylines that shapes and frames keep, are drawn by it.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/line_element/render/connector_gpu_store.hpp"
#include "quillmere/plugins/line_element/render/line_instances.hpp"
#include "quillmere/renderer/runtime/camera.hpp"
#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/entity_map.hpp"
#include "quillmere/utils/clock.hpp"

namespace quillmere::core {
struct PolylinePreview;
}

namespace quillmere::plugins::line_element {

struct LineBinding;

class LineElementRenderer final : public renderer::ElementRenderer {
 public:
  static constexpr std::string_view renderer_name = "line-element";

  std::string_view name() const override { return renderer_name; }

  // Creates the camera layout, the board and overlay stores, the handle pipeline and the renderer's own
  // camera, replacing what an earlier call made. A GPU failure is logged and leaves no stores, so nothing
  // is drawn.
  void init(const renderer::GpuState& gpu) override;
  gpu::Result<void> set_up(const renderer::GpuState& gpu);

  // An entity with a LineGeometry or a PolylineGeometry, an outline polyline included.
  bool owns(const core::WorldContext& world, core::Entity entity) const override;
  std::span<const core::TypeId> owned_with() const override;
  // The geometry of both kinds, the outline marker, and what places and orders a connector: LocalZ,
  // NonSelectable, Transform, BoundingBox, ZIndex, ZOrder and Parent.
  std::span<const core::TypeId> watched_components() const override;

  // The runtime calls it when the camera differs from the previous frame's.
  void on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) override;
  // Follows the camera's zoom in the board's GPU store once that store exists; until then the renderer
  // keeps nothing that depends on the camera.
  void set_camera(const renderer::Camera& camera);

  // Keeps every connector's segments in the board store from frame to frame and rebuilds only those whose
  // inputs changed, are previewed or have none yet; pushes one item per visible connector, removes the
  // segments of connectors that are gone in one pass, uploads what changed and resets the overlay. Given no
  // entities, no full rebuild and nothing previewed on connectors, it does no connector work and pushes
  // nothing, so the runtime keeps the previous items.
  void prepare(core::WorldContext& world, std::span<const core::Entity> entities, renderer::FrameContext& frame,
               std::vector<renderer::DrawItem>& out) override;
  // (emitted, considered) of the last preparation that got past the fast path.
  std::pair<std::uint32_t, std::uint32_t> counters() const override { return counts(); }
  std::pair<std::uint32_t, std::uint32_t> counts() const { return {emitted_count, considered_count}; }

  // The preparation's phases are measured with this clock; the system's unless a test sets another.
  void set_clock(const utils::Clock& clock) { clock_ = &clock; }

  // The lone selected connector's outline (or the ghosts of a bent straight line) into the overlay store, its
  // handle dots into handle_instances and the overlay's draw item; the connector itself gets a draw item when
  // the frame has none for it, so that it is drawn even off-screen. Other entities get nothing.
  void prepare_selection_handles(const core::WorldContext& world, core::InteractionState& interaction,
                                 core::Entity entity, std::vector<renderer::DrawItem>& out);

  // Writes handle_instances at offset 0 of the handle buffer, first replacing a buffer that is missing or
  // too small by one of max(16, n) instances. Nothing happens without instances.
  void upload_handle_instances(gpu::Device& device, gpu::Queue& queue);
  // The overlay layer draws the overlay store whole and then the handles; any other layer draws the board
  // store's segments of the group's entities, in the store's order.
  void draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
            renderer::DrawContext& draw_context) override;
  // The outlines that tools are still drawing ("polyline.preview" and "polyline.preview.list").
  void draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) override;

  // The connectors the last preparation drew from a preview (bound to a dragged target, or edited): while
  // anything moves they are drawn live with it rather than from the cached background.
  std::vector<core::Entity> live_entities() const override {
    return {drawn_from_preview_.begin(), drawn_from_preview_.end()};
  }

  // The camera last handed to set_camera, if any.
  const std::optional<renderer::Camera>& camera() const { return camera_; }

  const std::shared_ptr<gpu::BindGroupLayout>& camera_bind_group_layout() const { return camera_layout_; }
  const std::shared_ptr<gpu::RenderPipeline>& handle_pipeline() const { return handle_pipeline_; }
  const std::shared_ptr<gpu::Buffer>& camera_buffer() const { return camera_buffer_; }
  const std::shared_ptr<gpu::BindGroup>& camera_bind_group() const { return camera_bind_group_; }

  // The segments of the connectors drawn with the board content; absent until init ran.
  std::optional<ConnectorGpuStore> board_store;
  // The selected connector's outline and drag ghosts, drawn whole in the overlay layer.
  std::optional<ConnectorGpuStore> overlay_store;
  // Which segments of the board store draw which entity.
  std::unordered_map<core::Entity, std::vector<std::uint64_t>> segment_ids_by_entity;
  std::vector<HandleInstance> handle_instances;
  std::shared_ptr<gpu::Buffer> handle_instance_buffer;
  std::uint32_t handle_instance_capacity = 0;
  // Connectors of the last work list that had a geometry, and those that got a draw item.
  std::uint32_t considered_count = 0;
  std::uint32_t emitted_count = 0;
  bool overlay_flag = false;

 private:
  // The steps of `prepare`, which share one preparation's inputs and work list.
  struct PreparePass;
  bool preview_touches_connectors(const PreparePass& pass) const;
  void list_handed_over(PreparePass& pass, std::span<const core::Entity> entities,
                        const renderer::FrameContext& frame);
  void free_dead_segments(const core::WorldContext& world);
  void list_moved_dependents(PreparePass& pass);
  void list_previewed(PreparePass& pass);
  void list_drawn_from_preview(PreparePass& pass);
  bool connector_previewed(const PreparePass& pass, core::Entity entity, const std::optional<core::Entity>& parent,
                           const LineBinding* binding) const;
  void emit_connector(PreparePass& pass, core::Entity entity, std::vector<renderer::DrawItem>& out);
  void prepare_overlay(const PreparePass& pass, const renderer::FrameContext& frame, gpu::Device& device,
                       gpu::Queue& queue, std::vector<renderer::DrawItem>& out);

  // The pass's shared camera group when it was made for this renderer's layout, else the renderer's own.
  std::shared_ptr<gpu::BindGroup> camera_for(const renderer::DrawContext& draw_context) const;
  // The zoom of the camera that bind group (one camera_for gave) holds; 0 when it is not known.
  float zoom_of(const std::shared_ptr<gpu::BindGroup>& camera, const renderer::DrawContext& draw_context) const;
  void draw_overlay(renderer::DrawContext& draw_context);
  // The own camera stands in when a pass's shared group was made for another layout, so it follows the
  // board's camera.
  void write_own_camera(const renderer::Camera& camera, const renderer::GpuState& gpu);
  // Draws one preview polyline through the board store and removes its segments again.
  void draw_preview_polyline(const core::PolylinePreview& preview, const renderer::GpuState& gpu,
                             renderer::DrawContext& draw_context, const std::shared_ptr<gpu::BindGroup>& camera);

  // A connector's segments as the board store's draws take them, kept from frame to frame: a pan draws the
  // same connectors again and again, and finding each segment by its id costs a hash look-up and a read of
  // its instance. An entry holds while the store's layout generation and the zoom stand: a connector's
  // segments change only by leaving the store (a removal, which moves the generation on) and being pushed
  // again, and one that had none has no entry.
  struct SegmentDraws {
    std::uint64_t layout_generation = 0;
    // One past the highest segment index among the draws; whether every segment was placed when made.
    std::size_t index_end = 0;
    bool known = false;
    float zoom = 0.0f;
    std::vector<SegmentDraw> draws;
  };
  // Appends the connector's segment draws to `out`, from its kept entry when that still holds.
  void append_segment_draws(core::Entity entity, float zoom, std::vector<SegmentDraw>& out);

  renderer::EntityMap<SegmentDraws> segment_draws_;
  std::vector<SegmentDraw> draw_scratch_;
  const utils::Clock* clock_ = &utils::system_clock();
  // Scratch of the preparation, kept so that its storage is reused from frame to frame.
  std::unordered_set<std::uint64_t> freed_ids_;
  // The world's count of ended entities when the store was last swept for dead connectors: while it
  // stands, none of them can have died, and the sweep (a look at every connector) is skipped.
  std::optional<std::uint64_t> swept_at_ended_count_;
  std::vector<core::Entity> work_list_;
  // Connectors last drawn from a preview (a dragged target or handle, an override of theirs or their
  // parent's). When the preview ends without a change to the world, a cancelled drag, they are drawn again
  // from what is stored.
  std::unordered_set<core::Entity> drawn_from_preview_;
  std::optional<renderer::Camera> camera_;
  std::shared_ptr<gpu::BindGroupLayout> camera_layout_;
  std::shared_ptr<gpu::RenderPipeline> handle_pipeline_;
  std::shared_ptr<gpu::Buffer> camera_buffer_;
  std::shared_ptr<gpu::BindGroup> camera_bind_group_;
  // The camera the own buffer holds.
  std::optional<renderer::Camera> written_camera_;
};

}  // namespace quillmere::plugins::line_element
