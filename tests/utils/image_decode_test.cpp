/*
 * Checks the general image decoder on PNG and JPEG fixtures, on bytes that hold no readable image,
 * and on size limits. The format is recognised from the bytes alone, and success gives tightly
 * packed RGBA whatever the source format. Failure gives a text: exact for an unknown format or an
 * exceeded limit, and otherwise only required not to be empty.
 */
#include "quillmere/utils/image_decode.hpp"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using quillmere::utils::decode_image_rgba;
using quillmere::utils::PngLimits;
using namespace std::string_view_literals;

// A missing fixture is recorded as a failure but does not stop the test, which goes on with an
// empty vector.
std::vector<std::uint8_t> fixture_bytes(const std::string& path) {
  std::ifstream file(std::string(KAVELO_FIXTURES_DIR) + "/" + path, std::ios::binary);
  EXPECT_TRUE(file) << path;
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

std::vector<std::uint8_t> bytes_of_text(std::string_view text) { return {text.begin(), text.end()}; }

// The format comes from the bytes: a PNG keeps its alpha through the same reader as before.
TEST(DecodeImage, PngIsReadWithItsAlpha) {
  const auto image = decode_image_rgba(fixture_bytes("png/grey_alpha.png"));
  ASSERT_TRUE(image.has_value()) << image.error();
  EXPECT_EQ(image->pixels, (std::vector<std::uint8_t>{77, 77, 77, 200}));
}

// A 16 × 8 JPEG: top half (200, 40, 30), bottom half (20, 60, 220), written at quality 100.
TEST(DecodeImage, JpegIsOpaqueRgbaWithItsColours) {
  const auto image = decode_image_rgba(fixture_bytes("video/poster.jpg"));
  ASSERT_TRUE(image.has_value()) << image.error();
  ASSERT_EQ(image->width, 16u);
  ASSERT_EQ(image->height, 8u);
  ASSERT_EQ(image->pixels.size(), 16u * 8u * 4u);
  // Starting at 3 and stepping by 4 visits just the alpha bytes; a JPEG has no alpha, so each must
  // be 255.
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) ASSERT_EQ(image->pixels[i], 255) << i;
  // JPEG is lossy even at quality 100, so each channel may differ by up to 6 from the colour that
  // was written.
  const auto near = [&](std::size_t x, std::size_t y, int r, int g, int b) {
    const std::uint8_t* p = image->pixels.data() + (y * 16 + x) * 4;
    EXPECT_LE(std::abs(p[0] - r), 6) << x << "," << y;
    EXPECT_LE(std::abs(p[1] - g), 6) << x << "," << y;
    EXPECT_LE(std::abs(p[2] - b), 6) << x << "," << y;
  };
  // The probes sit in rows 0, 1, 6 and 7, away from the colour change between rows 3 and 4 where
  // compression blurs most.
  near(0, 0, 200, 40, 30);
  near(15, 1, 200, 40, 30);
  near(0, 7, 20, 60, 220);
  near(15, 6, 20, 60, 220);
}

TEST(DecodeImage, BytesThatAreNoReadableImageGiveAReason) {
  std::vector<std::uint8_t> truncated_jpeg = fixture_bytes("video/poster.jpg");
  truncated_jpeg.resize(40);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string message;
  };
  // Literals with embedded zero bytes carry the sv suffix, because a plain C string would end at
  // the first zero. An empty message means that any non-empty reason will do.
  const std::vector<Case> cases = {
      {"html page", bytes_of_text("<!doctype html><html><body>Not here</body></html>"), "unsupported image format"},
      {"empty", {}, "unsupported image format"},
      {"bmp", bytes_of_text("BM\x10\x00\x00\x00"sv), "unsupported image format"},
      {"gif header cut short", bytes_of_text("GIF89a\x01\x00\x01\x00"sv), ""},
      {"webp header cut short", bytes_of_text("RIFF\x10\x00\x00\x00WEBPVP8 "sv), ""},
      {"tiff header alone", bytes_of_text("II*\x00\x08\x00\x00\x00"sv), ""},
      {"jpeg magic alone", {0xFF, 0xD8, 0xFF}, ""},
      {"truncated jpeg", truncated_jpeg, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = decode_image_rgba(c.bytes);
    ASSERT_FALSE(image.has_value());
    if (!c.message.empty()) {
      EXPECT_EQ(image.error(), c.message);
    } else {
      EXPECT_FALSE(image.error().empty());
    }
  }
}

// The header's claimed size is checked before the pixels are allocated.
TEST(DecodeImage, JpegBeyondTheLimitsIsRefusedBeforeDecoding) {
  const auto bytes = fixture_bytes("video/poster.jpg");
  struct Case {
    const char* name;
    PngLimits limits;
  };
  // Each limit is one below what the 16 × 8 picture needs, namely 15, 7 and 511, while the others
  // keep their defaults, so each case tests a single limit.
  const Case cases[] = {
      {"too wide", PngLimits{.max_width = 15}},
      {"too tall", PngLimits{.max_height = 7}},
      {"too many pixel bytes", PngLimits{.max_pixel_bytes = 16 * 8 * 4 - 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = decode_image_rgba(bytes, c.limits);
    ASSERT_FALSE(image.has_value());
    EXPECT_EQ(image.error(), "image too large");
  }
  // Limits are inclusive: exactly 16 by 8 and 512 bytes still decodes.
  EXPECT_TRUE(decode_image_rgba(bytes, PngLimits{.max_width = 16, .max_height = 8, .max_pixel_bytes = 16 * 8 * 4}));
}

}  // namespace
