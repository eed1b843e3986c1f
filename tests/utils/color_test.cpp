/*
 * Pins down how colors are read from JSON values and hexadecimal text, and how they are written
 * back as #RRGGBB. The JSON cases go through the real JSON parser, so strings, numbers, objects
 * and null reach the color parser as a configuration file would deliver them. The two integer
 * parsers are tested apart because their rules differ: the 32-bit one skips leading hashes, the
 * 8-bit one refuses them.
 */
#include "quillmere/utils/color.hpp"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using quillmere::utils::Color;
using quillmere::utils::format_hex_rgb;
using quillmere::utils::parse_color;
using quillmere::utils::parse_hex_u32;
using quillmere::utils::parse_hex_u8;

struct ColorCase {
  const char* name;
  // Raw JSON text, so a color name needs its own quotes inside the literal. None is not the same
  // as the text null: a missing value gives opaque black, a JSON null is an error.
  std::optional<const char*> json;  // none: no value at all
  std::optional<Color> expected;
  // Compared in full when no color is expected; successful rows leave it empty and it is not read.
  const char* error = "";
};

// Packed numbers are read as 0xRRGGBB: 16711680 is 0xFF0000, plain red. 4278190335 is 0xFF0000FF,
// whose top byte is dropped, leaving opaque blue. 4294967296 is 2^32, one past the largest
// accepted number. Object channels are taken as they stand, so 255 stays 255, while a channel that
// is no number or does not fit a float falls back to 0, or to 1 for alpha.
const ColorCase color_cases[] = {
    {"missing value is opaque black", std::nullopt, Color{0, 0, 0, 1}},
    {"hash hex", R"("#FF8000")", Color{1, 128 / 255.0f, 0, 1}},
    {"hex without hash", R"("ff8000")", Color{1, 128 / 255.0f, 0, 1}},
    {"several hashes", R"("##ff8000")", Color{1, 128 / 255.0f, 0, 1}},
    {"eight digits carry alpha", R"("#11223344")", Color{17 / 255.0f, 34 / 255.0f, 51 / 255.0f, 68 / 255.0f}},
    {"name ignores case", R"("White")", Color{1, 1, 1, 1}},
    {"transparent name", R"("TRANSPARENT")", Color{0, 0, 0, 0}},
    {"green name", R"("green")", Color{0, 1, 0, 1}},
    {"packed red", "16711680", Color{1, 0, 0, 1}},
    {"packed ignores top byte", "4278190335", Color{0, 0, 1, 1}},
    {"object with r only", R"({"r": 0.5})", Color{0.5f, 0, 0, 1}},
    {"object is not scaled", R"({"r": 255, "a": 0.25})", Color{255, 0, 0, 0.25f}},
    {"object ignores non-numbers", R"({"r": "1", "g": 0.5, "x": 3})", Color{0, 0.5f, 0, 1}},
    {"object beyond the float range takes the defaults", R"({"r": 1e300, "g": -1e39, "b": 3.4028235e38, "a": 3.5e38})",
     Color{0, 0, std::numeric_limits<float>::max(), 1}},
    {"short hex", R"("#fff")", std::nullopt, "Invalid hex color length: #fff (expected RRGGBB or RRGGBBAA)"},
    {"bad hex digit", R"("#ff80zz")", std::nullopt, "Invalid hex color: #ff80zz"},
    {"out of range", "4294967296", std::nullopt, "Numeric color out of range: 4294967296"},
    {"negative number", "-1", std::nullopt, "Invalid numeric color: -1"},
    {"fraction", "1.5", std::nullopt, "Invalid numeric color: 1.5"},
    {"null", "null", std::nullopt, "Invalid color format"},
    {"boolean", "true", std::nullopt, "Invalid color format"},
    {"array", "[1, 0, 0]", std::nullopt, "Invalid color format"},
};

TEST(ParseColor, Table) {
  for (const auto& c : color_cases) {
    std::optional<nlohmann::json> value;
    if (c.json) value = nlohmann::json::parse(*c.json);
    // The parser takes a pointer, and null stands for a missing value. The optional lives outside
    // the call, so the pointer stays valid while parsing.
    const auto result = parse_color(value ? &*value : nullptr);
    if (c.expected) {
      // Ends the test before the channels are read, and prints the parser's message for the
      // failing row.
      ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error();
      EXPECT_FLOAT_EQ(result->r, c.expected->r) << c.name;
      EXPECT_FLOAT_EQ(result->g, c.expected->g) << c.name;
      EXPECT_FLOAT_EQ(result->b, c.expected->b) << c.name;
      EXPECT_FLOAT_EQ(result->a, c.expected->a) << c.name;
    } else {
      ASSERT_FALSE(result.has_value()) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

TEST(ParseColor, SignedNonNegativeIntegerIsPacked) {
  // Values built in code (not parsed) hold non-negative integers as signed.
  const auto result = parse_color(nlohmann::json(static_cast<int>(0x00FF00)));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(*result, (Color{0, 1, 0, 1}));
}

struct HexByteCase {
  const char* name;
  std::string_view text;
  std::optional<std::uint8_t> expected;
};

// One leading plus is accepted and the value, not the digit count, sets the limit: 000ff is 255
// and passes, 100 is 256 and fails.
TEST(ParseHexU8, Table) {
  const HexByteCase cases[] = {
      {"two digits", "ff", 0xFF},
      {"upper case", "7F", 0x7F},
      {"one digit", "a", 0x0A},
      {"leading zeros", "000ff", 0xFF},
      {"plus sign", "+10", 0x10},
      {"empty", "", std::nullopt},
      {"lone sign", "+", std::nullopt},
      {"minus sign", "-1", std::nullopt},
      {"hash is not skipped", "#ff", std::nullopt},
      {"bad digit", "fg", std::nullopt},
      {"above a byte", "100", std::nullopt},
      {"inner space", "f f", std::nullopt},
  };
  for (const HexByteCase& c : cases) EXPECT_EQ(parse_hex_u8(c.text), c.expected) << c.name;
}

struct HexWordCase {
  const char* name;
  std::string_view text;
  std::optional<std::uint32_t> expected;
};

// Leading zeros do not count against the 32 bits, so the ten digits 0000000012 give 0x12, while
// the nine digits 123456789 need 33 bits or more and are refused.
TEST(ParseHexU32, Table) {
  const HexWordCase cases[] = {
      {"six digits", "1E88E5", 0x1E88E5u},
      {"lower case", "1e88e5", 0x1E88E5u},
      {"eight digits", "1E88E580", 0x1E88E580u},
      {"the largest value", "FFFFFFFF", 0xFFFFFFFFu},
      {"leading zeros past eight digits", "0000000012", 0x12u},
      {"plus sign", "+12", 0x12u},
      {"hashes are skipped", "##12", 0x12u},
      {"empty", "", std::nullopt},
      {"a lone hash", "#", std::nullopt},
      {"lone sign", "+", std::nullopt},
      {"two signs", "++1", std::nullopt},
      {"minus sign", "-1", std::nullopt},
      {"bad digit", "GG0000", std::nullopt},
      {"above 32 bits", "123456789", std::nullopt},
      {"inner space", "1E 88", std::nullopt},
  };
  for (const HexWordCase& c : cases) EXPECT_EQ(parse_hex_u32(c.text), c.expected) << c.name;
}

TEST(FormatHexRgb, RoundsClampsAndDropsAlpha) {
  EXPECT_EQ(format_hex_rgb(Color{1.0f, 0.5f, 0.0f, 0.2f}), "#FF8000") << "0.5 · 255 = 127.5 rounds up";
  // Out-of-range channels are clamped before scaling: 1.2 becomes FF and -0.1 becomes 00. NaN is
  // written as 00 too.
  EXPECT_EQ(format_hex_rgb(Color{1.2f, -0.1f, std::nanf(""), 1.0f}), "#FF0000");
}

}  // namespace
