/*
 * Turns pen strokes into cubic segments and draws each stroke as one piece of a shared GPU store.
 * prepare rebuilds a stroke's segments and info on the CPU, gives them a new version and queues
 * the entity; sync_gpu then refills the pieces whose version lags and flushes the store once, and
 * draw only binds what is there. The CPU copies in strokes_ outlive the GPU objects, so init can
 * drop those and queue every stroke again. The live preview bypasses the store and uploads its own
 * state at draw time.
 */
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen_element/render/pen_element_renderer.hpp"

#include <cmath>
#include <string>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/plugins/pen/stroke_element_behavior.hpp"
#include "quillmere/plugins/pen/stroke_preview.hpp"
#include "quillmere/plugins/pen_element/render/sdf_renderer_gpu.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::pen_element {
namespace {

spdlog::logger& stroke_log() { return utils::logger(stroke_renderer_log_target); }

std::array<float, 4> color_of(const utils::Color& color) { return {color.r, color.g, color.b, color.a}; }

// Position is not compared, so a stroke that was only moved counts as near identity and
// update_world leaves its Transform alone.
bool near_identity(const core::Transform& t) {
  return std::fabs(t.scale.x - 1.0f) <= 0.001f && std::fabs(t.scale.y - 1.0f) <= 0.001f &&
         std::fabs(t.rotation) <= 0.001f;
}

// The pen's box is not padded for the stroke width, so the item's bounds add half of it on each
// side: a box from 0 to 10 with thickness 4 gives -2 to 12.
renderer::DrawItem stroke_item(core::Entity entity, std::string_view renderer_name, const StrokeInfoUniform& info) {
  const float half = info.thickness * 0.5f;
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = renderer_name;
  item.bounds = {info.bbox_min[0] - half, info.bbox_min[1] - half, info.bbox_max[0] + half, info.bbox_max[1] + half};
  item.layer = 1;
  return item;
}

}  // namespace

std::span<const core::TypeId> pen_watched_components() {
  // Static, because the returned span only points at the array.
  static const core::TypeId watched[] = {core::TypeId::of<pen::PenGeometry>(), core::TypeId::of<core::Transform>(),
                                         core::TypeId::of<core::BoundingBox>()};
  return watched;
}

bool PenElementRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return pen::has_pen_geometry(world, entity);
}

std::span<const core::TypeId> PenElementRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<pen::PenGeometry>()};
  return types;
}

// After a failed setup camera_ and store_ stay empty, so sync_gpu and the draw methods return
// early, and pending_ keeps the strokes for a later init.
void PenElementRenderer::init(const renderer::GpuState& gpu) {
  camera_.reset();
  pipeline_.reset();
  preview_.reset();
  pending_.clear();
  for (auto& [entity, entry] : strokes_) {
    // Pieces go before the store: a piece gives its slot back when destroyed, so the store has to
    // be alive still.
    entry.gpu.reset();
    // Forgetting the uploaded version makes sync_gpu fill a new piece from the kept CPU copy,
    // without prepare running again.
    entry.gpu_version = 0;
    pending_.push_back(entity);
  }
  store_.reset();
  auto made = make_sdf_renderer_gpu(gpu, SdfShading::pen, pen_sdf_kind(), "pen_element", stroke_log(), "pen renderer");
  if (!made) return;
  camera_ = std::move(made->camera);
  pipeline_ = std::move(made->pipeline);
  preview_ = std::move(made->preview);
  store_ = std::move(made->store);
}

void PenElementRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (camera_ && gpu.queue) camera_->follow(*gpu.queue, camera);
}

// Folds an entity's scale, rotation and position into its points, handles and thickness, then
// resets its Transform. Only the entity's own Transform is folded, not its parents'. With scale 2,
// no rotation or move and centre (5, 5), the point (10, 5) becomes (15, 5).
void PenElementRenderer::update_world(core::WorldContext& world, std::span<const core::Entity> entities) {
  for (const core::Entity entity : entities) {
    std::optional<core::Transform> transform;
    if (const auto stored = world.get<core::Transform>(entity)) transform = *stored;
    if (!transform || near_identity(*transform)) continue;
    std::optional<pen::PenGeometry> geometry;
    if (const auto stored = world.get<pen::PenGeometry>(entity)) geometry = *stored;
    if (!geometry) continue;
    std::optional<core::BoundingBox> box;
    if (const auto stored = world.get<core::BoundingBox>(entity)) box = *stored;
    // The pivot comes from the box as it was before folding, the stored one first, which is the
    // same choice stroke_world_placement makes; another pivot would make the stroke jump.
    const core::BoundingBox centre_box = box ? *box : core::stroke_local_bounds(*geometry);
    const StrokePlacement placement{
        *transform, {(centre_box.min.x + centre_box.max.x) / 2.0f, (centre_box.min.y + centre_box.max.y) / 2.0f}};

    for (core::Vec2& point : geometry->points) point = placement.map_point(point);
    if (geometry->handles) {
      for (core::StrokeHandle& handle : *geometry->handles) {
        // Handles are offsets from their points, so they are scaled and rotated but not moved.
        if (handle.in) handle.in = placement.map_offset(*handle.in);
        if (handle.out) handle.out = placement.map_offset(*handle.out);
      }
    }
    geometry->thickness = placement.scale_thickness(geometry->thickness);
    // Measured from the folded points and thickness, and before the geometry is moved into the
    // world.
    const core::BoundingBox folded_bounds = core::stroke_local_bounds(*geometry);
    // Each insert records its own change for the runtime and the host.
    (void)world.insert_component(entity, std::move(*geometry));
    // The box is replaced only where one was stored. The fresh Transform that follows keeps the
    // old one from being applied a second time to the folded points.
    if (box) (void)world.insert_component(entity, folded_bounds);
    (void)world.insert_component(entity, core::Transform{});
  }
}

void PenElementRenderer::drop_despawned(const core::WorldContext& world) {
  // Looks through the strokes only when the world's change counter moved or despawns are listed.
  // Erasing an entry also destroys its piece, which frees the slot in the store.
  if (seen_world_changes_ == world.change_counter && world.changes.despawned.empty()) return;
  seen_world_changes_ = world.change_counter;
  std::erase_if(strokes_, [&](const auto& stroke) { return !world.world.contains(stroke.first); });
}

// Entities without pen geometry or without a placement are skipped and give no draw item.
void PenElementRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                 renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu) return;
  for (const core::Entity entity : entities) {
    const auto geometry = world.get<pen::PenGeometry>(entity);
    if (!geometry) continue;
    const auto placement = stroke_world_placement(world, frame.interaction, entity, *geometry);
    if (!placement) continue;
    Entry& entry = strokes_[entity];
    float thickness = geometry->thickness;
    // With fewer than two points the segments are empty and the thickness stays unscaled; a draw
    // item is still emitted, but draw passes over it because its piece is not drawable.
    if (geometry->points.size() >= 2) {
      pen_stroke_segments(geometry->points, geometry->handles, *placement, scratch_);
      thickness = placement->scale_thickness(thickness);
    } else {
      scratch_.segments.clear();
      scratch_.box = {};
    }
    entry.prepared.segments.assign(scratch_.segments.begin(), scratch_.segments.end());
    entry.prepared.info = stroke_info(scratch_.box, color_of(geometry->color), thickness,
                                      static_cast<std::uint32_t>(scratch_.segments.size()));
    // The new number differs from the entry's gpu_version, which is how sync_gpu knows that the
    // piece is out of date.
    entry.prepared.version = ++counter_;
    pending_.push_back(entity);
    out.push_back(stroke_item(entity, renderer_name, entry.prepared.info));
  }
  // Despawned strokes are dropped first, so sync_gpu no longer finds them and uploads nothing for
  // them.
  drop_despawned(world);
  sync_gpu(*frame.gpu);
  on_camera_changed(frame.camera, *frame.gpu);
}

void PenElementRenderer::sync_gpu(const renderer::GpuState& gpu) {
  // Returning here leaves pending_ untouched, so the queued strokes are filled once the GPU
  // objects exist.
  if (!camera_ || !store_ || !gpu.device || !gpu.queue) return;
  for (const core::Entity entity : pending_) {
    const auto found = strokes_.find(entity);
    if (found == strokes_.end()) continue;
    Entry& entry = found->second;
    // An entity can be queued twice, by init and by prepare; the second pass finds the versions
    // equal and does nothing.
    if (entry.gpu_version == entry.prepared.version) continue;
    if (!entry.gpu) entry.gpu.emplace(*store_);
    entry.gpu->fill(entry.prepared.segments, entry.prepared.info);
    entry.gpu_version = entry.prepared.version;
  }
  // The queue can be emptied before the flush, since fill has already put the content into the
  // store.
  pending_.clear();
  if (auto flushed = store_->flush(*gpu.device, *gpu.queue); !flushed) {
    stroke_log().warn("pen stroke upload failed: {}", flushed.error().message);
  }
}

void PenElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                              renderer::DrawContext& draw_context) {
  if (!context.gpu() || !camera_ || !draw_context.pass) return;
  const std::shared_ptr<gpu::BindGroup>& camera = camera_->choose(draw_context);
  if (!camera) return;
  gpu::RenderPass& pass = *draw_context.pass;
  // The pipeline and the camera group are set again only when the pipeline changes; group 1
  // changes with each piece.
  const gpu::RenderPipeline* bound = nullptr;
  for (const renderer::DrawItem& item : group.items) {
    const auto found = strokes_.find(item.entity);
    if (found == strokes_.end() || !found->second.gpu || !found->second.gpu->drawable()) continue;
    const SdfPiece& state = *found->second.gpu;
    if (bound != state.pipeline()->pipeline.get()) {
      pass.set_pipeline(state.pipeline()->pipeline);
      pass.set_bind_group(0, camera);
      bound = state.pipeline()->pipeline.get();
    }
    pass.set_bind_group(1, state.bind_group());
    pass.draw(6, 1, 0, 0);
    if (draw_context.draw_counter) ++*draw_context.draw_counter;
  }
}

void PenElementRenderer::draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) {
  if (!draw_context.interaction || !draw_context.pass || !preview_ || !camera_) return;
  const auto* stroke = draw_context.interaction->tool_state<pen::StrokePreview>(pen::pen_stroke_preview_state);
  if (!stroke || stroke->points.size() < 2) return;
  const renderer::GpuState* gpu = context.gpu();
  if (!gpu || !gpu->device || !gpu->queue) return;
  const std::shared_ptr<gpu::BindGroup>& camera = camera_->choose(draw_context);
  if (!camera) return;

  // Preview points are taken as they stand, with no entity transform. scratch_ is shared with
  // prepare, so its content is copied out straight away.
  pen_stroke_segments(stroke->points, stroke->handles, identity_placement(), scratch_);
  preview_->segments.assign(scratch_.segments.begin(), scratch_.segments.end());
  preview_->info = stroke_info(scratch_.box, {stroke->r, stroke->g, stroke->b, stroke->a}, stroke->thickness,
                               static_cast<std::uint32_t>(scratch_.segments.size()));
  // upload_segments does nothing for a clean state, so without this the preview would keep showing
  // an earlier shape.
  preview_->dirty = true;
  if (auto uploaded = preview_->upload_segments(*gpu->device, *gpu->queue); !uploaded) {
    stroke_log().warn("pen preview upload failed: {}", uploaded.error().message);
    return;
  }
  if (!preview_->drawable()) return;
  gpu::RenderPass& pass = *draw_context.pass;
  pass.set_pipeline(preview_->pipeline()->pipeline);
  pass.set_bind_group(0, camera);
  pass.set_bind_group(1, preview_->bind_group());
  pass.draw(6, 1, 0, 0);
  if (draw_context.draw_counter) ++*draw_context.draw_counter;
}

// Null for an entity that was not prepared or was dropped after its despawn.
const PreparedPenStroke* PenElementRenderer::prepared(core::Entity entity) const {
  const auto found = strokes_.find(entity);
  return found == strokes_.end() ? nullptr : &found->second.prepared;
}

// Null also while a prepared stroke has no piece yet, as between init and the next sync_gpu.
const SdfPiece* PenElementRenderer::gpu_state(core::Entity entity) const {
  const auto found = strokes_.find(entity);
  return found == strokes_.end() || !found->second.gpu ? nullptr : &*found->second.gpu;
}

}  // namespace quillmere::plugins::pen_element
