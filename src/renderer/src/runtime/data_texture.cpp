/*
 * Copies arrays of fixed-size elements into 2D textures, one element per texel, filling rows of
 * DATA_TEX_WIDTH from the left. The typed entry points pair an element type with a texel format of
 * the same byte size and hand the raw pointer and count to one shared routine. That routine sizes
 * the texture, writes it through the queue and returns texture, view and element count together.
 * Failures come back as error results, and the first one ends the upload.
 */
#include "quillmere/renderer/runtime/data_texture.hpp"

#include <cstring>
#include <vector>

#include <fmt/format.h>

namespace quillmere::renderer {

namespace {

gpu::Result<DataTexture> upload(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                gpu::TextureFormat format, const void* elements, std::size_t count) {
  const auto block = gpu::texel_block_size(format);
  if (!block) return gpu::gpu_error("data texture format must have a fixed block size");
  const auto element_count = static_cast<std::uint32_t>(count);
  const std::uint32_t rows = data_texture_rows(element_count);
  // Checked before anything is created, so an oversized array gives an error with its label and
  // sizes.
  if (rows > device.max_texture_dimension_2d()) {
    return gpu::gpu_error(fmt::format("data texture '{}' of {} elements needs {} rows, above the limit of {}", label,
                                      count, rows, device.max_texture_dimension_2d()));
  }
  gpu::TextureDescriptor descriptor;
  descriptor.label = label;
  descriptor.size = {DATA_TEX_WIDTH, rows, 1};
  descriptor.format = format;
  descriptor.usage = gpu::TextureUsage::copy_dst | gpu::TextureUsage::texture_binding;
  auto texture = device.create_texture(descriptor);
  if (!texture) return std::unexpected(texture.error());

  const std::size_t row_bytes = std::size_t{*block} * DATA_TEX_WIDTH;
  // The write covers whole rows, so the staging buffer does too; texels past the last element stay
  // zero.
  std::vector<std::byte> bytes(row_bytes * rows, std::byte{0});
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (count != 0) std::memcpy(bytes.data(), elements, count * *block);
  const gpu::TextureDataLayout layout{0, static_cast<std::uint32_t>(row_bytes), rows};
  if (auto written = queue.write_texture({*texture, 0, {0, 0, 0}, gpu::TextureAspect::all}, bytes, layout,
                                         descriptor.size);
      !written) {
    return std::unexpected(written.error());
  }
  auto view = (*texture)->create_view();
  if (!view) return std::unexpected(view.error());
  // The view is made before the texture is moved out, and the count kept is that of real elements,
  // without the padding.
  return DataTexture{std::move(*texture), std::move(*view), element_count};
}

}  // namespace

gpu::Result<DataTexture> upload_data_texture_u32(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                 std::span<const std::uint32_t> elements) {
  return upload(device, queue, label, gpu::TextureFormat::r32uint, elements.data(), elements.size());
}

gpu::Result<DataTexture> upload_data_texture_f32x2(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                   std::span<const std::array<float, 2>> elements) {
  // The copy length is count times the texel size, so both sizes must agree: three pairs copy 24
  // bytes.
  static_assert(sizeof(std::array<float, 2>) == 8);
  return upload(device, queue, label, gpu::TextureFormat::rg32float, elements.data(), elements.size());
}

gpu::Result<DataTexture> upload_data_texture_i32x4(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                   std::span<const std::array<std::int32_t, 4>> elements) {
  static_assert(sizeof(std::array<std::int32_t, 4>) == 16);
  return upload(device, queue, label, gpu::TextureFormat::rgba32sint, elements.data(), elements.size());
}

gpu::Result<DataTexture> upload_data_texture_vec4(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                  gpu::TextureFormat format,
                                                  std::span<const std::array<std::uint32_t, 4>> elements) {
  static_assert(sizeof(std::array<std::uint32_t, 4>) == 16);
  // These three formats have 16-byte texels, matching one element; with r32uint, only 4 bytes per
  // element would be copied. The words are copied as bits, so for rgba32float they must already
  // hold float patterns.
  if (format != gpu::TextureFormat::rgba32uint && format != gpu::TextureFormat::rgba32sint &&
      format != gpu::TextureFormat::rgba32float) {
    return gpu::gpu_error(fmt::format("data texture '{}' needs a four-word format", label));
  }
  return upload(device, queue, label, format, elements.data(), elements.size());
}

gpu::Result<DataTexture> upload_data_texture_u32x4(gpu::Device& device, gpu::Queue& queue, const std::string& label,
                                                   std::span<const std::array<std::uint32_t, 4>> elements) {
  return upload_data_texture_vec4(device, queue, label, gpu::TextureFormat::rgba32uint, elements);
}

}  // namespace quillmere::renderer
