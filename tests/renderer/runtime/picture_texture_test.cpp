/*
 * Checks that an image becomes a texture with a chain of ever smaller levels, by reading back the
 * writes a null device recorded. Each case lists the expected sizes from the largest level down.
 */
#include "quillmere/renderer/runtime/picture_texture.hpp"

#include <gtest/gtest.h>

#include "quillmere/gpu/null.hpp"

namespace quillmere::renderer {
namespace {

// Widening to size_t first keeps the product of width, height and 4 bytes per texel out of 32-bit
// arithmetic.
utils::RgbaImage solid(std::uint32_t width, std::uint32_t height) {
  return utils::RgbaImage{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 4, 200)};
}

TEST(PictureTexture, WritesEveryLevelHalvedFromTheOneAbove) {
  struct Case {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t max_levels;
    std::uint32_t max_side;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> levels;
  };
  // Halving rounds down but keeps at least one texel: 25 by 10 becomes 12 by 5. With a limit of
  // 32, 100 by 40 shrinks to 50 by 20, still too wide, and then to 25 by 10, the first level.
  const Case cases[] = {
      {"three levels at most", 64, 32, 3, 8192, {{64, 32}, {32, 16}, {16, 8}}},
      {"a thin strip keeps one texel", 8, 1, 3, 8192, {{8, 1}, {4, 1}, {2, 1}}},
      {"one texel has one level", 1, 1, 3, 8192, {{1, 1}}},
      {"too large for the device is halved first", 100, 40, 2, 32, {{25, 10}, {12, 5}}},
  };
  for (const Case& c : cases) {
    // A new device per case starts with an empty write list, so write number n belongs to level n.
    gpu::null::NullDevice device(gpu::null::NullDeviceOptions{.max_texture_dimension_2d = c.max_side});
    auto view = make_picture_texture(device, *device.queue(), "picture", solid(c.width, c.height), c.max_levels);
    ASSERT_TRUE(view) << c.name << ": " << view.error().message;
    EXPECT_EQ(c.levels.size(), (*view)->texture()->mip_level_count()) << c.name;
    ASSERT_EQ(c.levels.size(), device.writes().size()) << c.name;
    for (std::size_t level = 0; level < c.levels.size(); ++level) {
      const auto& write = device.writes()[level];
      EXPECT_EQ("picture", write.label) << c.name;
      EXPECT_EQ(c.levels[level].first, write.size.width) << c.name << " level " << level;
      EXPECT_EQ(c.levels[level].second, write.size.height) << c.name << " level " << level;
      EXPECT_EQ(std::size_t{c.levels[level].first} * c.levels[level].second * 4, write.data.size()) << c.name;
    }
  }
}

}  // namespace
}  // namespace quillmere::renderer
