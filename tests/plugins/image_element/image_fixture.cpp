/*
 * Turns RGBA pixels held in memory into the bytes of a PNG file, so tests need no picture files on
 * disk. The pixels are first reshaped for the requested form, then libpng is called twice: once to
 * learn the size and once to write.
 */
#include "image_fixture.hpp"

#include <png.h>

#include <gtest/gtest.h>

namespace quillmere::plugins::image_element::testing {

std::vector<std::uint8_t> png_bytes(std::uint32_t width, std::uint32_t height, const std::vector<std::uint8_t>& rgba,
                                    PngForm form) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = width;
  image.height = height;
  // These buffers are declared outside the branches because pixels and map point into them until
  // the write is done.
  std::vector<std::uint16_t> wide;
  std::vector<std::uint8_t> colour_map;
  std::vector<std::uint8_t> indices;
  const void* pixels = rgba.data();
  if (form == PngForm::Rgba16) {
    // Linear 16-bit samples: 0 and 65535 stay 0 and 255 whatever the gamma.
    image.format = PNG_FORMAT_LINEAR_RGB_ALPHA;
    // Multiplying by 257 maps the 8-bit range exactly onto 16 bits: 255 becomes 65535.
    for (const std::uint8_t sample : rgba) wide.push_back(static_cast<std::uint16_t>(sample * 257));
    pixels = wide.data();
  } else if (form == PngForm::Palette) {
    image.format = PNG_FORMAT_RGBA_COLORMAP;
    for (std::size_t at = 0; at < rgba.size(); at += 4) {
      std::size_t index = 0;
      // Looks for the colour among those already collected; index stops at the end when it is new.
      // Indices are one byte, so a picture may have at most 256 distinct colours.
      while (index * 4 < colour_map.size() && !std::equal(rgba.begin() + at, rgba.begin() + at + 4, colour_map.begin() + index * 4)) {
        ++index;
      }
      if (index * 4 == colour_map.size()) colour_map.insert(colour_map.end(), rgba.begin() + at, rgba.begin() + at + 4);
      indices.push_back(static_cast<std::uint8_t>(index));
    }
    image.colormap_entries = static_cast<png_uint_32>(colour_map.size() / 4);
    pixels = indices.data();
  } else {
    image.format = PNG_FORMAT_RGBA;
  }
  png_alloc_size_t size = 0;
  const void* map = colour_map.empty() ? nullptr : colour_map.data();
  EXPECT_TRUE(png_image_write_get_memory_size(image, size, 0, pixels, 0, map));
  std::vector<std::uint8_t> bytes(size);
  EXPECT_TRUE(png_image_write_to_memory(&image, bytes.data(), &size, 0, pixels, 0, map));
  // The write sets size to the bytes actually used, so any spare room is cut off.
  bytes.resize(size);
  png_image_free(&image);
  return bytes;
}

}  // namespace quillmere::plugins::image_element::testing
