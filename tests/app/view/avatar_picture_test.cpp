#include "kavelo/app/view/avatar_picture.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "support/allocation_meter.hpp"

namespace kavelo::app {
namespace {

// An RGBA picture whose pixel (x, y) is (x, y, 7, alpha) as a PNG file in memory.
std::vector<std::uint8_t> png_of(int width, int height, std::uint8_t alpha = 255) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
      p[0] = static_cast<std::uint8_t>(x);
      p[1] = static_cast<std::uint8_t>(y);
      p[2] = 7;
      p[3] = alpha;
    }
  }
  std::vector<std::uint8_t> file;
  stbi_write_png_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &file, width, height, 4, pixels.data(), width * 4);
  return file;
}

const std::uint8_t* pixel(const std::vector<std::uint8_t>& rgba, int x, int y) {
  return &rgba[(std::size_t(y) * avatar_side + x) * 4];
}

TEST(AvatarThumbnail, SquareOfTheSizeIsOnlyMasked) {
  const auto thumb = avatar_thumbnail(png_of(72, 72));
  ASSERT_TRUE(thumb);
  ASSERT_EQ(thumb->size(), 72U * 72U * 4U);
  for (const auto& [x, y] : {std::pair{0, 0}, {71, 0}, {0, 71}, {71, 71}}) {
    EXPECT_EQ(pixel(*thumb, x, y)[3], 0) << x << "," << y;
    EXPECT_EQ(pixel(*thumb, x, y)[0], x) << "colour untouched";
  }
  EXPECT_EQ(pixel(*thumb, 36, 36)[3], 255);
  EXPECT_EQ(pixel(*thumb, 36, 36)[0], 36);
  EXPECT_EQ(pixel(*thumb, 36, 36)[1], 36);
  // The rim: just inside radius 36 partly covered, inside 35 whole.
  EXPECT_EQ(pixel(*thumb, 36, 1)[3], 255);   // d = 34.5
  const std::uint8_t rim = pixel(*thumb, 36, 0)[3];  // d = √(0.5² + 35.5²) ≈ 35.504: 0.4965 × 255, truncated
  EXPECT_EQ(rim, 126);
}

// A 200 × 100 picture keeps its middle 100 × 100 (columns 50 to 149), scaled down.
TEST(AvatarThumbnail, WidePictureCropsItsMiddleSquare) {
  const auto thumb = avatar_thumbnail(png_of(200, 100));
  ASSERT_TRUE(thumb);
  // Target column 36 covers source columns 50 + 36 × 100/72 … : around 100.
  const int red = pixel(*thumb, 36, 36)[0];
  EXPECT_NEAR(red, 50 + (36.5 * 100.0 / 72.0), 1.0);
  EXPECT_NEAR(pixel(*thumb, 36, 36)[1], 36.5 * 100.0 / 72.0, 1.0);
  EXPECT_GE(pixel(*thumb, 10, 36)[0], 50) << "nothing left of column 50";
  EXPECT_LE(pixel(*thumb, 61, 36)[0], 149) << "nothing right of column 149";
}

// Outside the middle square is red, inside a green ramp: whatever the path (a picture under twice the size
// is resampled by area, a larger one averaged in blocks), no red reaches the result and the ramp keeps its
// order.
TEST(AvatarThumbnail, OnlyTheMiddleSquareCountsOnBothPaths) {
  for (const auto& [width, height] : {std::pair{300, 120}, std::pair{1500, 1000}, std::pair{900, 2000}}) {
    const int side = std::min(width, height);
    const int left = (width - side) / 2;
    const int top = (height - side) / 2;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
        const bool inside = x >= left && x < left + side && y >= top && y < top + side;
        p[0] = inside ? 0 : 255;
        p[1] = inside ? static_cast<std::uint8_t>(255 * (x - left) / side) : 0;
        p[2] = 0;
        p[3] = 255;
      }
    }
    std::vector<std::uint8_t> file;
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
          auto* out = static_cast<std::vector<std::uint8_t>*>(context);
          out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
        },
        &file, width, height, 4, pixels.data(), width * 4);
    const auto thumb = avatar_thumbnail(file);
    ASSERT_TRUE(thumb) << width << "x" << height;
    for (int y = 0; y < 72; ++y) {
      for (int x = 0; x < 72; ++x) ASSERT_EQ(pixel(*thumb, x, y)[0], 0) << width << "x" << height << " at " << x << "," << y;
    }
    EXPECT_LT(pixel(*thumb, 1, 36)[1], pixel(*thumb, 36, 36)[1]);
    EXPECT_LT(pixel(*thumb, 36, 36)[1], pixel(*thumb, 70, 36)[1]);
    EXPECT_NEAR(pixel(*thumb, 36, 36)[1], 255.0 * 36.5 / 72.0, 2.0) << width << "x" << height;
  }
}

TEST(AvatarThumbnail, TransparentStaysTransparentAndBadBytesGiveNothing) {
  const auto clear = avatar_thumbnail(png_of(80, 80, 0));
  ASSERT_TRUE(clear);
  EXPECT_EQ(pixel(*clear, 36, 36)[3], 0);
  EXPECT_FALSE(avatar_thumbnail({}));
  const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
  EXPECT_FALSE(avatar_thumbnail(junk));
}

// A header that declares more than 16 megapixels is refused before any pixel is decoded.
TEST(AvatarThumbnail, HugeDeclaredPictureIsRefusedFromItsHeader) {
  std::vector<std::uint8_t> png = png_of(8, 8);
  // The IHDR's width and height sit at bytes 16..23; 5000 × 4000 = 20 megapixels.
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
  };
  put(16, 5000);
  put(20, 4000);
  EXPECT_FALSE(avatar_thumbnail(png));
}

std::uint32_t crc32(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// 41 bytes: the signature, a sound 1 × 1 header, and an IDAT chunk that declares 1.6 GB and holds nothing.
// A reader that sizes its buffer from the declared length takes that memory before finding the bytes
// missing; the picture's own budget is four bytes of pixels.
std::vector<std::uint8_t> png_declaring_a_huge_chunk() {
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const auto put = [&](std::uint32_t value) {
    for (int i = 0; i < 4; ++i) png.push_back(static_cast<std::uint8_t>(value >> (24 - 8 * i)));
  };
  put(13);
  const std::size_t type = png.size();
  png.insert(png.end(), {'I', 'H', 'D', 'R', 0, 0, 0, 1, 0, 0, 0, 1, 8, 6, 0, 0, 0});
  put(crc32(png.data() + type, png.size() - type));
  put(0x61000000u);
  png.insert(png.end(), {'I', 'D', 'A', 'T'});
  return png;
}

TEST(AvatarThumbnail, DeclaredChunkLengthTakesNoMemory) {
  const std::vector<std::uint8_t> png = png_declaring_a_huge_chunk();
  ASSERT_EQ(png.size(), 41U);
  std::optional<std::vector<std::uint8_t>> thumb;
  std::size_t largest = 0;
  std::size_t total = 0;
  {
    kavelo::test::AllocationMeter meter;
    thumb = avatar_thumbnail(png);
    largest = meter.largest_bytes();
    total = meter.total_bytes();
  }
  EXPECT_FALSE(thumb) << "no image data: nothing to show";
  // The reader's own state (its inflate window included) is a few tens of kilobytes; nothing near what
  // the chunk declares, nor near the avatar's whole pixel budget.
  EXPECT_LT(largest, std::size_t{1} << 20);
  EXPECT_LT(total, std::size_t{1} << 20);
}

// Every reader the picture may come in is used, each keeping within the pixel budget.
TEST(AvatarThumbnail, OtherFormatsAreReadToo) {
  std::vector<std::uint8_t> rgb(std::size_t{90} * 80 * 3, 200);
  std::vector<std::uint8_t> file;
  stbi_write_jpg_to_func(
      [](void* context, void* data, int size) {
        auto* out = static_cast<std::vector<std::uint8_t>*>(context);
        out->insert(out->end(), static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
      },
      &file, 90, 80, 3, rgb.data(), 90);
  const auto thumb = avatar_thumbnail(file);
  ASSERT_TRUE(thumb);
  EXPECT_NEAR(pixel(*thumb, 36, 36)[0], 200, 3);
  EXPECT_EQ(pixel(*thumb, 36, 36)[3], 255);
}

}  // namespace
}  // namespace kavelo::app
