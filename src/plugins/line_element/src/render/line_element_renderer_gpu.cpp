// The GPU side of the connector renderer: set-up, the draw of a request and the tool previews.

#include <algorithm>
#include <string>
#include <utility>

#include <spdlog/spdlog.h>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/plugins/line_element/render/line_element_renderer.hpp"
#include "quillmere/renderer/runtime/render_context.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"
#include "quillmere/utils/log.hpp"
#include "render/line_pipelines.hpp"

namespace quillmere::plugins::line_element {
namespace {

constexpr std::string_view connector_log_target = "quillmere_plugin_line_element::plugin";

spdlog::logger& connector_log() { return utils::logger(connector_log_target); }

// The camera the renderer's own buffer starts with.
constexpr renderer::Camera initial_camera{800.0f, 600.0f, 0.0f, 0.0f, 1.0f};

// Style the preview does not carry is fixed here, such as pattern 0, no round caps and a corner
// radius of 8. A closed preview repeats its first point at the end, so A, B, C becomes A, B, C, A.
PolylineStroke preview_stroke(const core::PolylinePreview& preview) {
  PolylineStroke stroke;
  stroke.points.reserve(preview.points.size() + 1);
  for (const core::Vec2 point : preview.points) stroke.points.push_back({std::nullopt, std::nullopt, point});
  // front() needs a point to exist; draw_preview passes on previews of two points or more.
  if (preview.closed) stroke.points.push_back({std::nullopt, std::nullopt, preview.points.front()});
  stroke.color = preview.color;
  stroke.arrow_mode = preview.arrow;
  stroke.arrow_style = preview.arrow_style;
  stroke.thickness = preview.width;
  stroke.pattern = 0;
  stroke.pattern_spacing = 0.0f;
  stroke.corner_radius = 8.0f;
  stroke.rounded_joint = false;
  stroke.round_caps = false;
  stroke.closed = preview.closed;
  stroke.has_handles = false;
  return stroke;
}

void add_draws(renderer::DrawContext& draw_context, std::uint32_t draws) {
  if (draw_context.draw_counter) *draw_context.draw_counter += draws;
}

}  // namespace

// A failure is logged and not passed on. The members set_up emptied then stay empty, so the draw
// methods find no store or pipeline and return without drawing.
void LineElementRenderer::init(const renderer::GpuState& gpu) {
  if (auto made = set_up(gpu); !made) {
    connector_log().error("connector renderer set-up failed: {}", made.error().message);
  }
}

// Builds the GPU objects into locals and moves them into the members after the last step that can
// return an error, so the members end up with a full set or none of it.
gpu::Result<void> LineElementRenderer::set_up(const renderer::GpuState& state) {
  // Whatever an earlier set-up made goes first, so a failure leaves nothing to draw with.
  board_store.reset();
  // Entries name the indices of the store that goes here; a new store counts its generations afresh.
  segment_draws_.clear();
  overlay_store.reset();
  camera_layout_.reset();
  handle_pipeline_.reset();
  camera_buffer_.reset();
  camera_bind_group_.reset();
  written_camera_.reset();
  if (!state.device) return gpu::gpu_error("no device");
  gpu::Device& device = *state.device;
  const gpu::TextureFormat format = state.config.format;
  auto layout = create_camera_bind_group_layout(device);
  if (!layout) return std::unexpected(layout.error());
  auto board = ConnectorGpuStore::create(device, format, *layout, state.sample_count);
  if (!board) return std::unexpected(board.error());
  auto overlay = ConnectorGpuStore::create(device, format, *layout, state.sample_count);
  if (!overlay) return std::unexpected(overlay.error());
  auto handles = create_handle_pipeline(device, format, *layout, state.sample_count);
  if (!handles) return std::unexpected(handles.error());
  const auto camera_bytes = renderer::CameraUniform::from_camera(initial_camera).to_bytes();
  auto camera_buffer = device.create_buffer_init(
      "lines_camera_buffer", gpu::BufferUsage::uniform | gpu::BufferUsage::copy_dst, camera_bytes);
  if (!camera_buffer) return std::unexpected(camera_buffer.error());
  auto camera_group = device.create_bind_group(
      {"lines_camera_bind_group", *layout, {{0, gpu::BufferBinding{*camera_buffer, 0, std::nullopt}}}});
  if (!camera_group) return std::unexpected(camera_group.error());
  board->zoom = camera_ ? camera_->zoom : 1.0f;
  board_store = std::move(*board);
  overlay_store = std::move(*overlay);
  camera_layout_ = std::move(*layout);
  handle_pipeline_ = std::move(*handles);
  camera_buffer_ = std::move(*camera_buffer);
  camera_bind_group_ = std::move(*camera_group);
  // Records what the buffer was filled with above. write_own_camera compares against this, so it
  // must be set before the call below; a camera equal to the initial one then costs no write.
  written_camera_ = initial_camera;
  // A camera the runtime handed over before this set-up is the one the board shows.
  if (camera_) write_own_camera(*camera_, state);
  return {};
}

// Brings the renderer's own camera buffer up to date, skipping the write when it already holds
// this camera. Without a buffer the call does nothing, and a later set_up writes camera_ itself.
void LineElementRenderer::write_own_camera(const renderer::Camera& camera, const renderer::GpuState& gpu) {
  if (!gpu.queue || !camera_buffer_ || written_camera_ == camera) return;
  const auto bytes = renderer::CameraUniform::from_camera(camera).to_bytes();
  if (auto written = gpu.queue->write_buffer(*camera_buffer_, 0, bytes); written) {
    // Noted after a successful write only. A failed one leaves the old value, so the next call
    // with the same camera tries again and zoom_of keeps to the zoom the buffer really holds.
    written_camera_ = camera;
  } else {
    connector_log().error("connector camera could not be written: {}", written.error().message);
  }
}

// Picks the bind group the shaders read the camera from. The draw context's group is taken only
// when it was made with camera_layout_, on which the pipelines were built; otherwise the
// renderer's own group steps in. That one is null without a successful set-up, so callers must
// check the result.
std::shared_ptr<gpu::BindGroup> LineElementRenderer::camera_for(const renderer::DrawContext& draw_context) const {
  if (draw_context.camera_bind_group && camera_layout_ && draw_context.camera_bind_group->layout() == camera_layout_) {
    return draw_context.camera_bind_group;
  }
  return camera_bind_group_;
}

// Gives the zoom that belongs to the chosen bind group. The line program picks its number of
// sub-segments from the zoom in that buffer, so a zoom from another camera could disagree with
// what the shader does.
float LineElementRenderer::zoom_of(const std::shared_ptr<gpu::BindGroup>& camera,
                                   const renderer::DrawContext& draw_context) const {
  // No zoom known draws every sub-segment (0 keeps them all).
  if (camera != camera_bind_group_) return draw_context.camera.zoom;
  return written_camera_ ? written_camera_->zoom : 0.0f;
}

// Layer 2 stands for the overlay, where the group's items are not looked at. On other layers the
// items' segments are gathered in item order and handed to the store in one call.
void LineElementRenderer::draw(renderer::RenderContext& context, const renderer::DrawGroup& group,
                               renderer::DrawContext& draw_context) {
  if (!draw_context.pass) return;
  if (group.layer == 2) {
    draw_overlay(draw_context);
    return;
  }
  const auto camera = camera_for(draw_context);
  if (!board_store || !context.gpu() || !camera) return;
  const float zoom = zoom_of(camera, draw_context);
  std::vector<SegmentDraw>& draws = draw_scratch_;
  draws.clear();
  for (const renderer::DrawItem& item : group.items) append_segment_draws(item.entity, zoom, draws);
  if (draws.empty()) return;
  add_draws(draw_context, board_store->draw_segment_runs(*draw_context.pass, camera, draws));
}

// Appends the draws of one entity's segments, from its cached entry when that still holds and
// otherwise by asking the store about each segment. board_store must be set, which draw has
// checked. An entity without segments adds nothing.
void LineElementRenderer::append_segment_draws(core::Entity entity, float zoom, std::vector<SegmentDraw>& out) {
  const std::uint64_t generation = board_store->layout_generation;
  // A NaN zoom never matches, so its draws are made afresh each time. An entry made before later changes of
  // layout still holds when they all lay below its segments; it is then kept under the new generation.
  if (const auto kept = segment_draws_.find(entity); kept != segment_draws_.end() && kept->second.known &&
                                                     kept->second.zoom == zoom &&
                                                     board_store->layout_holds_below(kept->second.layout_generation,
                                                                                     kept->second.index_end)) {
    kept->second.layout_generation = generation;
    out.insert(out.end(), kept->second.draws.begin(), kept->second.draws.end());
    return;
  }
  const auto ids = segment_ids_by_entity.find(entity);
  if (ids == segment_ids_by_entity.end() || ids->second.empty()) return;
  SegmentDraws& made = segment_draws_[entity];
  made.draws.clear();
  bool known = true;
  // One past the highest index among the segments: indices 4, 9 and 7 give 10. The check above
  // passes it to layout_holds_below as the end of the range the entry depends on.
  std::size_t index_end = 0;
  for (const std::uint64_t id : ids->second) {
    const auto draw = board_store->segment_draw(id, zoom);
    // One missing segment or one negative count makes the whole entry unknown, so the next call
    // builds it again. A segment with a negative count is still passed on to be drawn.
    known = known && draw && draw->drawn_segments >= 0.0f;
    if (draw) {
      made.draws.push_back(*draw);
      index_end = std::max<std::size_t>(index_end, std::size_t{draw->index} + 1);
    }
  }
  out.insert(out.end(), made.draws.begin(), made.draws.end());
  // A segment not placed yet would be drawn with its sub-segments unknown once placed, and one the store
  // does not know may come later: no entry holds either.
  made.layout_generation = generation;
  made.known = known;
  made.index_end = index_end;
  made.zoom = zoom;
}

// The store's lines and arrows go first and the handles after them, so that handles lie on top.
// The pass must be set, which draw has checked.
void LineElementRenderer::draw_overlay(renderer::DrawContext& draw_context) {
  if (!overlay_flag) return;
  const auto camera = camera_for(draw_context);
  if (overlay_store && (!overlay_store->line_instances.empty() || !overlay_store->arrow_instances.empty())) {
    if (!camera) return;
    if (overlay_store->draw_all(*draw_context.pass, camera)) add_draws(draw_context, 1);
  }
  if (handle_instances.empty() || !handle_instance_buffer || !camera || !handle_pipeline_) return;
  // Draws no more handles than the buffer has room for: 10 instances in the list and a buffer of 8
  // strides give 8.
  const auto count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(handle_instances.size(), handle_instance_buffer->size() / handle_instance_stride));
  if (count == 0) return;
  gpu::RenderPass& pass = *draw_context.pass;
  pass.set_pipeline(handle_pipeline_);
  pass.set_bind_group(0, camera);
  pass.set_vertex_buffer(0, handle_instance_buffer);
  pass.draw(6, count, 0, 0);
  add_draws(draw_context, 1);
}

// Draws the polyline a tool is showing, then the extra ones in the preview list. The list is
// reached only after a main preview of two points or more, since a single point has no segment.
void LineElementRenderer::draw_preview(renderer::RenderContext& context, renderer::DrawContext& draw_context) {
  if (!draw_context.interaction) return;
  const core::PolylinePreview* preview = core::polyline_preview(*draw_context.interaction);
  if (!preview || preview->points.size() < 2) return;
  const renderer::GpuState* gpu = context.gpu();
  const auto camera = camera_for(draw_context);
  if (!gpu || !gpu->device || !gpu->queue || !board_store || !camera || !draw_context.pass) return;
  draw_preview_polyline(*preview, *gpu, draw_context, camera);

  const core::PolylinePreviewList* list = core::polyline_preview_list(*draw_context.interaction);
  if (!list) return;
  // Times the CPU work of building, uploading and recording the extras, logged from half a
  // millisecond up. The logged count is the length of the list, including previews too short to
  // draw.
  const double started = renderer::now_unix_ms();
  for (const core::PolylinePreview& extra : list->previews) {
    if (extra.points.size() >= 2) draw_preview_polyline(extra, *gpu, draw_context, camera);
  }
  const double elapsed = renderer::now_unix_ms() - started;
  spdlog::logger& log = connector_log();
  if (elapsed >= 0.5 && log.should_log(spdlog::level::info)) {
    log.info("perf line_element.render extra_preview_polylines took {:.2f}ms count={}", elapsed,
             list->previews.size());
  }
}

// Puts the preview's segments into the board store, uploads and draws them, and takes them out
// again before returning. The caller makes sure that the store, device, queue and pass exist.
void LineElementRenderer::draw_preview_polyline(const core::PolylinePreview& preview, const renderer::GpuState& gpu,
                                                renderer::DrawContext& draw_context,
                                                const std::shared_ptr<gpu::BindGroup>& camera) {
  ConnectorGpuStore& store = *board_store;
  const auto indices = build_polyline_segments(store, preview_stroke(preview));
  std::vector<std::uint64_t> ids;
  ids.reserve(indices.size());
  for (const std::size_t index : indices) {
    if (index < store.segments.size()) ids.push_back(store.segments[index].id);
  }
  store.zoom = draw_context.camera.zoom;
  if (auto uploaded = store.upload(*gpu.device, *gpu.queue); !uploaded) {
    connector_log().error("connector preview could not be uploaded: {}", uploaded.error().message);
  } else if (auto drawn = store.draw_ordered(*draw_context.pass, camera, zoom_of(camera, draw_context), ids,
                                             *gpu.device, *gpu.queue);
             drawn) {
    add_draws(draw_context, *drawn);
  } else {
    connector_log().error("connector preview could not be drawn: {}", drawn.error().message);
  }
  // Runs after success and failure alike. Without it the preview's segments would stay in the
  // board store and pile up with each preview drawn.
  for (const std::uint64_t id : ids) store.remove_segment(id);
}

}  // namespace quillmere::plugins::line_element
