/*
 * Copies one mip level of a texture back to the CPU as tightly packed rows. The texels go from the
 * texture to a temporary mappable buffer through a one-command submission, then into the result
 * with the row padding removed. Every failing step ends the read and returns its error.
 */
#include "quillmere/gpu/readback.hpp"

#include <cstring>

#include <fmt/format.h>

namespace quillmere::gpu {

Result<TextureReadback> read_texture(Device& device, const std::shared_ptr<Texture>& texture,
                                     std::uint32_t mip_level) {
  if (!texture) return gpu_error("read_texture without a texture");
  // Formats without a fixed size, which include the depth formats, stop here, since no row length
  // could be computed for them.
  const auto block = texel_block_size(texture->format());
  if (!block) return gpu_error(fmt::format("read_texture: '{}' has no fixed texel size", texture->label()));
  if (mip_level >= texture->mip_level_count()) {
    return gpu_error(fmt::format("read_texture: '{}' has no mip level {}", texture->label(), mip_level));
  }
  TextureReadback readback;
  // Each level halves the extent, rounding down but not below 1: a 5x2 texture at level 2 is read
  // as 1x1, where the shift alone would give 0 rows.
  readback.width = std::max(1u, texture->width() >> mip_level);
  readback.height = std::max(1u, texture->height() >> mip_level);
  readback.format = texture->format();
  // Length of a row in the result, without padding. A level 100 texels wide at 4 bytes each has
  // 400 bytes here and a pitch of 512 in the buffer; one of 64 texels needs 256 for both.
  readback.bytes_per_row = readback.width * *block;
  // Buffer copies take rows 256 bytes apart.
  const std::uint32_t pitch = (readback.bytes_per_row + 255) / 256 * 256;
  // The product is taken in 64 bits because a large level can exceed 32: a pitch of 262144 times
  // 16384 rows is exactly 2^32.
  auto buffer = device.create_buffer({"texture_readback_buffer", std::uint64_t{pitch} * readback.height,
                                      BufferUsage::map_read | BufferUsage::copy_dst});
  if (!buffer) return std::unexpected(buffer.error());
  auto encoder = device.create_command_encoder("texture_readback_encoder");
  encoder->copy_texture_to_buffer({texture, mip_level, {}, TextureAspect::all},
                                  {*buffer, {0, pitch, readback.height}},
                                  {readback.width, readback.height, 1});
  auto commands = encoder->finish();
  if (!commands) return std::unexpected(commands.error());
  std::vector<CommandBuffer> submission;
  submission.push_back(std::move(*commands));
  if (auto submitted = device.queue()->submit(std::move(submission)); !submitted) {
    return std::unexpected(submitted.error());
  }
  auto bytes = device.read_buffer(**buffer, 0, (*buffer)->size());
  if (!bytes) return std::unexpected(bytes.error());
  readback.bytes.resize(std::size_t{readback.bytes_per_row} * readback.height);
  // Source rows advance by the pitch and destination rows by the packed length, so the padding
  // bytes are dropped.
  for (std::uint32_t row = 0; row < readback.height; ++row) {
    std::memcpy(readback.bytes.data() + std::size_t{row} * readback.bytes_per_row,
                bytes->data() + std::size_t{row} * pitch, readback.bytes_per_row);
  }
  return readback;
}

}  // namespace quillmere::gpu
