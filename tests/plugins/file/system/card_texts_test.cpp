/*
 * Checks the two pure text functions behind a card: the readable file size and the file name cut
 * to fit its box. They need no world, so the tests call them directly with numbers and strings.
 */
#include "system/card_texts.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quillmere::plugins::file {
namespace {

TEST(CardSizeText, BytesThenBinaryUnitsWithTwoOneOrNoDecimals) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  constexpr std::uint64_t kib = 1024;
  // The unit is chosen before rounding, so 1048575 bytes is 1023.999 KB and shows as 1024 KB.
  // Values below 10 get two decimals, those below 100 one, and larger ones none. TB is the last
  // unit, so 5 * 1024 TB stays 5120 TB.
  const std::vector<Case> cases = {
      {0, ""},
      {1, "1 B"},
      {512, "512 B"},
      {1023, "1023 B"},
      {1024, "1.00 KB"},
      {1536, "1.50 KB"},
      {10240, "10.0 KB"},
      {102400, "100 KB"},
      {1048575, "1024 KB"},
      {1048576, "1.00 MB"},
      {static_cast<std::uint64_t>(12.5 * kib * kib), "12.5 MB"},
      {3 * kib * kib * kib, "3.00 GB"},
      {5 * kib * kib * kib * kib * kib, "5120 TB"},
      {UINT64_MAX, "16777216 TB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(size_text(c.bytes), c.text);
  }
}

// The default card's name box: 240 wide at font 16.38 holds 26 characters a line, 52 in all.
constexpr float default_name_width = 240.0f;
constexpr float default_name_font = 16.38f;

// Repeats a string and not a char, because the Cyrillic letter takes two bytes in UTF-8.
std::string repeated(const std::string& piece, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += piece;
  return out;
}

TEST(CardNameText, TwoLinesWholeThenCutWithAnEllipsis) {
  EXPECT_EQ(shown_file_name(repeated("a", 52), default_name_width, default_name_font), repeated("a", 52));
  // The ellipsis takes one of the 52 places, which leaves 51 letters.
  EXPECT_EQ(shown_file_name(repeated("a", 53), default_name_width, default_name_font), repeated("a", 51) + "\u2026");
  EXPECT_EQ(shown_file_name(repeated("ж", 52), default_name_width, default_name_font), repeated("ж", 52))
      << "characters are code points, not bytes";
  EXPECT_EQ(shown_file_name(repeated("ж", 60), default_name_width, default_name_font), repeated("ж", 51) + "\u2026")
      << "the cut never splits a character";
  EXPECT_EQ(shown_file_name("", default_name_width, default_name_font), "");
}

TEST(CardNameText, NothingFitsInABoxNarrowerThanOneCharacter) {
  EXPECT_EQ(shown_file_name("plan.pdf", 5.0f, 16.0f), "");
  EXPECT_EQ(shown_file_name("plan.pdf", -10.0f, 16.0f), "") << "a negative count is none";
  EXPECT_EQ(shown_file_name("plan.pdf", 9.0f, 16.0f), "p\u2026") << "one a line: the first and the ellipsis";
}

}  // namespace
}  // namespace quillmere::plugins::file
