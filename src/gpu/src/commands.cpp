/*
 * Builds the command list of an encoder and checks each copy, pass and draw as it is recorded. A
 * call that breaks a rule records nothing and stores its error in the encoder, which keeps the
 * first one and hands it out when finish is called, so callers need not test single calls. While a
 * render pass is open it writes into the encoder through a raw pointer, and the encoder refuses
 * copies, further passes and a good finish until the pass ends. A pass remembers its pipeline,
 * bind groups and buffers so that draws can be checked against them. The encoder must outlive its
 * open pass.
 */
#include <utility>

#include <fmt/format.h>

#include "quillmere/gpu/device.hpp"

namespace quillmere::gpu {

namespace {

// Attachments and resolve targets need exactly one level and one layer. A default view runs up to
// the last level, so one of a texture with three mip levels fails here until its descriptor sets
// mip_level_count to 1.
bool single_level_and_layer(const TextureView& view) {
  return view.mip_level_count() == 1 && view.array_layer_count() == 1;
}

// Checks a texture region of a copy; the texture must carry `usage`.
std::optional<std::string> check_texture_region(const ImageCopyTexture& copy, const Extent3d& size,
                                                TextureUsage usage, const char* role) {
  // Returns the problem as text, or nothing when the region fits. The texture is checked for null
  // first because later lines, and check_buffer_region after this call, dereference it.
  if (!copy.texture) return fmt::format("copy {} has no texture", role);
  const Texture& texture = *copy.texture;
  if (!has(texture.usage(), usage)) return fmt::format("copy {} '{}' lacks the copy usage", role, texture.label());
  if (copy.mip_level >= texture.mip_level_count()) return fmt::format("copy {} '{}': no such mip level", role, texture.label());
  // Each level halves the size, rounded down, and stops at 1: a texture 5 texels wide has 2 at
  // level 1 and 1 at level 3, where the shift alone would give 0.
  const std::uint32_t width = std::max(1u, texture.width() >> copy.mip_level);
  const std::uint32_t height = std::max(1u, texture.height() >> copy.mip_level);
  // Sums are made in 64 bits; in 32 bits an origin of 4294967295 plus a width of 1 would wrap to 0
  // and pass. Layers are compared unshifted, since mip levels do not reduce the layer count.
  if (copy.origin.x + std::uint64_t{size.width} > width || copy.origin.y + std::uint64_t{size.height} > height ||
      copy.origin.z + std::uint64_t{size.depth_or_array_layers} > texture.depth_or_array_layers()) {
    return fmt::format("copy {} region lies outside texture '{}'", role, texture.label());
  }
  if (texture.sample_count() > 1) return fmt::format("copy {} '{}' is multisampled", role, texture.label());
  return std::nullopt;
}

// Checks the buffer side of a buffer-texture copy.
std::optional<std::string> check_buffer_region(const ImageCopyBuffer& copy, const ImageCopyTexture& texture_copy,
                                               const Extent3d& size, BufferUsage usage, const char* role) {
  // Relies on check_texture_region having accepted texture_copy first: its texture is dereferenced
  // here without a null check.
  if (!copy.buffer) return fmt::format("copy {} has no buffer", role);
  if (!has(copy.buffer->usage(), usage)) return fmt::format("copy {} '{}' lacks the copy usage", role, copy.buffer->label());
  const auto block = texel_block_size(texture_copy.texture->format());
  if (!block) return fmt::format("texture '{}' cannot be copied to or from a buffer", texture_copy.texture->label());
  const std::uint64_t row_bytes = std::uint64_t{*block} * size.width;
  // Without a given value, rows are taken as tightly packed, and the result must still be a
  // multiple of 256. With 4-byte texels a width of 64 gives 256 and passes, while a width of 100
  // gives 400 and is refused unless the layout names a padded stride such as 512.
  const std::uint32_t bytes_per_row = copy.layout.bytes_per_row.value_or(static_cast<std::uint32_t>(row_bytes));
  if (bytes_per_row % 256 != 0) return fmt::format("copy {}: bytes per row {} is not a multiple of 256", role, bytes_per_row);
  if (bytes_per_row < row_bytes) return fmt::format("copy {}: bytes per row is shorter than a row", role);
  const std::uint32_t rows_per_image = copy.layout.rows_per_image.value_or(size.height);
  if (rows_per_image < size.height) return fmt::format("copy {}: rows per image is fewer than the rows", role);
  // An empty copy touches no bytes, so it needs no room in the buffer. Leaving here also keeps the
  // subtractions below from wrapping at zero.
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return std::nullopt;
  // Full images for all layers but the last, full strides for all rows but the last, then one
  // unpadded row. For 100 by 10 texels of 4 bytes in 2 layers, with stride 512 and 10 rows per
  // image, that is 5120 + 4608 + 400 = 10128 bytes after the offset. The padding after the final
  // row need not exist in the buffer.
  const std::uint64_t needed = copy.layout.offset +
                               std::uint64_t{bytes_per_row} * rows_per_image * (size.depth_or_array_layers - 1) +
                               std::uint64_t{bytes_per_row} * (size.height - 1) + row_bytes;
  if (needed > copy.buffer->size()) return fmt::format("copy {} reaches past the end of '{}'", role, copy.buffer->label());
  return std::nullopt;
}

}  // namespace

// Keeps the first error and drops later ones, which are often consequences of it. Recording may go
// on afterwards, but finish will return this error instead of a command buffer.
void CommandEncoder::fail(std::string message) {
  if (!error_) error_ = GpuError{fmt::format("command encoder '{}': {}", label_, message)};
}

// True means the caller must return at once: the encoder is finished or a pass is open, and the
// error is already stored.
bool CommandEncoder::in_pass(const char* operation) {
  if (finished_) {
    fail(fmt::format("{} after finish", operation));
    return true;
  }
  if (pass_open_) {
    fail(fmt::format("{} while a render pass is open", operation));
    return true;
  }
  return false;
}

// Checks the whole descriptor before changing any state. On failure the caller still gets a
// RenderPass, but one with a null encoder, whose calls do nothing, so drawing code runs through
// and the error surfaces in finish.
RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& descriptor) {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t samples = 0;
  std::optional<std::string> problem;
  const auto take_size = [&](const TextureView& view, const char* role) {
    if (!has(view.texture()->usage(), TextureUsage::render_attachment)) {
      problem = fmt::format("{} '{}' lacks render_attachment usage", role, view.texture()->label());
    } else if (!single_level_and_layer(view)) {
      // Zero samples means no attachment has been measured yet. The first valid one sets the size
      // and sample count of the pass, and later ones, depth-stencil included, must match it.
      problem = fmt::format("{} view of '{}' must be one level and one layer", role, view.texture()->label());
    } else if (samples == 0) {
      width = view.width();
      height = view.height();
      samples = view.texture()->sample_count();
    } else if (view.width() != width || view.height() != height || view.texture()->sample_count() != samples) {
      problem = fmt::format("attachments of render pass '{}' differ in size or samples", descriptor.label);
    }
  };
  if (descriptor.color_attachments.empty() && !descriptor.depth_stencil_attachment) {
    problem = fmt::format("render pass '{}' has no attachment", descriptor.label);
  }
  // A missing view ends the loop because the lines below dereference it. Other problems let the
  // loop continue, and a later one replaces the text of an earlier one.
  for (const auto& attachment : descriptor.color_attachments) {
    if (!attachment.view) {
      problem = "colour attachment without a view";
      break;
    }
    if (is_depth_stencil(attachment.view->texture()->format())) problem = "depth format used as a colour attachment";
    take_size(*attachment.view, "colour attachment");
    if (attachment.resolve_target) {
      const auto& resolve = *attachment.resolve_target;
      // Resolving needs a multisampled source and a single-sampled target of the same size and
      // format. A 4-sample attachment can resolve into a 1-sample texture; a 1-sample attachment
      // with a resolve target is refused.
      if (attachment.view->texture()->sample_count() == 1 || resolve.texture()->sample_count() != 1 ||
          resolve.width() != attachment.view->width() || resolve.height() != attachment.view->height() ||
          resolve.texture()->format() != attachment.view->texture()->format() || !single_level_and_layer(resolve)) {
        problem = "resolve target does not fit its multisampled attachment";
      }
    }
  }
  if (const auto& depth = descriptor.depth_stencil_attachment) {
    if (!depth->view) {
      problem = "depth-stencil attachment without a view";
    } else {
      if (!is_depth_stencil(depth->view->texture()->format())) problem = "depth-stencil attachment of a colour format";
      take_size(*depth->view, "depth-stencil attachment");
    }
  }
  const bool has_depth = descriptor.depth_stencil_attachment.has_value();
  // Tested before the descriptor's problem is reported: the encoder keeps the first error, so a
  // call made after finish or inside another pass is reported as that.
  if (in_pass("begin_render_pass")) return RenderPass(nullptr, 0, 0, false, 1);
  if (problem) {
    fail(*problem);
    return RenderPass(nullptr, 0, 0, false, 1);
  }
  // Stays set until RenderPass::end clears it; meanwhile in_pass turns away copies and nested
  // passes.
  pass_open_ = true;
  record(command::BeginRenderPass{descriptor, width, height});
  return RenderPass(this, width, height, has_depth, samples);
}

void CommandEncoder::copy_buffer_to_buffer(const std::shared_ptr<Buffer>& source, std::uint64_t source_offset,
                                           const std::shared_ptr<Buffer>& destination,
                                           std::uint64_t destination_offset, std::uint64_t size) {
  // The checks run from encoder state to null pointers, usages, ranges and alignment; the pointers
  // must be tested before their usages and sizes are read.
  if (in_pass("copy_buffer_to_buffer")) return;
  if (!source || !destination) return fail("buffer copy without a buffer");
  if (!has(source->usage(), BufferUsage::copy_src) || !has(destination->usage(), BufferUsage::copy_dst)) {
    return fail("buffer copy without copy usages");
  }
  if (source_offset + size > source->size() || destination_offset + size > destination->size()) {
    return fail("buffer copy reaches past a buffer's end");
  }
  // WebGPU copies between buffers in units of 4 bytes: a size of 10 is refused, 12 is accepted.
  if (size % 4 != 0 || source_offset % 4 != 0 || destination_offset % 4 != 0) {
    return fail("buffer copy offsets and size must be multiples of 4");
  }
  record(command::CopyBufferToBuffer{source, source_offset, destination, destination_offset, size});
}

void CommandEncoder::copy_buffer_to_texture(const ImageCopyBuffer& source, const ImageCopyTexture& destination,
                                            const Extent3d& size) {
  if (in_pass("copy_buffer_to_texture")) return;
  // The texture goes first because the buffer check reads its format to work out row sizes.
  if (auto problem = check_texture_region(destination, size, TextureUsage::copy_dst, "destination")) return fail(*problem);
  if (auto problem = check_buffer_region(source, destination, size, BufferUsage::copy_src, "source")) return fail(*problem);
  record(command::CopyBufferToTexture{source, destination, size});
}

void CommandEncoder::copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination,
                                            const Extent3d& size) {
  if (in_pass("copy_texture_to_buffer")) return;
  // As in the opposite direction, the texture side must pass before the buffer side is measured
  // with its texel size.
  if (auto problem = check_texture_region(source, size, TextureUsage::copy_src, "source")) return fail(*problem);
  if (auto problem = check_buffer_region(destination, source, size, BufferUsage::copy_dst, "destination")) {
    return fail(*problem);
  }
  record(command::CopyTextureToBuffer{source, destination, size});
}

void CommandEncoder::copy_texture_to_texture(const ImageCopyTexture& source, const ImageCopyTexture& destination,
                                             const Extent3d& size) {
  if (in_pass("copy_texture_to_texture")) return;
  // The same size is checked against each texture at its own mip level and origin, so both regions
  // must fit independently.
  if (auto problem = check_texture_region(source, size, TextureUsage::copy_src, "source")) return fail(*problem);
  if (auto problem = check_texture_region(destination, size, TextureUsage::copy_dst, "destination")) return fail(*problem);
  if (source.texture->format() != destination.texture->format()) return fail("texture copy between formats");
  record(command::CopyTextureToTexture{source, destination, size});
}

// Returns the commands only when no call has failed since the encoder was made. They are moved
// out, so a second call is an error. With a pass still open the encoder is finished all the same
// and cannot be retried.
Result<CommandBuffer> CommandEncoder::finish() {
  if (pass_open_) fail("finish while a render pass is open");
  if (finished_) fail("finish called twice");
  finished_ = true;
  if (error_) return std::unexpected(*error_);
  return CommandBuffer(label_, std::move(commands_));
}

RenderPass::RenderPass(CommandEncoder* encoder, std::uint32_t width, std::uint32_t height, bool has_depth_stencil,
                       std::uint32_t sample_count)
    : encoder_(encoder),
      width_(width),
      height_(height),
      has_depth_stencil_(has_depth_stencil),
      sample_count_(sample_count) {}

// The source gives up its encoder, so its destructor does nothing. Were the pointer copied,
// destroying the source would record an end of pass and reopen the encoder while the new object
// was still drawing.
RenderPass::RenderPass(RenderPass&& other) noexcept
    : encoder_(std::exchange(other.encoder_, nullptr)),
      width_(other.width_),
      height_(other.height_),
      has_depth_stencil_(other.has_depth_stencil_),
      sample_count_(other.sample_count_),
      pipeline_(std::move(other.pipeline_)),
      bind_groups_(std::move(other.bind_groups_)),
      vertex_buffers_(std::move(other.vertex_buffers_)),
      index_buffer_size_(other.index_buffer_size_),
      index_format_(other.index_format_) {}

// Leaving scope closes the pass, so an explicit end is needed only when the encoder is used again
// within the same scope.
RenderPass::~RenderPass() { end(); }

void RenderPass::fail(std::string message) {
  if (encoder_ != nullptr) encoder_->fail(std::move(message));
}

// Safe to call twice: clearing the pointer last turns later calls, the destructor's included, into
// no-ops.
void RenderPass::end() {
  if (encoder_ == nullptr) return;
  encoder_->record(command::EndRenderPass{});
  encoder_->pass_open_ = false;
  encoder_ = nullptr;
}

void RenderPass::set_pipeline(const std::shared_ptr<RenderPipeline>& pipeline) {
  if (encoder_ == nullptr) return;
  if (!pipeline) return fail("set_pipeline without a pipeline");
  const auto& descriptor = pipeline->descriptor();
  // Pipeline and pass must both have a depth-stencil attachment or both lack one. A rejected
  // pipeline leaves the previous one in place.
  if (descriptor.depth_stencil.has_value() != has_depth_stencil_) {
    return fail(fmt::format("pipeline '{}' and the pass disagree on a depth-stencil attachment", pipeline->label()));
  }
  if (descriptor.multisample.count != sample_count_) {
    return fail(fmt::format("pipeline '{}' has {} samples, the pass {}", pipeline->label(),
                            descriptor.multisample.count, sample_count_));
  }
  pipeline_ = pipeline;
  encoder_->record(command::SetPipeline{pipeline});
}

void RenderPass::set_bind_group(std::uint32_t index, const std::shared_ptr<BindGroup>& bind_group,
                                std::vector<std::uint32_t> dynamic_offsets) {
  if (encoder_ == nullptr) return;
  if (!bind_group) return fail("set_bind_group without a bind group");
  if (index >= 4) return fail(fmt::format("bind group index {} is above 3", index));
  // One offset is needed for each binding the layout marks as dynamic, so a group without such
  // bindings takes an empty list. Whether the layout suits the pipeline is left to ready_to_draw,
  // which lets groups be set before the pipeline.
  if (dynamic_offsets.size() != bind_group->layout()->dynamic_bindings().size()) {
    return fail(fmt::format("bind group '{}' needs {} dynamic offsets", bind_group->label(),
                            bind_group->layout()->dynamic_bindings().size()));
  }
  for (auto offset : dynamic_offsets) {
    if (offset % 256 != 0) return fail("dynamic offset is not a multiple of 256");
  }
  // Setting index 2 first makes three slots with 0 and 1 null; ready_to_draw reports those if the
  // pipeline uses them.
  if (bind_groups_.size() <= index) bind_groups_.resize(index + 1);
  bind_groups_[index] = bind_group;
  encoder_->record(command::SetBindGroup{index, bind_group, std::move(dynamic_offsets)});
}

void RenderPass::set_vertex_buffer(std::uint32_t slot, const std::shared_ptr<Buffer>& buffer, std::uint64_t offset,
                                   std::optional<std::uint64_t> size) {
  if (encoder_ == nullptr) return;
  if (!buffer || !has(buffer->usage(), BufferUsage::vertex)) return fail("vertex buffer without vertex usage");
  // Must come before the subtraction below, which would wrap for an offset past the end. An offset
  // of 40 in a buffer of 100 bytes gives a default range of 60; an offset of 100 gives an empty
  // range.
  if (offset > buffer->size()) return fail("vertex buffer offset past the end");
  const std::uint64_t range = size.value_or(buffer->size() - offset);
  if (offset + range > buffer->size()) return fail("vertex buffer range past the end");
  if (vertex_buffers_.size() <= slot) vertex_buffers_.resize(slot + 1, false);
  vertex_buffers_[slot] = true;
  encoder_->record(command::SetVertexBuffer{slot, buffer, offset, range});
}

void RenderPass::set_index_buffer(const std::shared_ptr<Buffer>& buffer, IndexFormat format, std::uint64_t offset,
                                  std::optional<std::uint64_t> size) {
  if (encoder_ == nullptr) return;
  if (!buffer || !has(buffer->usage(), BufferUsage::index)) return fail("index buffer without index usage");
  if (offset > buffer->size()) return fail("index buffer offset past the end");
  const std::uint64_t range = size.value_or(buffer->size() - offset);
  if (offset + range > buffer->size()) return fail("index buffer range past the end");
  // Draws are checked against the bound range, not the whole buffer, and the format tells
  // draw_indexed how wide an index is.
  index_buffer_size_ = range;
  index_format_ = format;
  encoder_->record(command::SetIndexBuffer{buffer, format, offset, range});
}

void RenderPass::set_scissor_rect(std::uint32_t x, std::uint32_t y, std::uint32_t width, std::uint32_t height) {
  if (encoder_ == nullptr) return;
  // The right and bottom edges may touch the attachment's edge but not cross it; the 64-bit sums
  // keep large values from wrapping back inside.
  if (std::uint64_t{x} + width > width_ || std::uint64_t{y} + height > height_) {
    return fail("scissor rectangle outside the attachments");
  }
  encoder_->record(command::SetScissorRect{x, y, width, height});
}

void RenderPass::set_viewport(float x, float y, float width, float height, float min_depth, float max_depth) {
  if (encoder_ == nullptr) return;
  if (width < 0 || height < 0 || min_depth < 0 || max_depth > 1 || min_depth > max_depth) {
    return fail("viewport out of range");
  }
  encoder_->record(command::SetViewport{x, y, width, height, min_depth, max_depth});
}

void RenderPass::set_stencil_reference(std::uint32_t reference) {
  if (encoder_ == nullptr) return;
  encoder_->record(command::SetStencilReference{reference});
}

void RenderPass::set_blend_constant(Color color) {
  if (encoder_ == nullptr) return;
  encoder_->record(command::SetBlendConstant{color});
}

// Run before each draw, since pipeline, groups and buffers may be set in any order and replaced
// between draws. On failure it has stored the error, unless the pass has already ended, in which
// case the draw is dropped silently.
bool RenderPass::ready_to_draw(const char* operation) {
  if (encoder_ == nullptr) return false;
  if (!pipeline_) {
    fail(fmt::format("{} without a pipeline", operation));
    return false;
  }
  const auto& descriptor = pipeline_->descriptor();
  const auto& groups = descriptor.layout->bind_group_layouts();
  // Only the groups the pipeline's layout names are examined: with two layouts, a group set at
  // index 3 is ignored.
  for (std::size_t index = 0; index < groups.size(); ++index) {
    if (index >= bind_groups_.size() || !bind_groups_[index]) {
      fail(fmt::format("{} with pipeline '{}': bind group {} is not set", operation, pipeline_->label(), index));
      return false;
    }
    if (bind_groups_[index]->layout() != groups[index]) {
      fail(fmt::format("{} with pipeline '{}': bind group {} ('{}') has another layout", operation,
                       pipeline_->label(), index, bind_groups_[index]->label()));
      return false;
    }
  }
  for (std::size_t slot = 0; slot < descriptor.vertex.buffers.size(); ++slot) {
    if (slot >= vertex_buffers_.size() || !vertex_buffers_[slot]) {
      fail(fmt::format("{} with pipeline '{}': vertex buffer {} is not set", operation, pipeline_->label(), slot));
      return false;
    }
  }
  return true;
}

void RenderPass::draw(std::uint32_t vertex_count, std::uint32_t instance_count, std::uint32_t first_vertex,
                      std::uint32_t first_instance) {
  if (!ready_to_draw("draw")) return;
  encoder_->record(command::Draw{vertex_count, instance_count, first_vertex, first_instance});
}

void RenderPass::draw_indexed(std::uint32_t index_count, std::uint32_t instance_count, std::uint32_t first_index,
                              std::int32_t base_vertex, std::uint32_t first_instance) {
  if (!ready_to_draw("draw_indexed")) return;
  if (!index_buffer_size_) return fail("draw_indexed without an index buffer");
  const std::uint64_t index_size = index_format_ == IndexFormat::uint16 ? 2 : 4;
  // Both sides are in bytes. With 16-bit indices and a range of 60 bytes, starting at 10 and
  // reading 20 needs (10 + 20) × 2 = 60 and passes; reading 21 needs 62 and fails.
  if ((std::uint64_t{first_index} + index_count) * index_size > *index_buffer_size_) {
    return fail("draw_indexed reads past the index buffer");
  }
  encoder_->record(command::DrawIndexed{index_count, instance_count, first_index, base_vertex, first_instance});
}

}  // namespace quillmere::gpu
