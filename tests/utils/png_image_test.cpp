/*
 * Decodes small PNG fixtures with decode_png_rgba and compares size and pixels exactly, which a
 * lossless format allows. Other tests feed it damaged files, bytes that are no PNG and pictures
 * over a limit, and expect an error value instead of an image. A file whose outcome is left to the
 * decoder is checked only for staying within its size.
 */
#include "quillmere/utils/png_image.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quillmere::utils::decode_png_rgba;
using quillmere::utils::PngLimits;

// The check on the stream matters most for the damaged files: a missing fixture would read as
// empty, be refused as well, and so look like a pass.
std::vector<std::uint8_t> fixture(const std::string& name) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/png/" + name, std::ios::binary);
  EXPECT_TRUE(file) << name;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

struct GoodCase {
  const char* file;
  std::uint32_t width;
  std::uint32_t height;
  std::vector<std::uint8_t> pixels;
};

// Every colour form ends as 8-bit RGBA with the samples unchanged (no gamma or colour correction).
TEST(DecodePng, EveryColourFormBecomesPlainRgba) {
  // Grey samples are repeated for three channels, and forms without transparency get alpha 255.
  // Palette entries bring their own alpha, 128 for the first pixel and 255 for the second. Samples
  // of 16 bits end as one byte each. The interlaced picture must come out in plain row order, each
  // value being ten times the row plus the column.
  const GoodCase cases[] = {
      {"grey.png", 2, 2, {10, 10, 10, 255, 20, 20, 20, 255, 30, 30, 30, 255, 40, 40, 40, 255}},
      {"grey_alpha.png", 1, 1, {77, 77, 77, 200}},
      {"palette_trns.png", 2, 1, {255, 0, 0, 128, 0, 0, 255, 255}},
      {"rgb16.png", 1, 1, {0x12, 0x56, 0x9a, 255}},
      {"interlaced.png", 3, 3, {0, 0, 0, 255, 1, 1, 1, 255, 2, 2, 2, 255,          //
                                10, 10, 10, 255, 11, 11, 11, 255, 12, 12, 12, 255,  //
                                20, 20, 20, 255, 21, 21, 21, 255, 22, 22, 22, 255}},
  };
  for (const auto& c : cases) {
    const auto image = decode_png_rgba(fixture(c.file));
    ASSERT_TRUE(image) << c.file << ": " << image.error();
    EXPECT_EQ(image->width, c.width) << c.file;
    EXPECT_EQ(image->height, c.height) << c.file;
    EXPECT_EQ(image->pixels, c.pixels) << c.file;
  }
}

// Damaged and hostile files are refused with the decoder's reason; none may crash or run long.
TEST(DecodePng, DamagedFilesAreRefusedWithAReason) {
  const char* const files[] = {"truncated.png",       "huge_dimensions.png", "bad_idat_crc.png", "broken_deflate.png",
                               "short_image_data.png", "bad_filter.png",     "no_palette.png"};
  for (const char* file : files) {
    const auto image = decode_png_rgba(fixture(file));
    // Stops here on success, because there would be no error to read below.
    ASSERT_FALSE(image) << file;
    EXPECT_FALSE(image.error().empty()) << file;
  }
  // Input without the PNG signature gets this fixed text, while the damaged files above need only
  // some reason.
  EXPECT_EQ(decode_png_rgba({}).error(), "not a PNG image");
  const std::string text = "GIF89a not a png";
  EXPECT_EQ(decode_png_rgba(std::vector<std::uint8_t>(text.begin(), text.end())).error(), "not a PNG image");
}

// A palette index past the table is the decoder's to judge: it decodes or is refused, within the image.
TEST(DecodePng, PaletteIndexPastTheTableStaysInsideTheImage) {
  const auto image = decode_png_rgba(fixture("palette_index_past_table.png"));
  if (image) {
    // The picture has two pixels of four bytes, so 8 bytes whenever it decodes.
    EXPECT_EQ(image->pixels.size(), 2u * 4u);
  }
}

TEST(DecodePng, LimitsApplyBeforeAnyPixelIsDecoded) {
  const auto bytes = fixture("grey.png");
  EXPECT_FALSE(decode_png_rgba(bytes, PngLimits{.max_width = 1}));
  EXPECT_FALSE(decode_png_rgba(bytes, PngLimits{.max_height = 1}));
  // 2 by 2 pixels of four bytes need 16, so 15 is refused and 16 accepted: the limit itself is
  // still allowed.
  EXPECT_FALSE(decode_png_rgba(bytes, PngLimits{.max_pixel_bytes = 15}));
  EXPECT_TRUE(decode_png_rgba(bytes, PngLimits{.max_pixel_bytes = 16}));
}

}  // namespace
