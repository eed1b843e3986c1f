#pragma once

// Recorded commands. A `CommandEncoder` checks what it records and keeps it as a list of these records; a
// back end's queue runs (gl) or logs (null) the list when the command buffer is submitted, so everything a
// command uses is held until then.
//
// Included by device.hpp; not meant to be included on its own.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quillmere::gpu {

namespace command {

struct BeginRenderPass {
  RenderPassDescriptor descriptor;
  std::uint32_t width = 0;  // size shared by the attachments
  std::uint32_t height = 0;
};
struct EndRenderPass {};
struct SetPipeline {
  std::shared_ptr<RenderPipeline> pipeline;
};
struct SetBindGroup {
  std::uint32_t index = 0;
  std::shared_ptr<BindGroup> bind_group;
  std::vector<std::uint32_t> dynamic_offsets;
};
struct SetVertexBuffer {
  std::uint32_t slot = 0;
  std::shared_ptr<Buffer> buffer;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};
struct SetIndexBuffer {
  std::shared_ptr<Buffer> buffer;
  IndexFormat format = IndexFormat::uint32;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};
struct SetScissorRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};
struct SetViewport {
  float x = 0, y = 0, width = 0, height = 0, min_depth = 0, max_depth = 1;
};
struct SetStencilReference {
  std::uint32_t reference = 0;
};
struct SetBlendConstant {
  Color color;
};
struct Draw {
  std::uint32_t vertex_count = 0, instance_count = 1, first_vertex = 0, first_instance = 0;
};
struct DrawIndexed {
  std::uint32_t index_count = 0, instance_count = 1, first_index = 0;
  std::int32_t base_vertex = 0;
  std::uint32_t first_instance = 0;
};
struct CopyBufferToBuffer {
  std::shared_ptr<Buffer> source;
  std::uint64_t source_offset = 0;
  std::shared_ptr<Buffer> destination;
  std::uint64_t destination_offset = 0;
  std::uint64_t size = 0;
};
struct CopyBufferToTexture {
  ImageCopyBuffer source;
  ImageCopyTexture destination;
  Extent3d size;
};
struct CopyTextureToBuffer {
  ImageCopyTexture source;
  ImageCopyBuffer destination;
  Extent3d size;
};
struct CopyTextureToTexture {
  ImageCopyTexture source;
  ImageCopyTexture destination;
  Extent3d size;
};

}  // namespace command

using Command = std::variant<command::BeginRenderPass, command::EndRenderPass, command::SetPipeline,
                             command::SetBindGroup, command::SetVertexBuffer, command::SetIndexBuffer,
                             command::SetScissorRect, command::SetViewport, command::SetStencilReference,
                             command::SetBlendConstant, command::Draw, command::DrawIndexed,
                             command::CopyBufferToBuffer, command::CopyBufferToTexture,
                             command::CopyTextureToBuffer, command::CopyTextureToTexture>;

class CommandBuffer {
 public:
  CommandBuffer(std::string label, std::vector<Command> commands)
      : label_(std::move(label)), commands_(std::move(commands)) {}
  const std::string& label() const { return label_; }
  const std::vector<Command>& commands() const { return commands_; }

 private:
  std::string label_;
  std::vector<Command> commands_;
};

class CommandEncoder;

// One render pass being recorded. It ends with `end()` or when it is destroyed; its encoder must outlive it.
// A command that breaks the pass's rules is not recorded and makes the encoder's `finish` fail.
class RenderPass {
 public:
  RenderPass(RenderPass&& other) noexcept;
  RenderPass& operator=(RenderPass&&) = delete;
  ~RenderPass();

  void set_pipeline(const std::shared_ptr<RenderPipeline>& pipeline);
  void set_bind_group(std::uint32_t index, const std::shared_ptr<BindGroup>& bind_group,
                      std::vector<std::uint32_t> dynamic_offsets = {});
  void set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<Buffer>& buffer, std::uint64_t offset = 0,
                         std::optional<std::uint64_t> size = std::nullopt);
  void set_index_buffer(const std::shared_ptr<Buffer>& buffer, IndexFormat format, std::uint64_t offset = 0,
                        std::optional<std::uint64_t> size = std::nullopt);
  void set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height);
  void set_viewport(float x, float y, float width, float height, float min_depth, float max_depth);
  void set_stencil_reference(std::uint32_t reference);
  void set_blend_constant(Color color);
  void draw(std::uint32_t vertex_count, std::uint32_t instance_count = 1, std::uint32_t first_vertex = 0,
            std::uint32_t first_instance = 0);
  void draw_indexed(std::uint32_t index_count, std::uint32_t instance_count = 1, std::uint32_t first_index = 0,
                    std::int32_t base_vertex = 0, std::uint32_t first_instance = 0);
  void end();

  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }

 private:
  friend class CommandEncoder;
  RenderPass(CommandEncoder* encoder, std::uint32_t width, std::uint32_t height, bool has_depth_stencil,
             std::uint32_t sample_count);

  bool ready_to_draw(const char* operation);
  void fail(std::string message);

  CommandEncoder* encoder_;
  std::uint32_t width_;
  std::uint32_t height_;
  bool has_depth_stencil_;
  std::uint32_t sample_count_;
  std::shared_ptr<RenderPipeline> pipeline_;
  std::vector<std::shared_ptr<BindGroup>> bind_groups_;
  std::vector<bool> vertex_buffers_;
  std::optional<std::uint64_t> index_buffer_size_;
  IndexFormat index_format_ = IndexFormat::uint32;
};

class CommandEncoder {
 public:
  explicit CommandEncoder(std::string label) : label_(std::move(label)) {}
  CommandEncoder(const CommandEncoder&) = delete;
  CommandEncoder& operator=(const CommandEncoder&) = delete;

  const std::string& label() const { return label_; }

  // Attachments must share one size (and sample count); a colour view must be a single level and layer
  // of a texture with render_attachment usage.
  RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);

  void copy_buffer_to_buffer(const std::shared_ptr<Buffer>& source, std::uint64_t source_offset,
                             const std::shared_ptr<Buffer>& destination, std::uint64_t destination_offset,
                             std::uint64_t size);
  void copy_buffer_to_texture(const ImageCopyBuffer& source, const ImageCopyTexture& destination,
                              const Extent3d& size);
  void copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination,
                              const Extent3d& size);
  void copy_texture_to_texture(const ImageCopyTexture& source, const ImageCopyTexture& destination,
                               const Extent3d& size);

  // The recorded commands, or the first recording error (then nothing may be submitted).
  Result<CommandBuffer> finish();

 private:
  friend class RenderPass;
  void record(Command command) { commands_.push_back(std::move(command)); }
  void fail(std::string message);
  bool in_pass(const char* operation);

  std::string label_;
  std::vector<Command> commands_;
  std::optional<GpuError> error_;
  bool pass_open_ = false;
  bool finished_ = false;
};

}  // namespace quillmere::gpu
