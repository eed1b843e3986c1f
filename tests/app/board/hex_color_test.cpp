/*
 * Checks the lenient reading of hex colours: parse_hex_color turns the first three pairs of digits
 * into channels from 0 to 1, and hex_byte_at reads one pair at a byte offset. Neither reports an
 * error; a pair that cannot be read counts as 0.
 */
#include "kavelo/app/board/hex_color.hpp"

#include <gtest/gtest.h>

namespace kavelo::app {
namespace {

TEST(ParseHexColor, ReadsThePairsAfterAnyLeadingHashes) {
  struct Row {
    const char* text;
    float r, g, b;
  };
  // "#abc" is not the short form of "#aabbcc": ab is read as 171, and the lone c gives 0.
  const Row rows[] = {
      {"#ff8000", 1.0F, 128.0F / 255.0F, 0.0F},
      {"ff8000", 1.0F, 128.0F / 255.0F, 0.0F},
      {"##ff8000", 1.0F, 128.0F / 255.0F, 0.0F},
      {"#abc", 171.0F / 255.0F, 0.0F, 0.0F},  // the second pair is incomplete
      {"#zz0000", 0.0F, 0.0F, 0.0F},
      {"#FFFFFFAA", 1.0F, 1.0F, 1.0F},  // the fourth pair is ignored
      {"", 0.0F, 0.0F, 0.0F},
      {"none", 0.0F, 0.0F, 0.0F},
      {"#1F4FD6", 31.0F / 255.0F, 79.0F / 255.0F, 214.0F / 255.0F},
  };
  for (const Row& row : rows) {
    const auto color = parse_hex_color(row.text);
    EXPECT_FLOAT_EQ(color.r, row.r) << row.text;
    EXPECT_FLOAT_EQ(color.g, row.g) << row.text;
    EXPECT_FLOAT_EQ(color.b, row.b) << row.text;
    // Alpha stays 1 even when the text has a fourth pair.
    EXPECT_FLOAT_EQ(color.a, 1.0F) << row.text;
  }
}

TEST(HexByteAt, ZeroWhenShortOrNotHexOrInsideACharacter) {
  EXPECT_EQ(hex_byte_at("ff", 0), 255);
  EXPECT_EQ(hex_byte_at("f", 0), 0);
  EXPECT_EQ(hex_byte_at("ff", 1), 0);
  EXPECT_EQ(hex_byte_at("ff", 5), 0);
  EXPECT_EQ(hex_byte_at("é0", 0), 0);   // the first two bytes are one character
  EXPECT_EQ(hex_byte_at("é0", 1), 0);   // starts inside a character
  EXPECT_EQ(hex_byte_at("0x", 0), 0);
}

}  // namespace
}  // namespace kavelo::app
