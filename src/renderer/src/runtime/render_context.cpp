/*
 * Sets up GPU state and depth targets for rendering without a window, and carries a frame from
 * acquisition to presentation. While gpu_ is empty, begin_frame yields no frame and resize and
 * submit_frame do nothing; attach_gpu fills it. begin_frame acquires the surface's texture, makes
 * the depth target match its size and records a clearing pass; the caller goes on with the frame's
 * encoder and hands the frame to submit_frame. Frames share one depth target, and last_error_
 * holds the reason when its latest rebuild failed.
 */
#include "quillmere/renderer/runtime/render_context.hpp"

#include <algorithm>

#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

GpuState headless_gpu_state(std::shared_ptr<gpu::Device> device) {
  GpuState state;
  // The device must not be null, and its queue and backend have to be read before the pointer is
  // moved into the state. The surface is not set here, and begin_frame returns an error without
  // one.
  state.queue = device->queue();
  state.backend = device->backend_code();
  state.device = std::move(device);
  state.config.usage = gpu::TextureUsage::render_attachment;
  state.config.format = gpu::TextureFormat::rgba8unorm;
  state.config.width = 1280;
  state.config.height = 720;
  state.config.present_mode = gpu::PresentMode::fifo;
  state.config.desired_maximum_frame_latency = 2;
  state.config.alpha_mode = gpu::CompositeAlphaMode::auto_mode;
  state.sample_count = 1;
  return state;
}

void resize_render_target(GpuState& state, std::uint32_t width, std::uint32_t height) {
  // A zero in either dimension drops the whole request, so 0 by 600 on a 1280 by 720 target
  // changes neither side.
  if (width == 0 || height == 0) return;
  state.config.width = width;
  state.config.height = height;
  // The new size is stored even without a surface, since resize reads it back for the depth
  // target.
  if (state.surface && state.device) state.surface->configure(*state.device, state.config);
}

namespace {

gpu::Result<DepthTarget> create_depth_texture(gpu::Device& device, std::string label, std::uint32_t width,
                                              std::uint32_t height, std::uint32_t sample_count) {
  DepthTarget target;
  // Zero sizes are raised to 1, as a texture needs at least one texel each way. The target records
  // the raised size, which is what begin_frame compares with the frame's.
  target.width = std::max(1u, width);
  target.height = std::max(1u, height);
  gpu::TextureDescriptor descriptor;
  descriptor.label = std::move(label);
  descriptor.size = {target.width, target.height, 1};
  descriptor.mip_level_count = 1;
  descriptor.sample_count = std::max(1u, sample_count);
  descriptor.format = gpu::TextureFormat::depth24plus_stencil8;
  descriptor.usage = gpu::TextureUsage::render_attachment;
  auto texture = device.create_texture(descriptor);
  if (!texture) return std::unexpected(texture.error());
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error());
  // Handles move into the target only once both exist, so a failure never returns a half-filled
  // one.
  target.texture = std::move(*texture);
  target.view = std::move(*view);
  return target;
}

}  // namespace

gpu::Result<DepthTarget> create_depth_stencil_texture(gpu::Device& device, std::uint32_t width, std::uint32_t height,
                                                      std::uint32_t sample_count) {
  return create_depth_texture(device, "depth_stencil_texture", width, height, sample_count);
}

gpu::Result<DepthTarget> create_export_depth_texture(gpu::Device& device, std::uint32_t width, std::uint32_t height) {
  // Exports use a single sample whatever the GpuState's sample_count, so the colour attachment
  // paired with this target must be single-sampled too.
  return create_depth_texture(device, "export_depth_texture", width, height, 1);
}

// A failure drops the old target instead of keeping one of the wrong size. With none left, the
// next begin_frame tries the rebuild again.
void HeadlessRenderContext::rebuild_depth_target(std::uint32_t width, std::uint32_t height) {
  auto target = create_depth_stencil_texture(*gpu_->device, width, height, gpu_->sample_count);
  if (!target) {
    utils::logger("quillmere_renderer").warn("depth target: {}", target.error().message);
    last_error_ = target.error();
    depth_target_.reset();
    return;
  }
  last_error_.reset();
  depth_target_ = std::move(*target);
}

void HeadlessRenderContext::attach_gpu(GpuState state) {
  // The backend is copied first because the next line moves the state away.
  backend_ = state.backend;
  gpu_ = std::move(state);
  rebuild_depth_target(gpu_->config.width, gpu_->config.height);
}

std::expected<std::optional<Frame>, std::string> HeadlessRenderContext::begin_frame() {
  // No GPU is not an error: the caller gets an empty optional. A GPU without a surface is reported
  // as an error.
  if (!gpu_) return std::optional<Frame>{};
  if (!gpu_->surface) return std::unexpected(std::string("headless context has no surface"));
  auto acquired = gpu_->surface->get_current_texture();
  // A suboptimal texture can still be drawn to, so it is accepted; other statuses are returned by
  // name.
  if (acquired.status != gpu::SurfaceStatus::success && acquired.status != gpu::SurfaceStatus::suboptimal) {
    return std::unexpected(std::string(gpu::to_string(acquired.status)));
  }
  if (!acquired.texture) return std::unexpected(std::string(gpu::to_string(gpu::SurfaceStatus::validation)));
  auto view = acquired.texture->create_view();
  if (!view) return std::unexpected(view.error().message);
  Frame frame;
  frame.width = acquired.texture->width();
  frame.height = acquired.texture->height();
  frame.surface_texture = acquired.texture;
  frame.view = std::move(*view);
  frame.encoder = gpu_->device->create_command_encoder("render_encoder");
  // The size comes from the acquired texture, not from the config, because attachments of one pass
  // must have equal sizes. A 1280 by 720 depth target met by a 1920 by 1080 texture is rebuilt
  // here.
  if (!depth_target_ || depth_target_->width != frame.width || depth_target_->height != frame.height) {
    rebuild_depth_target(frame.width, frame.height);
    if (!depth_target_) return std::unexpected(last_error_ ? last_error_->message : std::string("no depth target"));
  }
  frame.depth_view = depth_target_->view;

  // Clearing is a pass of its own, ended at once, so the caller can open further passes on the
  // same encoder and load the stored colour.
  gpu::RenderPassDescriptor clear;
  clear.label = "clear_pass";
  clear.color_attachments.push_back({frame.view, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store,
                                     {clear_color_[0], clear_color_[1], clear_color_[2], clear_color_[3]}});
  gpu::RenderPassDepthStencilAttachment depth;
  depth.view = frame.depth_view;
  depth.depth_clear_value = 1.0f;
  depth.stencil_clear_value = 0;
  clear.depth_stencil_attachment = depth;
  frame.encoder->begin_render_pass(clear).end();
  return std::optional<Frame>(std::move(frame));
}

void HeadlessRenderContext::submit_frame(std::optional<Frame> frame) {
  // An empty frame is accepted, so the optional from begin_frame can be passed on unchecked once
  // its error case is handled.
  if (!frame || !gpu_) return;
  auto commands = frame->encoder->finish();
  if (!commands) {
    utils::logger("quillmere_renderer").warn("frame: {}", commands.error().message);
    return;
  }
  std::vector<gpu::CommandBuffer> submission;
  // The command buffer is moved in by push_back, since a braced initializer list would have to
  // copy it.
  submission.push_back(std::move(*commands));
  if (auto submitted = gpu_->queue->submit(std::move(submission)); !submitted) {
    utils::logger("quillmere_renderer").warn("frame: {}", submitted.error().message);
  }
  if (frame->surface_texture && gpu_->surface) gpu_->surface->present(frame->surface_texture);
}

void HeadlessRenderContext::resize(std::uint32_t width, std::uint32_t height) {
  if (!gpu_) return;
  resize_render_target(*gpu_, width, height);
  // Sized from the config rather than the arguments: after an ignored zero size, the config still
  // holds the last valid one.
  rebuild_depth_target(gpu_->config.width, gpu_->config.height);
}

}  // namespace quillmere::renderer
