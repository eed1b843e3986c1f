/*
 * Tests the small conversions between the JSON form of a frame's values and the numbers behind
 * them: the word none, colours, stroke styles and percentages. The colour, style and percentage
 * readers answer nullopt when there is nothing usable, except that an unknown style name counts as
 * solid. The colour and percentage writers have no such answer; they bring out-of-range and NaN
 * input into range first.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/frame_values.hpp"

namespace quillmere::plugins::frame {
namespace {

using nlohmann::json;
using utils::Color;

// Blanks are not trimmed, and the length must match as well as the letters.
TEST(FrameValues, NoneKeywordIsFourLettersInAnyCase) {
  struct Case {
    const char* text;
    bool none;
  };
  const std::vector<Case> cases = {
      {"none", true}, {"None", true}, {"NONE", true}, {"nOnE", true},
      {"nonE ", false}, {" none", false}, {"non", false}, {"", false}, {"nono", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_none_keyword(c.text), c.none) << '"' << c.text << '"';
}

// A null pointer stands for a missing value, which is not the same as a value holding JSON null.
// Neither counts as none.
TEST(FrameValues, NoneValueIsOnlyAPresentText) {
  const json text = "NONE";
  const json number = 0;
  const json null = nullptr;
  EXPECT_TRUE(is_none_value(&text));
  EXPECT_FALSE(is_none_value(&number));
  EXPECT_FALSE(is_none_value(&null));
  EXPECT_FALSE(is_none_value(nullptr));
}

// Leading '#' characters are dropped and the length of the rest decides the layout: up to six
// characters are a 24-bit RGB number, seven or eight a 32-bit RGBA one. So "FFF" is 0x000FFF, with
// red 0, green 15 and blue 255, and "+FF0000" is 0x00FF0000, with green 255 and alpha 0. Nine
// digits do not fit into 32 bits.
TEST(FrameValues, ColourTextsReadAsOneHexadecimalNumber) {
  struct Case {
    const char* name;
    std::optional<std::string> text;
    std::optional<Color> expected;
  };
  const std::vector<Case> cases = {
      {"no short form", "#FFF", Color{0.0f, 15.0f / 255.0f, 1.0f, 1.0f}},
      {"without '#'", "FF0000", Color{1.0f, 0.0f, 0.0f, 1.0f}},
      {"two '#'", "##FF0000", Color{1.0f, 0.0f, 0.0f, 1.0f}},
      {"lower case", "#00ff00", Color{0.0f, 1.0f, 0.0f, 1.0f}},
      {"with alpha", "#FF000080", Color{1.0f, 0.0f, 0.0f, 128.0f / 255.0f}},
      // The sign counts towards the length, so seven characters read as RGBA.
      {"sign makes RGBA", "+FF0000", Color{0.0f, 1.0f, 0.0f, 0.0f}},
      {"sign in RGB", "+FF00", Color{0.0f, 1.0f, 0.0f, 1.0f}},
      {"not hexadecimal", "#GG0000", std::nullopt},
      {"a colour name", "red", std::nullopt},
      {"empty", "", std::nullopt},
      {"only '#'", "##", std::nullopt},
      {"only a sign", "+", std::nullopt},
      {"two signs", "++FF", std::nullopt},
      {"minus", "-FF", std::nullopt},
      {"0x prefix", "0xFF", std::nullopt},
      {"trailing blank", "#FF0000 ", std::nullopt},
      {"nine digits", "#FFFFFFFFF", std::nullopt},
      {"none keyword", "None", std::nullopt},
      {"no text", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    EXPECT_EQ(parse_frame_color(text), c.expected) << c.name;
  }
}

// Absent and unknown differ: nullopt for the first, 0 for the second. Letter case counts, so
// "Dashed" is unknown. On the way back an unknown number is written as solid.
TEST(FrameValues, StrokeStyleNamesMatchExactly) {
  struct Case {
    std::optional<std::string> text;
    std::optional<std::uint32_t> style;
  };
  const std::vector<Case> cases = {
      {"dashed", 1u}, {"dotted", 2u}, {"wavy", 3u}, {"solid", 0u}, {"Dashed", 0u}, {"", 0u}, {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    const auto text = c.text ? std::optional<std::string_view>(*c.text) : std::nullopt;
    EXPECT_EQ(parse_frame_stroke_style(text), c.style) << c.text.value_or("<none>");
  }
  EXPECT_EQ(stroke_style_name(3), "wavy");
  EXPECT_EQ(stroke_style_name(1), "dashed");
  EXPECT_EQ(stroke_style_name(2), "dotted");
  EXPECT_EQ(stroke_style_name(0), "solid");
  EXPECT_EQ(stroke_style_name(42), "solid");
}

// Each channel is scaled by 255 and rounded: 0.98 gives 249.9, so 250 or FA; 0.25 gives 63.75, so
// 64 or 40; 0.5 gives 127.5, so 128 or 80. NaN ends as 00.
TEST(FrameValues, HexColourRoundsHalvesAwayFromZeroAndClamps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    Color color;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {"default fill", {0.98f, 0.98f, 0.98f, 0.3f}, "#FAFAFA"},
      {"default stroke", {0.25f, 0.25f, 0.25f, 1.0f}, "#404040"},
      {"half rounds up", {1.0f, 0.0f, 0.5f, 1.0f}, "#FF0080"},
      {"out of range and NaN", {2.0f, -1.0f, nan, 1.0f}, "#FF0000"},
      {"alpha not written", {0.0f, 0.0f, 0.0f, 0.0f}, "#000000"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_hex_color(c.color), c.expected) << c.name;
}

// 0.125 is exactly 12.5 percent, so it shows that a half goes up, to 13.
TEST(FrameValues, WrittenPercentages) {
  EXPECT_EQ(alpha_percent(0.125f), 13);
  EXPECT_EQ(alpha_percent(0.3f), 30);
  EXPECT_EQ(alpha_percent(1.5f), 100);
  EXPECT_EQ(alpha_percent(-0.2f), 0);
  EXPECT_EQ(alpha_percent(std::numeric_limits<float>::quiet_NaN()), 0);
}

// The JSON type decides, not only the value: 50 is read as 0.5, but 50.0 is refused because it is
// stored as floating point. Values above 100 are cut to an alpha of 1, whereas negative ones are
// refused and not cut to 0.
TEST(FrameValues, OnlyNonNegativeJsonIntegersArePercentages) {
  struct Case {
    const char* name;
    json value;
    std::optional<float> alpha;
  };
  const std::vector<Case> cases = {
      {"half", 50, 0.5f},
      {"zero", 0, 0.0f},
      {"above 100", 150, 1.0f},
      {"integral float", 50.0, std::nullopt},
      {"fraction", 50.5, std::nullopt},
      {"negative", -5, std::nullopt},
      {"text", "50", std::nullopt},
      {"null", nullptr, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(percent_alpha(&c.value), c.alpha) << c.name;
  EXPECT_EQ(percent_alpha(nullptr), std::nullopt);
}

}  // namespace
}  // namespace quillmere::plugins::frame
