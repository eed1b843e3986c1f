/*
 * Records the render passes of one frame drawn to a texture. texture_frame_encoder opens the frame
 * and clears its targets, merged_board_pass draws groups over what is there, and the frame is then
 * either submitted by finish_texture_frame or given up through drop_texture_frame. The
 * TextureFrame carries the encoder, the targets and the running draw count between these steps.
 */
#include "quillmere/renderer/runtime/board_pass.hpp"

#include "quillmere/renderer/runtime/element_renderer.hpp"
#include "quillmere/renderer/runtime/render_runtime.hpp"

namespace quillmere::renderer {

// Lets a pipeline run in a pass that has a depth-stencil attachment without being affected by it:
// each test passes, depth is not written, and the zero masks leave the stencil alone. Overlap is
// therefore settled by draw order.
gpu::DepthStencilState board_pass_depth_stencil() {
  gpu::DepthStencilState state;
  state.format = gpu::TextureFormat::depth24plus_stencil8;
  state.depth_write_enabled = false;
  state.depth_compare = gpu::CompareFunction::always;
  const gpu::StencilFaceState face{gpu::CompareFunction::always, gpu::StencilOperation::keep,
                                   gpu::StencilOperation::keep, gpu::StencilOperation::keep};
  state.stencil_front = face;
  state.stencil_back = face;
  state.stencil_read_mask = 0;
  state.stencil_write_mask = 0;
  return state;
}

namespace {

// A headless context brings its own clear colour; other contexts get opaque white.
ClearColor clear_color_of(const RenderContext& context) {
  if (const auto* headless = dynamic_cast<const HeadlessRenderContext*>(&context)) return headless->clear_color();
  return {1.0, 1.0, 1.0, 1.0};
}

}  // namespace

std::expected<TextureFrame, std::string> texture_frame_encoder(RenderContext& context,
                                                               std::shared_ptr<gpu::TextureView> target,
                                                               std::uint32_t width, std::uint32_t height) {
  const GpuState* gpu_state = context.gpu();
  if (!gpu_state) return std::unexpected(std::string(no_gpu_state_error));
  auto depth = create_export_depth_texture(*gpu_state->device, width, height);
  if (!depth) return std::unexpected(depth.error().message);
  TextureFrame frame;
  frame.encoder = gpu_state->device->create_command_encoder("texture_frame_encoder");
  frame.target = std::move(target);
  frame.depth = std::move(*depth);
  frame.width = width;
  frame.height = height;

  const ClearColor clear = clear_color_of(context);
  gpu::RenderPassDescriptor descriptor;
  descriptor.label = "texture_clear_pass";
  descriptor.color_attachments.push_back(
      {frame.target, nullptr, gpu::LoadOp::clear, gpu::StoreOp::store, {clear[0], clear[1], clear[2], clear[3]}});
  gpu::RenderPassDepthStencilAttachment depth_attachment;
  depth_attachment.view = frame.depth.view;
  descriptor.depth_stencil_attachment = depth_attachment;
  // The pass ends without a draw because its load operation alone does the clearing. Later passes
  // can then load the targets and add to them.
  frame.encoder->begin_render_pass(descriptor).end();
  return frame;
}

std::uint32_t merged_board_pass(RenderRuntime& runtime, RenderContext& context, TextureFrame& frame,
                                const std::vector<DrawGroup>& groups, const Camera& camera,
                                core::InteractionState* interaction, float scale_factor, bool draw_previews) {
  gpu::RenderPassDescriptor descriptor;
  descriptor.label = "merged_board_pass";
  descriptor.color_attachments.push_back(
      {frame.target, frame.resolve_target, gpu::LoadOp::load, gpu::StoreOp::store, {}});
  // A frame without a depth view gets a colour-only pass.
  if (frame.depth.view) {
    gpu::RenderPassDepthStencilAttachment depth;
    depth.view = frame.depth.view;
    depth.depth_load_op = gpu::LoadOp::load;
    depth.stencil_load_op = gpu::LoadOp::load;
    descriptor.depth_stencil_attachment = depth;
  }
  gpu::RenderPass pass = frame.encoder->begin_render_pass(descriptor);

  DrawContext draw_context;
  draw_context.pass = &pass;
  draw_context.camera = camera;
  // The counter lives in the frame and is not reset here, so the returned count also includes
  // draws made earlier in the same frame.
  draw_context.draw_counter = &frame.draw_count;
  draw_context.width = frame.width;
  draw_context.height = frame.height;
  draw_context.interaction = interaction;
  if (runtime.camera_gpu) draw_context.camera_bind_group = runtime.camera_gpu->bind_group;
  draw_context.scale_factor = scale_factor;

  const gpu::BackendCode backend = context.backend();
  for (const DrawGroup& group : groups) {
    ElementRenderer* renderer = runtime.find_renderer(group.renderer);
    if (!renderer || !renderer->supports(backend)) continue;
    // The scissor is pass state, so a renderer that narrows it would clip the next one unless it
    // is reset before each draw.
    pass.set_scissor_rect(0, 0, frame.width, frame.height);
    renderer->draw(context, group, draw_context);
  }
  // Previews are recorded after all the groups, so they land on top where the depth test always
  // passes.
  if (draw_previews) {
    for (auto& renderer : runtime.renderers) {
      if (!renderer->supports(backend)) continue;
      pass.set_scissor_rect(0, 0, frame.width, frame.height);
      renderer->draw_preview(context, draw_context);
    }
  }
  pass.end();
  return frame.draw_count;
}

gpu::Result<void> finish_texture_frame(gpu::Queue* queue, TextureFrame frame) {
  auto buffer = frame.encoder->finish();
  if (!buffer) return std::unexpected(buffer.error());
  // Without a queue the finished commands are discarded and the call still succeeds.
  if (!queue) return {};
  std::vector<gpu::CommandBuffer> buffers;
  buffers.push_back(std::move(*buffer));
  return queue->submit(std::move(buffers));
}

// Taking the frame by value ends its lifetime here, with the encoder neither finished nor
// submitted.
void drop_texture_frame(TextureFrame frame) { (void)frame; }

}  // namespace quillmere::renderer
