/*
 * Checks the reading of one hexadecimal color channel into a float, and the test for a difference
 * between two four-channel colors. A table drives the parser; the comparison is tried on four
 * pairs, one of which holds NaN.
 */
#include "quillmere/utils/color_channels.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace {

using quillmere::utils::Color;
using quillmere::utils::f32x4_ne;
using quillmere::utils::parse_hex_channel_unit;

struct ChannelCase {
  const char* name;
  const char* text;
  // None means the text must be refused. Otherwise this is the byte divided by 255: 7C is 7 · 16 +
  // 12 = 124, so 124/255.
  std::optional<float> expected;
};

const ChannelCase channel_cases[] = {
    {"two upper-case digits", "7C", 124.0f / 255.0f},
    {"two lower-case digits", "ff", 1.0f},
    {"one digit", "f", 15.0f / 255.0f},
    {"zero", "00", 0.0f},
    {"leading zeros still fit", "000FF", 1.0f},
    {"empty", "", std::nullopt},
    {"not a digit", "G0", std::nullopt},
    {"a sign is no digit", "+f", std::nullopt},
    {"a hash is no digit", "#f", std::nullopt},
    {"above a byte", "100", std::nullopt},
    {"a long run does not wrap", "10000000000", std::nullopt},
};

TEST(ParseHexChannelUnit, ReadsOneByteOfDigitsOnly) {
  for (const auto& c : channel_cases) {
    const auto value = parse_hex_channel_unit(c.text);
    // A mismatch must end the test here: a value with no expectation would make the comparison
    // below dereference an empty optional.
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.name;
    if (value) {
      EXPECT_FLOAT_EQ(*value, *c.expected) << c.name;
    }
  }
}

TEST(F32x4Ne, ComparesEveryChannelAndCountsNanAsDifferent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(f32x4_ne(Color{0.1f, 0.2f, 0.3f, 1.0f}, Color{0.1f, 0.2f, 0.3f, 1.0f}));
  EXPECT_TRUE(f32x4_ne(Color{0.1f, 0.2f, 0.3f, 1.0f}, Color{0.1f, 0.2f, 0.3f, 0.5f}));
  EXPECT_TRUE(f32x4_ne(Color{0.1f, 0.2f, 0.3f, 1.0f}, Color{0.1f, 0.25f, 0.3f, 1.0f}));
  EXPECT_TRUE(f32x4_ne(Color{nan, 0.2f, 0.3f, 1.0f}, Color{nan, 0.2f, 0.3f, 1.0f}));
}

}  // namespace
