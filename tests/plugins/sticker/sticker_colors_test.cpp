/*
 * Checks how a JSON colour value becomes a utils::Color, once for the note's body and once for its
 * text. Both tests send a table of named cases through one parser, compare channel by channel with
 * expect_color and end with a null pointer, which stands for an absent field. The parsers part
 * ways on eight digits: the body colour takes the last byte as alpha, the text colour drops the
 * first byte and stays opaque.
 */
#include <gtest/gtest.h>

#include <vector>

#include <nlohmann/json.hpp>

#include "model/sticker_colors.hpp"

namespace quillmere::plugins::sticker {
namespace {

using nlohmann::json;

// 0xF7 gives 247 / 255 ≈ 0.9686, which EXPECT_FLOAT_EQ tells apart from the 0.969 in the default
// yellow, so a parsed #FFF7AE can't pass for the fallback.
constexpr float byte(unsigned value) { return static_cast<float>(value) / 255.0f; }

void expect_color(const utils::Color& actual, const utils::Color& expected, const char* name) {
  EXPECT_FLOAT_EQ(actual.r, expected.r) << name;
  EXPECT_FLOAT_EQ(actual.g, expected.g) << name;
  EXPECT_FLOAT_EQ(actual.b, expected.b) << name;
  EXPECT_FLOAT_EQ(actual.a, expected.a) << name;
}

TEST(StickerColor, ReadsHexTextAndObjectsAndFallsBackToYellow) {
  struct Case {
    const char* name;
    json value;
    utils::Color expected;
  };
  // The number behind the digits decides, not their count: #FFF is 0x000FFF, so red is 0 and green
  // 0x0F, and the sixteen digits hold just 0xFF0000, an opaque red. 1FFFFFFFF needs 33 bits and
  // falls back, as does 1e39, which is above the largest float.
  const std::vector<Case> cases = {
      {"six digits", "#FFF7AE", {1.0f, byte(0xF7), byte(0xAE), 1.0f}},
      {"eight digits are RRGGBBAA", "#80FF0000", {byte(0x80), 1.0f, 0.0f, 0.0f}},
      {"three digits are a number, not a short form", "#FFF", {0.0f, byte(0x0F), 1.0f, 1.0f}},
      {"every leading # is skipped", "##00ff00", {0.0f, 1.0f, 0.0f, 1.0f}},
      {"no # at all", "0000FF", {0.0f, 0.0f, 1.0f, 1.0f}},
      {"leading zeros count by value", "#0000000000FF0000", {1.0f, 0.0f, 0.0f, 1.0f}},
      {"wider than 32 bits", "#1FFFFFFFF", sticker_yellow},
      {"a colour name", "red", sticker_yellow},
      {"a sign", "+FF0000", sticker_yellow},
      {"only #", "#", sticker_yellow},
      {"empty", "", sticker_yellow},
      {"a number", 0xFF0000, sticker_yellow},
      {"null", nullptr, sticker_yellow},
      {"object channels unscaled, the rest yellow", {{"r", 0.5}}, {0.5f, 0.969f, 0.682f, 1.0f}},
      {"object with every channel", {{"r", 0.1}, {"g", 0.2}, {"b", 0.3}, {"a", 0.4}}, {0.1f, 0.2f, 0.3f, 0.4f}},
      {"object channel that is text", {{"g", "1"}}, sticker_yellow},
      {"object channel beyond a float", {{"b", 1e39}}, sticker_yellow},
  };
  for (const Case& c : cases) expect_color(parse_sticker_color(&c.value), c.expected, c.name);
  // A null pointer is a different input from the JSON null in the table, which arrives as a valid
  // pointer.
  expect_color(parse_sticker_color(nullptr), sticker_yellow, "missing");
}

TEST(StickerTextColor, TakesTheLowestThreeBytes) {
  struct Case {
    const char* name;
    json value;
    utils::Color expected;
  };
  // #ABCDEF12 keeps CD, EF and 12.
  const std::vector<Case> cases = {
      {"six digits", "#336699", {byte(0x33), byte(0x66), byte(0x99), 1.0f}},
      {"eight digits drop the highest byte", "#ABCDEF12", {byte(0xCD), byte(0xEF), byte(0x12), 1.0f}},
      {"not hexadecimal", "#GG0000", default_sticker_text_color},
      {"a number", 0x336699, default_sticker_text_color},
      {"empty", "", default_sticker_text_color},
  };
  for (const Case& c : cases) expect_color(sticker_text_color(&c.value), c.expected, c.name);
  expect_color(sticker_text_color(nullptr), default_sticker_text_color, "missing");
}

}  // namespace
}  // namespace quillmere::plugins::sticker
