/*
 * Hands whole files to decode_image_rgba and checks the pixels, the limits and the refusals. No
 * file name or type goes in with the bytes, so the decoder has to tell JPEG from PNG by content.
 * Accepted pictures come out as four bytes per pixel: red, green, blue, alpha.
 */
#include "quillmere/utils/image_decode.hpp"

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quillmere::utils::decode_image_rgba;
using quillmere::utils::PngLimits;

// A file that does not open is recorded as a failure and read as an empty vector. EXPECT is used
// because ASSERT cannot appear in a function that returns a value.
std::vector<std::uint8_t> raster_fixture(const std::string& path) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

TEST(DecodeRaster, JpegBecomesOpaqueRgba) {
  const auto image = decode_image_rgba(raster_fixture("jpeg/red_8x4.jpg"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 8u);
  EXPECT_EQ(image->height, 4u);
  // 8 by 4 pixels of four bytes make 128. This has to stop the test on a mismatch, since the loop
  // reads up to at + 3.
  ASSERT_EQ(image->pixels.size(), 8u * 4u * 4u);
  for (std::size_t at = 0; at < image->pixels.size(); at += 4) {
    // Lossy: red within a few steps of 255, the others near 0.
    EXPECT_GE(image->pixels[at], 245) << at;
    EXPECT_LE(image->pixels[at + 1], 10) << at;
    EXPECT_LE(image->pixels[at + 2], 10) << at;
    EXPECT_EQ(image->pixels[at + 3], 255) << at;
  }
}

TEST(DecodeRaster, PngIsToldFromItsSignature) {
  const auto image = decode_image_rgba(raster_fixture("png/grey_alpha.png"));
  ASSERT_TRUE(image) << image.error();
  // A single pixel: the grey 77 is repeated for red, green and blue, and the alpha of 200 is kept.
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{77, 77, 77, 200}));
}

TEST(DecodeRaster, RefusesWhatItCannotRead) {
  const std::vector<std::uint8_t> jpeg = raster_fixture("jpeg/red_8x4.jpg");
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PngLimits limits;
  };
  // Empty braces leave the limits at their defaults. The JPEG is 8 wide, over a limit of 4, and
  // needs 128 pixel bytes, one more than the 127 allowed.
  const Case cases[] = {
      {"no known signature", {'G', 'I', 'F', '8', '9', 'a', 0, 0}, {}},
      {"empty", {}, {}},
      {"a JPEG signature alone", {0xFF, 0xD8, 0xFF}, {}},
      {"a JPEG header cut short", std::vector<std::uint8_t>(jpeg.begin(), jpeg.begin() + 40), {}},
      {"wider than allowed", jpeg, PngLimits{.max_width = 4}},
      {"more pixel bytes than allowed", jpeg, PngLimits{.max_pixel_bytes = 8 * 4 * 4 - 1}},
      {"a PNG too tall", raster_fixture("png/grey.png"), PngLimits{.max_height = 1}},
  };
  for (const Case& c : cases) {
    const auto image = decode_image_rgba(c.bytes, c.limits);
    EXPECT_FALSE(image) << c.name;
    // An expected that holds a value has no error to read, so the text is looked at only after a
    // refusal.
    if (!image) {
      EXPECT_FALSE(image.error().empty()) << c.name;
    }
  }
}

// libjpeg recovers from a missing tail with a warning; whatever it yields must have its full size.
TEST(DecodeRaster, JpegMissingItsTailStillHasItsSize) {
  std::vector<std::uint8_t> jpeg = raster_fixture("jpeg/red_8x4.jpg");
  jpeg.resize(jpeg.size() - 6);
  const auto image = decode_image_rgba(jpeg);
  // Both outcomes pass. The width is widened first so that the product is computed in std::size_t.
  if (image) {
    EXPECT_EQ(image->pixels.size(), std::size_t{image->width} * image->height * 4);
  }
}

}  // namespace
