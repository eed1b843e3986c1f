/*
 * Draws freehand strokes, and the one being drawn, by stencil-then-cover with a soft rim. After
 * init has built the pipelines, prepare places each stroke's points in the world, caches the
 * outline under a new version and emits a draw item. Draw then gathers the cached outlines of a
 * group and compares their entities and versions with what the run's buffers were built from. It
 * keeps the buffers, patches the changed strokes or uploads everything, and issue_passes records
 * the draw calls. The preview skips the cache and has a run of its own. Both paths share the
 * scratch geometry, the rim width and the camera buffer.
 */
#include "quillmere/plugins/freedraw/render/freedraw_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/utils/log.hpp"
#include "render/freedraw_shader.hpp"

namespace quillmere::plugins::freedraw {

namespace {

spdlog::logger& freedraw_log() { return utils::logger(std::string(freedraw_renderer_log_target)); }

// Stride and offset have to follow StencilVertex, whose list is copied to the GPU byte for byte.
gpu::VertexBufferLayout stencil_vertex_layout() {
  return {sizeof(StencilVertex), gpu::VertexStepMode::vertex, {{gpu::VertexFormat::float32x2, 0, 0}}};
}

// Serves both the cover and the rim, which store the same ColorVertex.
gpu::VertexBufferLayout color_vertex_layout() {
  return {sizeof(ColorVertex),
          gpu::VertexStepMode::vertex,
          {{gpu::VertexFormat::float32x2, 0, 0}, {gpu::VertexFormat::float32x4, offsetof(ColorVertex, color), 1}}};
}

// A fragment that fails a test leaves the stencil as it was; only a passing one applies the given
// operation.
gpu::StencilFaceState face(gpu::CompareFunction compare, gpu::StencilOperation pass) {
  return {compare, gpu::StencilOperation::keep, gpu::StencilOperation::keep, pass};
}

// Holds what differs between the four pipelines. The mask is used for both reading and writing, so
// 0 cuts a pipeline off from the stencil's contents.
struct PipelineRecipe {
  const char* label;
  const char* vertex_entry;
  const char* fragment_entry;
  bool stencil_vertices;
  gpu::StencilFaceState front;
  gpu::StencilFaceState back;
  std::uint32_t stencil_mask;
  bool writes_color;
};

// Blending treats the fragment's output as already multiplied by its alpha. A pipeline that writes
// no colour still runs its fragment entry, but only its stencil effect remains.
gpu::RenderPipelineDescriptor pipeline_descriptor(const PipelineRecipe& recipe,
                                                  const std::shared_ptr<gpu::PipelineLayout>& layout,
                                                  const std::shared_ptr<gpu::ShaderModule>& module,
                                                  gpu::TextureFormat format, std::uint32_t sample_count) {
  gpu::RenderPipelineDescriptor descriptor;
  descriptor.label = recipe.label;
  descriptor.layout = layout;
  descriptor.vertex = {module, recipe.vertex_entry,
                       {recipe.stencil_vertices ? stencil_vertex_layout() : color_vertex_layout()}};
  descriptor.fragment = gpu::FragmentState{
      module,
      recipe.fragment_entry,
      {{format, gpu::BlendState::premultiplied_alpha(), recipe.writes_color ? gpu::ColorWrite::all : gpu::ColorWrite::none}}};
  // No culling: the fans need both windings, and the flip of the top-left origin swaps which one is front.
  descriptor.primitive = {};
  // Depth passes everywhere and is never written, so the order of the draw calls alone decides
  // what lies on top. The format has to match the attachment of the pass these pipelines are used
  // in.
  gpu::DepthStencilState depth;
  depth.format = gpu::TextureFormat::depth24plus_stencil8;
  depth.depth_write_enabled = false;
  depth.depth_compare = gpu::CompareFunction::always;
  depth.stencil_front = recipe.front;
  depth.stencil_back = recipe.back;
  depth.stencil_read_mask = recipe.stencil_mask;
  depth.stencil_write_mask = recipe.stencil_mask;
  descriptor.depth_stencil = depth;
  descriptor.multisample = {sample_count, 0xffffffffu, false};
  return descriptor;
}

// Scales about the pivot, then rotates about it, then shifts. With pivot (10, 10), scale 2, no
// rotation and position (5, 0), the point (12, 10) lands on (10 + 5 + 4, 10) = (19, 10).
core::Vec2 place(core::Vec2 q, core::Vec2 pivot, const core::Transform& transform, float cos_angle, float sin_angle) {
  const float dx = (q.x - pivot.x) * transform.scale.x;
  const float dy = (q.y - pivot.y) * transform.scale.y;
  return {pivot.x + transform.position.x + dx * cos_angle - dy * sin_angle,
          pivot.y + transform.position.y + dx * sin_angle + dy * cos_angle};
}

// Writes the list into the pair's buffer, recreating it at twice the needed size when it does not fit.
template <typename T>
gpu::Result<void> write_list(gpu::Device& device, gpu::Queue& queue, std::shared_ptr<gpu::Buffer>& buffer,
                             const char* label, gpu::BufferUsage usage, const std::vector<T>& list) {
  // Nothing to write counts as success and leaves the buffer as it was, possibly still null.
  if (list.empty()) return {};
  const auto bytes = std::as_bytes(std::span(list));
  if (!buffer || buffer->size() < bytes.size()) {
    // The spare half lets a growing stroke be rewritten many times before the next allocation: 100
    // bytes make a buffer of 200. The old buffer is replaced only once the new one exists.
    auto made = device.create_buffer({label, bytes.size() * 2, usage | gpu::BufferUsage::copy_dst});
    if (!made) return std::unexpected(made.error());
    buffer = std::move(*made);
  }
  return queue.write_buffer(*buffer, 0, bytes);
}

}  // namespace

std::string_view FreedrawRenderer::name() const { return freedraw_kind; }

bool FreedrawRenderer::owns(const core::WorldContext& world, core::Entity entity) const {
  return has_freedraw_geometry(world, entity);
}

// The array is static because the returned span must outlive the call.
std::span<const core::TypeId> FreedrawRenderer::owned_with() const {
  static const core::TypeId types[] = {core::TypeId::of<freedraw::FreedrawGeometry>()};
  return types;
}

std::span<const core::TypeId> FreedrawRenderer::watched_components() const { return freedraw_component_types(); }

// Gives null for an entity without an entry. The pointer leads into the cache, and prepare may
// erase or refill what it points to.
const CachedBrushStroke* FreedrawRenderer::cached(core::Entity entity) const {
  const auto found = cache_.find(entity);
  return found == cache_.end() ? nullptr : &found->second;
}

// A failure is only logged. The drawing methods test initialised() before they use any GPU object.
void FreedrawRenderer::init(const renderer::GpuState& gpu) {
  if (auto made = set_up(gpu); !made) freedraw_log().error("brush renderer set-up failed: {}", made.error().message);
}

// Builds everything into locals and stores it only after the last step has succeeded, so an early
// return leaves the members as they were. The order follows the dependencies: the bind group needs
// the layout and the camera buffer, and the pipelines need the shader module and the pipeline
// layout.
gpu::Result<void> FreedrawRenderer::set_up(const renderer::GpuState& gpu) {
  if (!gpu.device) return gpu::gpu_error("no device");
  gpu::Device& device = *gpu.device;
  auto camera_buffer = device.create_buffer(
      {"Freedraw Camera Buffer", renderer::CameraUniform::byte_size, gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst});
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  constexpr auto both_stages = gpu::ShaderStage::vertex | gpu::ShaderStage::fragment;
  auto layout = device.create_bind_group_layout(
      {"Freedraw Bind Group Layout", {{.binding = 0, .visibility = both_stages, .type = gpu::BindingType::uniform_buffer}}});
  if (!layout) return std::unexpected(layout.error());
  auto bind_group = device.create_bind_group(
      {"Freedraw Camera Bind Group", *layout, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  if (!bind_group) return std::unexpected(bind_group.error());
  auto module = device.create_shader_module(freedraw_shader_descriptor());
  if (!module) return std::unexpected(module.error());
  auto pipeline_layout = device.create_pipeline_layout({"Freedraw Pipeline Layout", {*layout}});
  if (!pipeline_layout) return std::unexpected(pipeline_layout.error());

  using C = gpu::CompareFunction;
  using S = gpu::StencilOperation;
  // The stencil pipeline counts up for front faces and down for back faces, so a pixel crossed
  // once each way returns to 0 and stays unpainted. Wrapping keeps this true when the down step
  // comes first: 0, 255, 0. The colour pipeline paints where the count is not 0 and zeroes it, so
  // each pixel is painted once. The rim ignores the stencil, and the clear pipeline writes the
  // reference value without touching colour.
  const PipelineRecipe recipes[] = {
      {"Freedraw Stencil Pipeline", "vs_stencil", "fs_stencil", true, face(C::always, S::increment_wrap),
       face(C::always, S::decrement_wrap), 0xffu, false},
      {"Freedraw Color Pipeline", "vs_color", "fs_color", false, face(C::not_equal, S::zero),
       face(C::not_equal, S::zero), 0xffu, true},
      {"Freedraw AA Pipeline", "vs_aa", "fs_aa", false, face(C::always, S::keep), face(C::always, S::keep), 0u, true},
      {"Freedraw Stencil Clear Pipeline", "vs_color", "fs_color", false, face(C::always, S::replace),
       face(C::always, S::replace), 0xffu, false},
  };
  std::shared_ptr<gpu::RenderPipeline> made[4];
  for (int i = 0; i < 4; ++i) {
    auto pipeline = device.create_render_pipeline(
        pipeline_descriptor(recipes[i], *pipeline_layout, *module, gpu.config.format, gpu.sample_count));
    if (!pipeline) return std::unexpected(pipeline.error());
    made[i] = std::move(*pipeline);
  }
  // Only the address is kept, so the GPU state has to outlive its use by this renderer. The
  // indices below must match the order of the recipes.
  gpu_ = &gpu;
  stencil_pipeline_ = std::move(made[0]);
  color_pipeline_ = std::move(made[1]);
  aa_pipeline_ = std::move(made[2]);
  clear_pipeline_ = std::move(made[3]);
  camera_layout_ = std::move(*layout);
  camera_buffer_ = std::move(*camera_buffer);
  camera_bind_group_ = std::move(*bind_group);
  // The new camera buffer holds no camera yet; forgetting the last one forces the next write.
  written_camera_.reset();
  aa_width_ = 1.5f;
  // The runs' buffers belong to the previous set-up, so they are dropped instead of being reused.
  runs_.clear();
  run_cursor_ = 0;
  preview_run_ = {};
  return {};
}

// Skips the write when the buffer already holds this camera, so prepare, on_camera_changed, draw
// and draw_preview can all call it freely.
void FreedrawRenderer::write_camera(const renderer::Camera& camera) {
  if (!gpu_ || !gpu_->queue || !camera_buffer_ || written_camera_ == camera) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  // The camera is remembered only after a successful write, so a failed one is tried again at the
  // next call.
  if (gpu_->queue->write_buffer(*camera_buffer_, 0, bytes)) written_camera_ = camera;
}

void FreedrawRenderer::on_camera_changed(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  (void)gpu;
  write_camera(camera);
}

// Runs compare their rim width exactly, so tiny zoom changes must not move it. From zoom 1 to
// 1.0004 the wanted width goes from 2.0 to about 1.9992, and the old value stays, which spares a
// rebuild.
void FreedrawRenderer::follow_zoom(float zoom) {
  const float wanted = brush_aa_width(zoom);
  if (std::abs(aa_width_ - wanted) > 0.001f) aa_width_ = wanted;
}

// Rebuilds the outlines of the listed entities only; other cached strokes stay as they are while
// their entity exists. Items are appended to the output, whose earlier contents are left alone.
void FreedrawRenderer::prepare(core::WorldContext& world, std::span<const core::Entity> entities,
                               renderer::FrameContext& frame, std::vector<renderer::DrawItem>& out) {
  if (frame.gpu && initialised()) write_camera(frame.camera);
  preview_present_ = frame.interaction != nullptr && freedraw_preview(*frame.interaction) != nullptr;
  // Entities that have left the world will not be listed again, so their outlines are removed
  // here.
  std::erase_if(cache_, [&](const auto& entry) { return !world.world.contains(entry.first); });

  for (const core::Entity entity : entities) {
    const auto geometry = world.get<freedraw::FreedrawGeometry>(entity);
    const auto own = world.get<core::Transform>(entity);
    // Erasing the entry also keeps the entity out of the item loop below and out of later draws.
    if (!geometry || !own) {
      cache_.erase(entity);
      continue;
    }
    std::optional<core::Transform> placed;
    // Placement is tried in order: the transform under the current interaction, then the one
    // resolved from the world, then the entity's own.
    if (frame.interaction) placed = core::world_transform(*frame.interaction, world, entity);
    if (!placed) placed = core::resolve_world_transform(world, entity);
    const core::Transform transform = placed.value_or(*own);
    // A child is placed about its parent's origin; a top-level stroke turns and scales about its box's centre.
    core::Vec2 pivot{0.0f, 0.0f};
    if (!world.world.has<core::Parent>(entity)) {
      core::BoundingBox box;
      // A stored box wins. Otherwise the box is fitted to the unplaced points, and with two points
      // or fewer it keeps its default value.
      if (const auto bounds = world.get<core::BoundingBox>(entity)) {
        box = *bounds;
      } else if (const auto fitted = make_brush_outline(geometry->points, geometry->color)) {
        box = {{fitted->box[0], fitted->box[1]}, {fitted->box[2], fitted->box[3]}};
      }
      pivot = {(box.min.x + box.max.x) * 0.5f, (box.min.y + box.max.y) * 0.5f};
    }
    // Computed once per stroke, as place runs for every point.
    const float cos_angle = std::cos(transform.rotation);
    const float sin_angle = std::sin(transform.rotation);
    CachedBrushStroke& entry = cache_[entity];
    BrushOutline& outline = entry.outline;
    // The entry is refilled in place, so the point storage is reused from one call to the next.
    outline.points.resize(geometry->points.size());
    for (std::size_t i = 0; i < geometry->points.size(); ++i) {
      outline.points[i] = place(geometry->points[i], pivot, transform, cos_angle, sin_angle);
    }
    outline.color = geometry->color;
    // This box is taken from the placed points, unlike the one behind the pivot, and becomes the
    // item's bounds. A stroke without points keeps the zero box, as there is no first point to
    // start from.
    outline.box = {0.0f, 0.0f, 0.0f, 0.0f};
    if (!outline.points.empty()) {
      outline.box = {outline.points[0].x, outline.points[0].y, outline.points[0].x, outline.points[0].y};
      for (const core::Vec2 point : outline.points) {
        outline.box = {std::min(outline.box[0], point.x), std::min(outline.box[1], point.y),
                       std::max(outline.box[2], point.x), std::max(outline.box[3], point.y)};
      }
    }
    // Each refill takes a new number, so draw can tell a changed outline by comparing versions
    // instead of points.
    entry.version = next_version_++;
  }

  // A separate pass over the same list gives items in the caller's order, leaving out the entities
  // dropped above.
  for (const core::Entity entity : entities) {
    const auto found = cache_.find(entity);
    if (found == cache_.end()) continue;
    renderer::DrawItem item;
    item.entity = entity;
    item.renderer = freedraw_kind;
    item.bounds = found->second.outline.box;
    out.push_back(item);
  }

  // Counts the whole cache, including strokes that were not listed in this call.
  cached_count_ = static_cast<std::uint32_t>(cache_.size());
  visible_count_ = 0;
  if (frame.visible) {
    for (const auto& [entity, entry] : cache_) visible_count_ += frame.visible->contains(entity) ? 1 : 0;
  }
}

// Buffers are handed out by position: successive groups get successive runs, and the list grows
// when the cursor reaches its end.
BrushRunBuffers& FreedrawRenderer::next_run() {
  if (run_cursor_ == runs_.size()) runs_.emplace_back();
  return runs_[run_cursor_++];
}

// Rebuilds a run completely. It is marked unbuilt with zero counts first, so a failure at any
// later point leaves a run that issue_passes skips and patch refuses. The caller records what the
// run was built from.
bool FreedrawRenderer::upload(BrushRunBuffers& run, std::span<const BrushOutline* const> outlines) {
  build_brush_geometry(outlines, aa_width_, scratch_);
  run.built = false;
  run.ranges.clear();
  run.stencil_index_count = run.color_index_count = run.aa_index_count = 0;
  // No ranges means that no outline had more than two points. Returning false tells the caller to
  // draw nothing.
  if (scratch_.ranges.empty() || !gpu_ || !gpu_->device || !gpu_->queue) return false;
  gpu::Device& device = *gpu_->device;
  gpu::Queue& queue = *gpu_->queue;
  const auto vertex = gpu::BufferUsage::vertex;
  const auto index = gpu::BufferUsage::index;
  // Each write runs only if the one before succeeded, so the first error is the one reported.
  gpu::Result<void> written = write_list(device, queue, run.stencil.vertices, "Freedraw Stencil Vertex Buffer", vertex,
                                         scratch_.stencil_vertices);
  if (written) written = write_list(device, queue, run.stencil.indices, "Freedraw Stencil Index Buffer", index, scratch_.stencil_indices);
  if (written) written = write_list(device, queue, run.color.vertices, "Freedraw Color Vertex Buffer", vertex, scratch_.color_vertices);
  if (written) written = write_list(device, queue, run.color.indices, "Freedraw Color Index Buffer", index, scratch_.color_indices);
  if (written) written = write_list(device, queue, run.aa.vertices, "Freedraw AA Vertex Buffer", vertex, scratch_.aa_vertices);
  if (written) written = write_list(device, queue, run.aa.indices, "Freedraw AA Index Buffer", index, scratch_.aa_indices);
  if (!written) {
    freedraw_log().error("brush buffers could not be written: {}", written.error().message);
    return false;
  }
  // Copied out of the scratch, which the next upload or patch overwrites. The slices are what
  // later lets patch find each stroke's place.
  run.ranges = scratch_.ranges;
  run.slices = scratch_.slices;
  run.stencil_index_count = static_cast<std::uint32_t>(scratch_.stencil_indices.size());
  run.color_index_count = static_cast<std::uint32_t>(scratch_.color_indices.size());
  run.aa_index_count = static_cast<std::uint32_t>(scratch_.aa_indices.size());
  run.built_aa_width = aa_width_;
  run.built = true;
  return true;
}

// Rewrites only the changed strokes inside the run's buffers. It relies on run_key_ and
// run_outlines_, which draw fills in step, so index k means the same stroke in both and in the
// slices. False means that the caller has to upload the whole run.
bool FreedrawRenderer::patch(BrushRunBuffers& run) {
  // Past this many changed strokes one rebuild costs less than the writes one by one.
  constexpr std::size_t max_patched = 16;
  if (!run.built || run.built_aa_width != aa_width_ || run.built_from.size() != run_key_.size() ||
      run.slices.size() != run_key_.size() || !run.stencil.vertices || !run.stencil.indices || !run.color.vertices ||
      !run.color.indices || !run.aa.vertices || !run.aa.indices || !gpu_ || !gpu_->queue) {
    return false;
  }
  changed_.clear();
  for (std::size_t k = 0; k < run_key_.size(); ++k) {
    // The same strokes must stand in the same order, because position in the buffers follows
    // position in the key.
    if (run.built_from[k].first != run_key_[k].first) return false;
    if (run.built_from[k].second == run_key_[k].second) continue;
    const BrushSlice& slice = run.slices[k];
    // A fan has one vertex more than the outline has points, so an outline of 4 points fits a
    // slice of 5 vertices.
    const std::size_t points = run_outlines_[k]->points.size();
    // A stroke that gained or lost points, or appeared or vanished, moves every part after its own.
    if (!slice.present || points <= 2 || points + 1 != slice.stencil_vertex_count) return false;
    changed_.push_back(k);
    if (changed_.size() > max_patched) return false;
  }
  // All checks on the strokes are done before this point, so a refusal above has written nothing.
  gpu::Queue& queue = *gpu_->queue;
  bool moved = false;
  for (const std::size_t k : changed_) {
    BrushSlice& slice = run.slices[k];
    const BrushOutline* outline[] = {run_outlines_[k]};
    build_brush_geometry(outline, aa_width_, scratch_);
    // The scratch was built for one stroke alone, with indices from 0. In the run they count from
    // the start of the buffer: behind a fan of 5 vertices, index 0 becomes 5.
    for (std::uint32_t& index : scratch_.stencil_indices) index += slice.stencil_vertex_first;
    for (std::uint32_t& index : scratch_.color_indices) index += slice.color_vertex_first;
    for (std::uint32_t& index : scratch_.aa_indices) index += slice.aa_vertex_first;
    // Widened before multiplying, so the byte offset of a large run does not overflow 32 bits.
    const auto at = [](std::uint32_t first, std::size_t element) { return std::uint64_t{first} * element; };
    gpu::Result<void> written = queue.write_buffer(*run.stencil.vertices, at(slice.stencil_vertex_first, sizeof(StencilVertex)),
                                                   std::as_bytes(std::span(scratch_.stencil_vertices)));
    if (written) {
      written = queue.write_buffer(*run.stencil.indices, at(slice.stencil_index_first, sizeof(std::uint32_t)),
                                   std::as_bytes(std::span(scratch_.stencil_indices)));
    }
    if (written) {
      written = queue.write_buffer(*run.color.vertices, at(slice.color_vertex_first, sizeof(ColorVertex)),
                                   std::as_bytes(std::span(scratch_.color_vertices)));
    }
    if (written) {
      written = queue.write_buffer(*run.color.indices, at(slice.color_index_first, sizeof(std::uint32_t)),
                                   std::as_bytes(std::span(scratch_.color_indices)));
    }
    if (written) {
      written = queue.write_buffer(*run.aa.vertices, at(slice.aa_vertex_first, sizeof(ColorVertex)),
                                   std::as_bytes(std::span(scratch_.aa_vertices)));
    }
    if (written) {
      written = queue.write_buffer(*run.aa.indices, at(slice.aa_index_first, sizeof(std::uint32_t)),
                                   std::as_bytes(std::span(scratch_.aa_indices)));
    }
    // Some parts may already be rewritten here. Draw answers false with a full upload, which
    // replaces them all.
    if (!written) {
      freedraw_log().error("brush buffers could not be rewritten: {}", written.error().message);
      return false;
    }
    // The grouping depends on the covers alone, so a change of colour only, for example, keeps the
    // ranges.
    moved = moved || scratch_.slices.front().cover != slice.cover;
    slice.cover = scratch_.slices.front().cover;
  }
  // A moved cover may meet other strokes now, or no longer: the grouping is redone from the slices.
  if (moved) group_brush_ranges(run.slices, run.ranges);
  // Recorded only after all writes have succeeded, so the next unchanged frame can skip them.
  run.built_from = run_key_;
  return true;
}

// Records one stencil reset for the whole run, then for each range the fans, the covers and the
// rims. A run whose last upload failed is not drawn.
void FreedrawRenderer::issue_passes(gpu::RenderPass& pass, const BrushRunBuffers& run,
                                    std::uint32_t* draw_counter) const {
  if (!run.built || run.stencil_index_count == 0 || !run.stencil.vertices || !run.color.vertices) return;
  // Every cover rectangle first resets the stencil it will test, whatever earlier passes left there.
  pass.set_pipeline(clear_pipeline_);
  pass.set_bind_group(0, camera_bind_group_);
  pass.set_stencil_reference(0);
  pass.set_vertex_buffer(0, run.color.vertices);
  pass.set_index_buffer(run.color.indices, gpu::IndexFormat::uint32);
  // Draws the covers of all ranges at once, with the pipeline that writes stencil but no colour.
  pass.draw_indexed(run.color_index_count, 1, 0, 0, 0);
  std::uint32_t draws = 1;
  const bool rim = run.aa_index_count != 0 && run.aa.vertices && run.aa.indices;
  // Ranges follow drawing order, so a later stroke that overlaps an earlier one is painted over
  // it. Within a range all fans come before all covers, which is why its covers must not meet.
  for (const BrushRange& range : run.ranges) {
    pass.set_pipeline(stencil_pipeline_);
    pass.set_bind_group(0, camera_bind_group_);
    pass.set_stencil_reference(0);
    pass.set_vertex_buffer(0, run.stencil.vertices);
    pass.set_index_buffer(run.stencil.indices, gpu::IndexFormat::uint32);
    // The base vertex is 0 because the indices already count from the start of the buffer.
    pass.draw_indexed(range.stencil_count, 1, range.stencil_first, 0, 0);
    pass.set_pipeline(color_pipeline_);
    pass.set_bind_group(0, camera_bind_group_);
    pass.set_stencil_reference(0);
    pass.set_vertex_buffer(0, run.color.vertices);
    pass.set_index_buffer(run.color.indices, gpu::IndexFormat::uint32);
    pass.draw_indexed(range.color_count, 1, range.color_first, 0, 0);
    draws += 2;
    // Drawn after the fill, so the soft edge lies over the hard edge left by the stencil.
    if (rim && range.aa_count != 0) {
      pass.set_pipeline(aa_pipeline_);
      pass.set_bind_group(0, camera_bind_group_);
      pass.set_vertex_buffer(0, run.aa.vertices);
      pass.set_index_buffer(run.aa.indices, gpu::IndexFormat::uint32);
      pass.draw_indexed(range.aa_count, 1, range.aa_first, 0, 0);
      ++draws;
    }
  }
  // The counter is optional and is added to, not set. Two ranges with rims give 1 + 2 * 3 = 7
  // draws.
  if (draw_counter) *draw_counter += draws;
}

// Draws one group from the outlines that prepare has cached; without an entry a stroke is left
// out. The zoom is followed before the run is compared, since a new rim width makes its buffers
// stale.
void FreedrawRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                            renderer::DrawContext& draw_context) {
  (void)context;
  if (group.items.empty() || !initialised() || !draw_context.pass) return;
  follow_zoom(draw_context.camera.zoom);
  write_camera(draw_context.camera);
  run_key_.clear();
  run_outlines_.clear();
  for (const renderer::DrawItem& item : group.items) {
    const auto found = cache_.find(item.entity);
    if (found == cache_.end()) continue;
    run_key_.emplace_back(item.entity, found->second.version);
    // Points into the cache, so the list is good only while the cache is left alone; it is
    // refilled on every call.
    run_outlines_.push_back(&found->second.outline);
  }
  // Checked before taking a run, so a group without cached strokes does not shift the runs of the
  // groups after it.
  if (run_key_.empty()) return;
  BrushRunBuffers& run = next_run();
  // An unchanged run keeps its buffers: an idle frame, or one that only pans, writes no vertex.
  const bool unchanged = run.built && run.built_aa_width == aa_width_ && run.built_from == run_key_;
  // Tries the cheapest way first: keep, then patch, then upload. The key is stored before the
  // upload, but a failed upload leaves the run unbuilt, so the key cannot pass for current.
  if (!unchanged && !patch(run)) {
    run.built_from = run_key_;
    run.built_preview.reset();
    if (!upload(run, run_outlines_)) return;
  }
  issue_passes(*draw_context.pass, run, draw_context.draw_counter);
}

// Draws the stroke in progress from the interaction state. Its points are used as they stand,
// without the placement that prepare applies to stored strokes.
void FreedrawRenderer::draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) {
  (void)context;
  if (!draw_context.interaction || !draw_context.pass || !initialised()) return;
  const FreedrawPreview* preview = freedraw_preview(*draw_context.interaction);
  if (!preview || preview->points.size() <= 2) return;
  write_camera(draw_context.camera);
  follow_zoom(draw_context.camera.zoom);
  // The preview has no version number, so its points and colour are compared by value with the
  // outline kept from the last build.
  const bool unchanged = preview_run_.built && preview_run_.built_aa_width == aa_width_ && preview_run_.built_preview &&
                         preview_run_.built_preview->points == preview->points &&
                         preview_run_.built_preview->color == preview->color;
  if (!unchanged) {
    preview_run_.built_from.clear();
    preview_run_.built_preview = make_brush_outline(preview->points, preview->color);
    if (!preview_run_.built_preview) return;
    // Points at the outline owned by the run itself, which stays in place during the upload and
    // serves the comparison next time.
    const BrushOutline* outlines[] = {&*preview_run_.built_preview};
    if (!upload(preview_run_, outlines)) return;
  }
  issue_passes(*draw_context.pass, preview_run_, draw_context.draw_counter);
}

}  // namespace quillmere::plugins::freedraw
