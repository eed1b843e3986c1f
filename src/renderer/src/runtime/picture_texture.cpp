/*
 * Uploads an RGBA bitmap as a GPU texture with its mip levels and returns a view of it.
 * make_picture_texture shrinks a bitmap that exceeds the device's limit, creates the texture, then
 * writes level 0 and each further level, made on the CPU from the one before. The first step to
 * fail returns its error, so a view is requested only once each level's write has reported
 * success.
 */
#include "quillmere/renderer/runtime/picture_texture.hpp"

#include <optional>
#include <span>

namespace quillmere::renderer {
namespace {

gpu::Result<void> write_picture_level(gpu::Queue& queue, const std::shared_ptr<gpu::Texture>& texture,
                                      std::uint32_t level, const utils::RgbaImage& bitmap) {
  // Rows are tightly packed at four bytes a pixel, so a bitmap 300 pixels wide has a stride of
  // 1200 bytes. The bitmap's size must be that of the mip level it is written to.
  return queue.write_texture({texture, level, {}, gpu::TextureAspect::all}, std::as_bytes(std::span(bitmap.pixels)),
                             {0, bitmap.width * 4, bitmap.height}, {bitmap.width, bitmap.height, 1});
}

}  // namespace

gpu::Result<std::shared_ptr<gpu::TextureView>> make_picture_texture(gpu::Device& device, gpu::Queue& queue,
                                                                    std::string label,
                                                                    const utils::RgbaImage& bitmap,
                                                                    std::uint32_t max_levels) {
  const std::uint32_t max_side = device.max_texture_dimension_2d();
  std::optional<utils::RgbaImage> fitted;
  if (bitmap.width > max_side || bitmap.height > max_side) fitted = utils::fit_bitmap_within(bitmap, max_side);
  // A bitmap that fits is used in place without a copy. From here on sizes must come from base: a
  // level count taken from the larger original could exceed what the shrunk texture allows.
  const utils::RgbaImage& base = fitted ? *fitted : bitmap;
  const std::uint32_t levels = utils::mip_level_count(base.width, base.height, max_levels);
  auto texture = device.create_texture({std::move(label),
                                        {base.width, base.height, 1},
                                        levels,
                                        1,
                                        gpu::TextureDimension::d2,
                                        gpu::TextureFormat::rgba8unorm,
                                        gpu::TextureUsage::texture_binding | gpu::TextureUsage::copy_dst |
                                            gpu::TextureUsage::render_attachment});
  if (!texture) return std::unexpected(texture.error());
  if (auto written = write_picture_level(queue, *texture, 0, base); !written) return std::unexpected(written.error());
  // Declared outside the loop because previous points at it from one pass to the next.
  utils::RgbaImage level_bitmap;
  const utils::RgbaImage* previous = &base;
  for (std::uint32_t level = 1; level < levels; ++level) {
    // From level 2 on, previous is level_bitmap itself. The halved image is computed before the
    // assignment replaces its source, so the order holds.
    level_bitmap = utils::halve_bitmap(*previous);
    if (auto written = write_picture_level(queue, *texture, level, level_bitmap); !written) {
      return std::unexpected(written.error());
    }
    previous = &level_bitmap;
  }
  return (*texture)->create_view();
}

}  // namespace quillmere::renderer
