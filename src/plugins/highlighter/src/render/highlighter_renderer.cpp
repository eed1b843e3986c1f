/*
 * Keeps every highlighter stroke as cached chunks and draws them with a stencil. prepare keys each
 * stroke by its geometry and world placement, rebuilds the chunks when the key changes and queues
 * the entity in pending_. sync_gpu then fills GPU pieces, all made from one shared store, and draw
 * works from those pieces. The stroke still being drawn takes a separate path through preview_ and
 * has no entry in strokes_. Until init has succeeded, prepare still builds chunks and leaves them
 * queued for a later upload.
 */
#include "quillmere/plugins/highlighter/render/highlighter_renderer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/plugins/highlighter/highlighter_plugin.hpp"
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen_element/render/sdf_renderer_gpu.hpp"
#include "quillmere/plugins/pen/stroke_preview.hpp"
#include "quillmere/renderer/runtime/camera_view.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::plugins::highlighter {
namespace {

using pen_element::SdfPiece;
using pen_element::SdfStrokeGpu;
using pen_element::StrokeInfoUniform;

spdlog::logger& highlighter_log() { return utils::logger("quillmere_plugin_highlighter::renderer"); }

std::array<float, 4> color_of(const utils::Color& color) { return {color.r, color.g, color.b, color.a}; }

// Loops over the length of a, so b must be at least as long. A NaN is unequal even to itself: a
// key holding one never matches, and its stroke is rebuilt on each prepare.
bool same_floats(std::span<const float> a, std::span<const float> b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i])) return false;
  }
  return true;
}

// FNV-1a over the bits of every point and handle offset, with the presence of each offset.
class ShapeHash {
 public:
  // Takes the four bytes lowest first by shifting, so the hash does not depend on the machine's
  // byte order.
  void add(std::uint32_t word) {
    for (int shift = 0; shift < 32; shift += 8) {
      value_ ^= (word >> shift) & 0xffu;
      value_ *= 0x100000001b3ull;
    }
  }
  void add(core::Vec2 v) {
    add(std::bit_cast<std::uint32_t>(v.x));
    add(std::bit_cast<std::uint32_t>(v.y));
  }
  void add(const std::optional<core::Vec2>& v) {
    // The presence word keeps a missing offset apart from a zero one: missing adds the single word
    // 0, while (0, 0) adds 1, 0, 0.
    add(v ? 1u : 0u);
    if (v) add(*v);
  }
  std::uint64_t value() const { return value_; }

 private:
  std::uint64_t value_ = 0xcbf29ce484222325ull;
};

std::uint64_t shape_hash_of(const core::StrokeGeometry& stroke) {
  ShapeHash hash;
  for (const core::Vec2 point : stroke.points) hash.add(point);
  // The count is shifted by one so that no handle list (0) differs from an empty list (1); three
  // handles give 4.
  hash.add(stroke.handles ? 1u + static_cast<std::uint32_t>(stroke.handles->size()) : 0u);
  if (stroke.handles) {
    for (const core::StrokeHandle& handle : *stroke.handles) {
      hash.add(handle.in);
      hash.add(handle.out);
    }
  }
  return hash.value();
}

// The thickness goes in as the stroke stores it, before any scaling, because the scale is already
// part of the transform values. Anything that changes the built chunks has to be in this key, or
// prepare would go on using the old ones.
HighlighterCacheKey key_of(const core::StrokeGeometry& stroke, const pen_element::StrokePlacement& placement) {
  const core::Transform& t = placement.transform;
  HighlighterCacheKey key;
  key.transform = {t.position.x, t.position.y, t.scale.x, t.scale.y, t.rotation, t.extra};
  key.point_count = stroke.points.size();
  key.color = color_of(stroke.color);
  key.thickness = stroke.thickness;
  key.centre = {placement.centre.x, placement.centre.y};
  key.shape_hash = shape_hash_of(stroke);
  return key;
}

// The box is grown by half the thickness on each side, since it does not include the stroke's
// width: a box from 0 to 10 with thickness 4 gives bounds from -2 to 12. The thickness must be the
// scaled one, in the same world units as the box.
renderer::DrawItem stroke_item(core::Entity entity, const core::Rect& box, float thickness) {
  const float half = thickness * 0.5f;
  renderer::DrawItem item;
  item.entity = entity;
  item.renderer = HighlighterRenderer::renderer_name;
  item.bounds = {box.min_x - half, box.min_y - half, box.max_x + half, box.max_y + half};
  item.layer = 1;
  return item;
}

}  // namespace

// The array is static because the returned span only points at it.
std::span<const core::TypeId> highlighter_watched_components() {
  static const core::TypeId watched[] = {core::TypeId::of<pen::HighlighterGeometry>(),
                                         core::TypeId::of<core::Transform>(), core::TypeId::of<core::BoundingBox>()};
  return watched;
}

// Point and handle positions are compared through the hash alone, so a key needs no copy of them.
// The two integer tests come first and usually settle a changed shape before any float is
// compared.
bool same_key(const HighlighterCacheKey& a, const HighlighterCacheKey& b) {
  return a.point_count == b.point_count && a.shape_hash == b.shape_hash && same_floats(a.transform, b.transform) &&
         same_floats(a.color, b.color) && a.thickness == b.thickness && same_floats(a.centre, b.centre);
}

// Finds the pixels one chunk can touch: its box grown by half the thickness, cut to the visible
// world, projected to the screen, scaled to pixels and rounded outwards. With a scale factor of 2,
// a screen extent of 10.3 to 50.2 becomes 20.6 to 100.4, so x is 20 and the width 81. Returns none
// when nothing of the chunk is in view.
std::optional<ScissorRect> chunk_scissor(const StrokeInfoUniform& info, const renderer::Camera& camera,
                                         float scale_factor, std::uint32_t width, std::uint32_t height) {
  const float half = info.thickness * 0.5f;
  const core::Rect view = renderer::visible_world_rect(camera);
  const float min_x = std::max(info.bbox_min[0] - half, view.min_x);
  const float min_y = std::max(info.bbox_min[1] - half, view.min_y);
  const float max_x = std::min(info.bbox_max[0] + half, view.max_x);
  const float max_y = std::min(info.bbox_max[1] + half, view.max_y);
  // Written as negated comparisons so that a NaN bound is rejected too. Equal bounds pass here;
  // the pixel test below decides about them.
  if (!(min_x <= max_x) || !(min_y <= max_y)) return std::nullopt;
  float lo_x = std::numeric_limits<float>::infinity();
  float lo_y = std::numeric_limits<float>::infinity();
  float hi_x = -std::numeric_limits<float>::infinity();
  float hi_y = -std::numeric_limits<float>::infinity();
  // The extent is taken over all four corners, so it holds whichever of them the camera puts
  // leftmost or topmost.
  for (const auto& [wx, wy] : {std::pair{min_x, min_y}, {max_x, min_y}, {min_x, max_y}, {max_x, max_y}}) {
    const renderer::Point2 screen = camera.world_to_screen(wx, wy);
    lo_x = std::min(lo_x, screen.x);
    lo_y = std::min(lo_y, screen.y);
    hi_x = std::max(hi_x, screen.x);
    hi_y = std::max(hi_y, screen.y);
  }
  const auto clamp_to = [](float value, std::uint32_t limit) {
    return std::clamp(value, 0.0f, static_cast<float>(limit));
  };
  // Clamping comes before the casts to unsigned below, since converting a negative float would be
  // undefined. The edges round away from each other so that partly covered pixels are kept.
  const float x0 = std::floor(clamp_to(lo_x * scale_factor, width));
  const float y0 = std::floor(clamp_to(lo_y * scale_factor, height));
  const float x1 = std::ceil(clamp_to(hi_x * scale_factor, width));
  const float y1 = std::ceil(clamp_to(hi_y * scale_factor, height));
  // A chunk beyond one edge of the target collapses here: -20 and -5 both clamp to 0, which leaves
  // no width.
  if (!(x1 > x0) || !(y1 > y0)) return std::nullopt;
  return ScissorRect{static_cast<std::uint32_t>(x0), static_cast<std::uint32_t>(y0),
                     static_cast<std::uint32_t>(x1 - x0), static_cast<std::uint32_t>(y1 - y0)};
}

bool HighlighterRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return has_highlighter_geometry(world, entity);
}

std::span<const core::TypeId> HighlighterRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<pen::HighlighterGeometry>()};
  return types;
}

// Can run again with a new GPU state: everything made from the former one is dropped, while the
// prepared chunks stay. Each known stroke is queued with gpu_version 0, so the next sync_gpu
// uploads it again without rebuilding its geometry.
void HighlighterRenderer::init(const renderer::GpuState& gpu) {
  camera_.reset();
  pipeline_.reset();
  preview_.reset();
  pending_.clear();
  for (auto& [entity, entry] : strokes_) {
    // The pieces were made from *store_, so they go before the store is reset.
    entry.gpu.clear();
    entry.gpu_version = 0;
    pending_.push_back(entity);
  }
  store_.reset();
  auto made = pen_element::make_sdf_renderer_gpu(gpu, pen_element::SdfShading::highlighter,
                                                 pen_element::highlighter_sdf_kind(), "highlighter_element",
                                                 highlighter_log(), "highlighter");
  // On failure the members stay null, and the upload and draw paths test for that and do nothing.
  if (!made) return;
  camera_ = std::move(made->camera);
  pipeline_ = std::move(made->pipeline);
  preview_ = std::move(made->preview);
  store_ = std::move(made->store);
}

void HighlighterRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (camera_ && gpu.queue) camera_->follow(*gpu.queue, camera);
}

// Returns true only when the current preview stroke has been built and uploaded. It overwrites
// scratch_, which prepare also uses, so the segments are copied into preview_ before anything else
// can build.
bool HighlighterRenderer::rebuild_preview(const core::InteractionState& interaction, const renderer::GpuState& gpu) {
  const auto* stroke = interaction.tool_state<pen::StrokePreview>(pen::highlighter_stroke_preview_state);
  if (!stroke || !preview_ || !gpu.device || !gpu.queue) return false;
  pen_element::highlighter_preview_segments(stroke->points, stroke->handles, stroke->thickness, scratch_);
  preview_->segments.assign(scratch_.segments.begin(), scratch_.segments.end());
  preview_->info = pen_element::stroke_info(scratch_.box, {stroke->r, stroke->g, stroke->b, stroke->a},
                                            stroke->thickness, static_cast<std::uint32_t>(scratch_.segments.size()));
  preview_->dirty = true;
  if (auto uploaded = preview_->upload_segments(*gpu.device, *gpu.queue); !uploaded) {
    highlighter_log().warn("highlighter preview upload failed: {}", uploaded.error().message);
    return false;
  }
  return true;
}

// Rebuilds only when the number of points differs from the last one seen. draw_preview builds the
// stroke again anyway, so a change that keeps the count still reaches the screen. A frame without
// interaction resets the count.
void HighlighterRenderer::prepare_preview(const renderer::FrameContext& frame) {
  if (!frame.interaction) {
    preview_points_ = 0;
    return;
  }
  const auto* stroke = frame.interaction->tool_state<pen::StrokePreview>(pen::highlighter_stroke_preview_state);
  if (!stroke || stroke->points.size() == preview_points_) return;
  preview_points_ = stroke->points.size();
  if (initialised()) rebuild_preview(*frame.interaction, *frame.gpu);
}

// Skips the scan while the world's change counter stands still and no despawn is listed. Erasing
// an entry also destroys its GPU pieces; an entity still queued in pending_ is then passed over by
// sync_gpu.
void HighlighterRenderer::drop_despawned(const core::WorldContext& world) {
  if (seen_world_changes_ == world.change_counter && world.changes.despawned.empty()) return;
  seen_world_changes_ = world.change_counter;
  std::erase_if(strokes_, [&](const auto& stroke) { return !world.world.contains(stroke.first); });
}

// Appends one draw item for each entity that has both geometry and a placement, whether its chunks
// were cached or rebuilt. Entities lacking either are skipped, but a cached entry of theirs stays
// until the entity leaves the world.
void HighlighterRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                                  renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (!frame.gpu) return;
  prepare_preview(frame);
  for (const core::Entity entity : entities) {
    const auto geometry = world.get<pen::HighlighterGeometry>(entity);
    if (!geometry) continue;
    const auto placement = pen_element::stroke_world_placement(world, frame.interaction, entity, *geometry);
    if (!placement) continue;
    const HighlighterCacheKey key = key_of(*geometry, *placement);
    const auto found = strokes_.find(entity);
    if (found != strokes_.end() && same_key(found->second.prepared.key, key)) {
      out.push_back(stroke_item(entity, found->second.prepared.box, found->second.prepared.thickness));
      continue;
    }
    // Creates the entry on first sight. On a rebuild only the prepared half changes here; the
    // entry's GPU pieces keep their former content until sync_gpu refills them.
    PreparedHighlighterStroke& prepared = strokes_[entity].prepared;
    prepared.chunks.clear();
    prepared.thickness = geometry->thickness;
    prepared.box = {};
    // Fewer than two points give no segment. Such a stroke ends up with no chunks and a default
    // box, yet its key is stored, so it is not rebuilt on the next prepare.
    if (geometry->points.size() >= 2) {
      pen_element::highlighter_stroke_segments(geometry->points, geometry->handles, *placement, scratch_);
      prepared.thickness = placement->scale_thickness(geometry->thickness);
      prepared.box = scratch_.box;
      // The same side length cuts the segments and then groups them into chunks, so both calls
      // below must receive the same value. It follows from the scaled thickness, not the stored
      // one.
      const float side = pen_element::highlighter_chunk_side(prepared.thickness);
      const auto pieces = pen_element::subdivide_highlighter_segments(scratch_.segments, side);
      prepared.chunks =
          pen_element::chunk_highlighter_segments(pieces, side, color_of(geometry->color), prepared.thickness);
    }
    prepared.key = key;
    // One counter serves all strokes. An entry uploaded at version 3 and rebuilt as version 8 is
    // refilled once, after which both of its versions read 8.
    prepared.version = ++counter_;
    ++rebuilds_;
    pending_.push_back(entity);
    out.push_back(stroke_item(entity, prepared.box, prepared.thickness));
  }
  // Dropping comes before the upload so that no work is spent on strokes whose entity is gone.
  drop_despawned(world);
  sync_gpu(*frame.gpu);
  on_camera_changed(frame.camera, *frame.gpu);
}

// Returning early leaves pending_ untouched, so strokes prepared without a working GPU are
// uploaded by a later call. An entity queued twice is filled once, as its versions already agree
// the second time.
void HighlighterRenderer::sync_gpu(const renderer::GpuState& gpu) {
  if (!camera_ || !store_ || !gpu.device || !gpu.queue) return;
  for (const core::Entity entity : pending_) {
    const auto found = strokes_.find(entity);
    if (found == strokes_.end()) continue;
    Entry& entry = found->second;
    if (entry.gpu_version == entry.prepared.version) continue;
    const auto& chunks = entry.prepared.chunks;
    // Existing pieces are reused and only the difference is made or dropped: five pieces for three
    // chunks lose the last two, two pieces for three chunks gain one.
    if (entry.gpu.size() > chunks.size()) entry.gpu.resize(chunks.size());
    while (entry.gpu.size() < chunks.size()) entry.gpu.emplace_back(*store_);
    for (std::size_t i = 0; i < chunks.size(); ++i) entry.gpu[i].fill(chunks[i].segments, chunks[i].info);
    entry.gpu_version = entry.prepared.version;
  }
  pending_.clear();
  if (auto flushed = store_->flush(*gpu.device, *gpu.queue); !flushed) {
    highlighter_log().warn("highlighter chunk upload failed: {}", flushed.error().message);
  }
}

// Draws one stroke in up to two rounds over its pieces. The clearing round must finish before the
// first coloured piece: clearing piece by piece would wipe the marks of a neighbour just drawn
// wherever the two overlap.
void HighlighterRenderer::draw_stroke(gpu::RenderPass& pass, const std::shared_ptr<gpu::BindGroup>& camera,
                                      std::span<const Visible> pieces, std::uint32_t reference,
                                      renderer::DrawContext& draw_context) const {
  if (pieces.empty() || !pipeline_) return;
  const pen_element::SdfPipeline& pipeline = *pipeline_;
  // Marks an earlier stroke left (in this batch or another) would otherwise hide this one where they meet.
  if (pipeline.stencil_clear) {
    pass.set_pipeline(pipeline.stencil_clear);
    pass.set_bind_group(0, camera);
    for (const Visible& piece : pieces) {
      // A scissor stays set on the pass until it is replaced, so a piece without one is drawn
      // under whatever was set before it.
      if (piece.scissor) pass.set_scissor_rect(piece.scissor->x, piece.scissor->y, piece.scissor->width, piece.scissor->height);
      pass.set_bind_group(1, *piece.bind_group);
      pass.draw(6, 1, 0, 0);
    }
  }
  pass.set_pipeline(pipeline.pipeline);
  pass.set_bind_group(0, camera);
  pass.set_stencil_reference(reference);
  for (const Visible& piece : pieces) {
    if (piece.scissor) pass.set_scissor_rect(piece.scissor->x, piece.scissor->y, piece.scissor->width, piece.scissor->height);
    pass.set_bind_group(1, *piece.bind_group);
    pass.draw(6, 1, 0, 0);
    // Only coloured draws are counted; those of the clearing round are not.
    if (draw_context.draw_counter) ++*draw_context.draw_counter;
  }
}

void HighlighterRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                               renderer::DrawContext& draw_context) {
  if (!context.gpu() || !camera_ || !draw_context.pass) return;
  const std::shared_ptr<gpu::BindGroup>& camera = camera_->choose(draw_context);
  if (!camera) return;
  // The stencil reference follows from the item's position in the group, and skipped items still
  // use up a position.
  for (std::size_t position = 0; position < group.items.size(); ++position) {
    const auto found = strokes_.find(group.items[position].entity);
    if (found == strokes_.end()) continue;
    // Reused for each stroke to avoid a new allocation. It holds pointers to the pieces' bind
    // groups, which are used only within the draw_stroke call below.
    visible_.clear();
    for (const SdfPiece& state : found->second.gpu) {
      if (!state.drawable()) continue;
      const auto scissor = chunk_scissor(state.info(), draw_context.camera, draw_context.scale_factor,
                                         draw_context.width, draw_context.height);
      if (scissor) visible_.push_back({&state.bind_group(), *scissor});
    }
    draw_stroke(*draw_context.pass, camera, visible_, batch_stencil_reference(position), draw_context);
  }
}

void HighlighterRenderer::draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) {
  if (!draw_context.interaction || !draw_context.pass || !preview_ || !camera_) return;
  const auto* stroke =
      draw_context.interaction->tool_state<pen::StrokePreview>(pen::highlighter_stroke_preview_state);
  if (!stroke || stroke->points.size() < 2) return;
  const renderer::GpuState* gpu = context.gpu();
  if (!gpu) return;
  const std::shared_ptr<gpu::BindGroup>& camera = camera_->choose(draw_context);
  // The rebuild has to precede the drawable test and the use of the bind group, so that both
  // concern the stroke as it is now and not as it was at the last prepare.
  if (!camera || !rebuild_preview(*draw_context.interaction, *gpu) || !preview_->drawable()) return;
  // One piece, under the scissor the board pass has just reset to the whole target.
  const Visible piece{&preview_->bind_group(), std::nullopt};
  draw_stroke(*draw_context.pass, camera, std::span(&piece, 1), preview_stencil_reference, draw_context);
}

// Null for an entity without an entry. The pointer refers into strokes_ and must not be kept past
// the removal of that entry.
const PreparedHighlighterStroke* HighlighterRenderer::prepared(core::Entity entity) const {
  const auto found = strokes_.find(entity);
  return found == strokes_.end() ? nullptr : &found->second.prepared;
}

// Empty for an unknown entity and also for one prepared but not yet uploaded. The span views the
// entry's own pieces, so a sync_gpu that changes their number makes it invalid.
std::span<const SdfPiece> HighlighterRenderer::gpu_states(core::Entity entity) const {
  const auto found = strokes_.find(entity);
  if (found == strokes_.end()) return {};
  return found->second.gpu;
}

}  // namespace quillmere::plugins::highlighter
