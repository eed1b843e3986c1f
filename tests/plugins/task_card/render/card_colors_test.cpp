/*
 * Checks how card colours are read from text and which text colour goes on a fill. The cases run
 * from a single hexadecimal channel to a whole colour with its fallback, and on to the choice
 * between dark and white ink, which reads its fill by the same rules. They are tables that call
 * plain functions, with no state shared between them.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "render/card_colors.hpp"

namespace quillmere::plugins::task_card {
namespace {

// The tolerance lets rounded expectations stand for exact bytes: 0.667 is accepted for 0xaa / 255
// = 0.66667.
void expect_color(const utils::Color& actual, const utils::Color& expected, const std::string& what) {
  EXPECT_NEAR(actual.r, expected.r, 1e-3) << what;
  EXPECT_NEAR(actual.g, expected.g, 1e-3) << what;
  EXPECT_NEAR(actual.b, expected.b, 1e-3) << what;
  EXPECT_FLOAT_EQ(actual.a, expected.a) << what;
}

TEST(ParseTaskCardColor, ReadsShortAndLongFormsElseFallsBack) {
  // The default blue is close to #4c6fff but not equal to it: 0x6f / 255 is 0.435 against 0.44,
  // more than the tolerance. A case that was read and one that fell back can therefore be told
  // apart.
  const utils::Color fallback{0.30f, 0.44f, 1.00f, 1.0f};
  struct Case {
    const char* name;
    std::string text;
    utils::Color expected;
  } cases[] = {
      {"three digits repeat each digit", "#abc", {0.667f, 0.733f, 0.8f, 1.0f}},
      {"blanks and several hashes are stripped", "  ##4c6fff ", {0x4c / 255.0f, 0x6f / 255.0f, 1.0f, 1.0f}},
      {"no hash at all", "FF0000", {1.0f, 0.0f, 0.0f, 1.0f}},
      {"upper and lower case digits", "#aBcDeF", {0xab / 255.0f, 0xcd / 255.0f, 0xef / 255.0f, 1.0f}},
      {"five digits", "#12345", fallback},
      {"eight digits with alpha", "#11223344", fallback},
      {"a colour name", "red", fallback},
      {"a non-ASCII character", "#\xC3\xA9\xC3\xA9" "ab", fallback},
      {"a lone e with acute accent", "\xC3\xA9", fallback},
      {"a sign inside a pair", "#+f0000", fallback},
      {"empty", "", fallback},
      {"only hashes", "###", fallback},
  };
  // The non-ASCII case has six bytes after the hash, so counting bytes is not enough and the
  // digits themselves must be checked.
  for (const Case& c : cases) expect_color(parse_task_card_color(c.text), c.expected, c.name);
}

// The limit is on the value, not on the length: "00ff" is 255 and reads as 1, while "100" is 256
// and is refused. A leading plus is accepted here, so the colour parser has to reject "#+f0000" on
// its own.
TEST(ParseHexChannelUnit, ReadsOneByteOfHexadecimal) {
  struct Case {
    const char* text;
    std::optional<float> expected;
  } cases[] = {
      {"ff", 1.0f}, {"+ff", 1.0f}, {"0", 0.0f}, {"7f", 127.0f / 255.0f}, {"00ff", 1.0f},
      {"100", std::nullopt}, {"", std::nullopt}, {"+", std::nullopt}, {"-1", std::nullopt},
      {"g0", std::nullopt}, {"#ff", std::nullopt}, {" ff", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto value = parse_hex_channel_unit(c.text);
    // ASSERT ends the test on a mismatch, so when a value is present below, the expected one is
    // present too.
    ASSERT_EQ(value.has_value(), c.expected.has_value()) << c.text;
    if (value) {
      EXPECT_FLOAT_EQ(*value, *c.expected) << c.text;
    }
  }
}

TEST(ContrastTextColor, DarkOverLightFillsAndWhiteOverDarkOnes) {
  const utils::Color dark{0.10f, 0.12f, 0.16f, 1.0f};
  const utils::Color white{1.0f, 1.0f, 1.0f, 1.0f};
  struct Case {
    const char* fill;
    utils::Color expected;
  } cases[] = {
      {"#FFFFFF", dark}, {"#333333", white}, {"#94A3B8", dark},
      {"#4C6FFF", white},  // the default card colour
      {"#22C55E", white}, {"#EAB308", dark},
      {"not a colour", white},  // read as the default blue
  };
  // The grey #94A3B8, which the status badge falls back to, takes dark ink, while the green
  // #22C55E still takes white.
  for (const Case& c : cases) expect_color(contrast_text_color(c.fill), c.expected, c.fill);
}

}  // namespace
}  // namespace quillmere::plugins::task_card
