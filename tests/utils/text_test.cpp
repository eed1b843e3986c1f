/*
 * Tests the text helpers for trimming, ASCII case, hexadecimal digits and percent escapes. Most
 * tests are tables of inputs with the exact result, chosen at the edges: empty text, bytes just
 * outside a range, cut or malformed sequences. The helpers work on bytes, so non-ASCII text has to
 * pass unchanged through those that deal with ASCII only. Encoding and decoding are also checked
 * against each other.
 */
#include "quillmere/utils/text.hpp"

#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

namespace {

using namespace quillmere::utils;

TEST(Trim, RemovesOnlyTheNamedBlanksAtEachEnd) {
  // Each row gives the result of all three functions for one text. Some literals are split in two
  // because a following "a" is itself a hexadecimal digit and would be read into the escape.
  const struct {
    const char* name;
    std::string_view text;
    // A set of bytes, not a sequence: they are removed in whatever order they occur.
    std::string_view blanks;
    std::string_view leading;
    std::string_view trailing;
    std::string_view both;
  } rows[] = {
      {"Empty", "", spaces_and_tabs, "", "", ""},
      {"OnlyBlanks", " \t ", spaces_and_tabs, "", "", ""},
      {"BlanksAroundWords", "\t a b \t", spaces_and_tabs, "a b \t", "\t a b", "a b"},
      {"InnerBlanksStay", "a \t b", spaces_and_tabs, "a \t b", "a \t b", "a \t b"},
      {"ReturnIsNoSpaceOrTab", "\r a \n", spaces_and_tabs, "\r a \n", "\r a \n", "\r a \n"},
      {"AsciiWhiteSpace", "\v\f\r\n a\t\r\n", ascii_white_space, "a\t\r\n", "\v\f\r\n a", "a"},
      {"NoBreakSpaceIsNotAscii", "\xC2\xA0" "a", ascii_white_space, "\xC2\xA0" "a", "\xC2\xA0" "a", "\xC2\xA0" "a"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(trim_leading(row.text, row.blanks), row.leading);
    EXPECT_EQ(trim_trailing(row.text, row.blanks), row.trailing);
    EXPECT_EQ(trim(row.text, row.blanks), row.both);
  }
}

// A loose decoder would read the overlong C0 A0 as U+0020 and trim it, but here it stays. Trimming
// from the end stops at a byte that is no character, so "a \xFF " loses its last space and keeps
// the one before the FF.
TEST(TrimUnicodeWhiteSpace, DecodesStrictly) {
  const struct {
    const char* name;
    std::string_view text;
    std::string_view trimmed;
  } rows[] = {
      {"Empty", "", ""},
      {"AsciiSpaces", " \t\n a \r", "a"},
      {"NoBreakAndIdeographicSpaces", "\xC2\xA0\xE3\x80\x80" "a" "\xE2\x80\x83", "a"},
      {"InnerSpaceStays", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
      {"OnlyWhiteSpace", "\xE2\x80\xA8 \xC2\x85", ""},
      {"OverlongSpaceIsNoSpace", "\xC0\xA0" "a", "\xC0\xA0" "a"},
      {"StrayByteStaysAtTheEnd", "a \xFF ", "a \xFF"},
      {"TruncatedSequenceStays", " \xE3\x80", "\xE3\x80"},
      {"ZeroWidthSpaceIsNotWhiteSpace", "\xE2\x80\x8B", "\xE2\x80\x8B"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(trim_unicode_white_space(row.text), row.trimmed);
    // The two functions have to agree: text is blank exactly when trimming leaves nothing, so a
    // cut sequence is not blank.
    EXPECT_EQ(is_blank(row.text), row.trimmed.empty());
  }
}

TEST(AsciiLower, LowersOnlyAsciiLetters) {
  EXPECT_EQ(ascii_lower("Content-Type: TEXT/Html"), "content-type: text/html");
  // The characters @ [ ` { sit directly beside the letter ranges in ASCII, so a bound off by one
  // would show here.
  EXPECT_EQ(ascii_lower("\xD0\x91Z@[`{"), "\xD0\x91z@[`{");
}

TEST(AsciiBlank, OnlyTheAsciiWhiteSpace) {
  const std::pair<const char*, bool> cases[] = {
      {"", true}, {" \t\n\v\f\r", true}, {" x ", false}, {"\xC2\xA0", false}, {"\xE2\x80\x83", false}};
  for (const auto& [text, blank] : cases) {
    EXPECT_EQ(quillmere::utils::is_ascii_blank(text), blank) << '"' << text << '"';
  }
  EXPECT_TRUE(quillmere::utils::is_ascii_white_space('\v'));
  // Looking the byte up in a C string of blanks could match the terminator, so NUL is checked by
  // itself.
  EXPECT_FALSE(quillmere::utils::is_ascii_white_space('\0'));
  EXPECT_EQ(quillmere::utils::ascii_lower('Q'), 'q');
  // A byte above 0x7F is negative where char is signed, and must still come back unchanged.
  EXPECT_EQ(quillmere::utils::ascii_lower('\xD0'), '\xD0');
}

TEST(HexDigitValue, BothCasesAndNothingElse) {
  EXPECT_EQ(hex_digit_value('0'), 0);
  EXPECT_EQ(hex_digit_value('9'), 9);
  EXPECT_EQ(hex_digit_value('a'), 10);
  EXPECT_EQ(hex_digit_value('F'), 15);
  // Neighbours of the three digit ranges, then a sign, a space and a non-ASCII byte.
  for (const char c : std::string_view("gG/:@`+ \x80")) EXPECT_EQ(hex_digit_value(c), -1) << static_cast<int>(c);
}

TEST(PercentEncode, KeepsOnlyUnreservedBytes) {
  EXPECT_EQ(percent_encode("AZaz09-._~"), "AZaz09-._~");
  // The percent sign has to be escaped too, or decoding could not tell it from the start of an
  // escape.
  EXPECT_EQ(percent_encode("a b/c?d=e&f+g%"), "a%20b%2Fc%3Fd%3De%26f%2Bg%25");
  EXPECT_EQ(percent_encode("\xD0\x91\xFF"), "%D0%91%FF");
  // The explicit length keeps the NUL, which would otherwise make the text empty.
  EXPECT_EQ(percent_encode(std::string_view("\0", 1)), "%00");
}

// One bad escape refuses the whole text and gives no partial result. With plus_is_space, "a+b%2B"
// becomes "a b+": only a literal plus turns into a space, so the replacement cannot be made after
// the escapes are decoded. "%+1" is refused although a general number parser might accept the
// sign.
TEST(PercentDecode, RefusesMalformedEscapes) {
  const struct {
    const char* name;
    std::string_view text;
    bool plus_is_space;
    std::optional<std::string> decoded;
  } rows[] = {
      {"Plain", "abc", false, "abc"},
      {"Escapes", "a%20b%2fc%2F", false, "a b/c/"},
      {"PlusKept", "a+b", false, "a+b"},
      {"PlusAsSpace", "a+b%2B", true, "a b+"},
      {"EscapeAtTheEnd", "%41", false, "A"},
      {"CutShortByOne", "a%4", false, std::nullopt},
      {"CutShortByTwo", "a%", false, std::nullopt},
      {"NotHexadecimal", "%G1", false, std::nullopt},
      {"SignIsNoDigit", "%+1", false, std::nullopt},
      {"NulByte", "%00", false, std::string(1, '\0')},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(percent_decode(row.text, row.plus_is_space), row.decoded);
  }
}

TEST(PercentDecode, UndoesPercentEncode) {
  const std::string text = "Доска 1/2 & \"x\"+y%";
  EXPECT_EQ(percent_decode(percent_encode(text), false), text);
}

}  // namespace
