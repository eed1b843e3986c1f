/*
 * Tests the UTF-8 helpers: validating, appending, decoding, repairing, counting and finding where
 * characters start. Validation and decoding are strict, refusing overlong forms, surrogates,
 * values above U+10FFFF and cut sequences. The lead-byte and counting helpers look at bit patterns
 * alone, so they give answers for malformed bytes too. The tables use escaped bytes so that each
 * input is exact.
 */
#include "quillmere/utils/utf8.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

namespace {

struct Utf8ValidityCase {
  const char* name;
  std::string bytes;
  bool valid;
};

// The refused rows are forms a loose decoder would accept: C0 AF would give the slash 0x2F in two
// bytes, ED A0 80 the surrogate U+D800, and F4 90 80 80 the value 0x110000, one past the last code
// point.
TEST(Utf8, ValidatesStrictly) {
  const Utf8ValidityCase cases[] = {
      {"empty", "", true},
      {"ascii", "board", true},
      {"cyrillic", "\xD0\x91\xD0\xB5\xD0\xB7", true},
      {"four byte", "\xF0\x9F\x98\x80", true},
      {"lone continuation", "\x80", false},
      {"truncated", "\xD0", false},
      {"overlong slash", "\xC0\xAF", false},
      {"surrogate", "\xED\xA0\x80", false},
      {"above max", "\xF4\x90\x80\x80", false},
      {"invalid lead", "\xFF", false},
  };
  for (const auto& c : cases) EXPECT_EQ(quillmere::utils::is_valid_utf8(c.bytes), c.valid) << c.name;
}

// Each length's first and last code point, written as the standard's bytes (the strict check would accept an
// overlong form written one length too long, so the bytes are compared, not only validated).
TEST(Utf8, AppendsEachCodePointAsItsShortestForm) {
  // For 0x411 the upper bits, 0x411 >> 6 = 0x10, go into the lead byte as 0xC0 | 0x10 = 0xD0, and
  // the low six, 0x11, into 0x80 | 0x11 = 0x91.
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0x0, std::string(1, '\0')}, {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},         {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0x411, "\xD0\x91"},
  };
  for (const auto& [code, bytes] : cases) {
    // Starts with a character in place, so that overwriting the text instead of appending would
    // show.
    std::string out = "x";
    quillmere::utils::append_utf8(out, code);
    EXPECT_EQ(out, "x" + bytes) << std::hex << code;
  }
}

}  // namespace

namespace {

TEST(Utf8, DecodesTheFirstWellFormedSequence) {
  const struct {
    const char* name;
    std::string bytes;
    // The code point and the number of bytes it took. Empty input and a malformed start both give
    // no value.
    std::optional<std::pair<char32_t, std::size_t>> decoded;
  } cases[] = {
      {"Ascii", "ab", std::pair{U'a', std::size_t{1}}},
      {"TwoBytes", "\xD0\x91x", std::pair{U'\u0411', std::size_t{2}}},
      {"ThreeBytes", "\xE3\x80\x80", std::pair{U'\u3000', std::size_t{3}}},
      {"FourBytes", "\xF0\x9F\x98\x80", std::pair{U'\U0001F600', std::size_t{4}}},
      {"Highest", "\xF4\x8F\xBF\xBF", std::pair{U'\U0010FFFF', std::size_t{4}}},
      {"Empty", "", std::nullopt},
      {"OverlongSpace", "\xC0\xA0", std::nullopt},
      {"Surrogate", "\xED\xA0\x80", std::nullopt},
      {"Truncated", "\xF0\x9F\x98", std::nullopt},
      {"LoneContinuation", "\x80", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = quillmere::utils::decode_utf8_at(c.bytes);
    // Has to stop the test on a mismatch, since the block below reads both optionals.
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value());
    if (decoded) {
      EXPECT_EQ(decoded->code, c.decoded->first);
      EXPECT_EQ(decoded->length, c.decoded->second);
    }
  }
}

// Each rejected byte becomes U+FFFD, the three bytes EF BF BD. The surrogate ED A0 80 therefore
// gives three replacements, nine bytes, and the output can be longer than the input.
TEST(Utf8, LossyReplacesEachByteThatStartsNoSequence) {
  const std::pair<const char*, std::string> cases[] = {
      {"ok \xD0\x91", "ok \xD0\x91"},
      {"\xFF" "a", "\xEF\xBF\xBD" "a"},
      // A cut sequence loses each of its bytes separately; the next valid one survives.
      {"\xE3\x80" "b\xD0\x91", "\xEF\xBF\xBD\xEF\xBF\xBD" "b\xD0\x91"},
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [bytes, expected] : cases) {
    EXPECT_EQ(quillmere::utils::utf8_lossy(bytes), expected);
    // Whatever goes in, the result has to pass the strict check.
    EXPECT_TRUE(quillmere::utils::is_valid_utf8(quillmere::utils::utf8_lossy(bytes)));
  }
}

// Lengths around the eight-byte steps of the count, so a continuation byte on either side of a word edge is
// met, and stray bytes that each count as one character.
TEST(Utf8, CountsEveryByteThatContinuesNoSequence) {
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"ascii", "abcdefg"},
      {"cyrillic across a word edge", "abcdefg\xD0\x91\xD0\x91"},
      {"four-byte characters", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80x"},
      {"stray continuation and lead bytes", "\x80\x80\xFFz\xC3"},
      {"a long mixed text", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, world! \xE2\x82\xAC\xE2\x82\xAC"},
  };
  for (const auto& [name, text] : cases) {
    std::size_t expected = 0;
    // The plain way to count, one byte at a time: bytes whose top bits are 10 add nothing, the
    // others add one. For 80 80 FF z C3 that makes 3, from FF, z and C3.
    for (const char byte : text) expected += (static_cast<unsigned char>(byte) & 0xC0) != 0x80 ? 1 : 0;
    EXPECT_EQ(quillmere::utils::utf8_code_point_count(text), expected) << name;
  }
  // Six Cyrillic letters in twelve bytes, a fixed number that does not depend on the loop above.
  EXPECT_EQ(quillmere::utils::utf8_code_point_count("\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"), 6u);
}

TEST(Utf8, CharacterStartStepsBackOverContinuationBytes) {
  const std::string text = "a\xD0\x91\xE2\x82\xAC";  // a, Б (2 bytes), € (3 bytes)
  // Offset 2 lies inside the second character and goes back to 1, while 4 and 5 go back to 3. The
  // end of the text, 6, is kept as it is, and 99 is brought down to it.
  const std::pair<std::size_t, std::size_t> cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 3}, {5, 3}, {6, 6}, {99, 6}};
  for (const auto& [offset, start] : cases) {
    EXPECT_EQ(quillmere::utils::utf8_character_start(text, offset), start) << "offset " << offset;
  }
}

TEST(Utf8, LeadLengthIsReadFromTheHighBits) {
  // One, two, three or four bytes for the leading bits 0, 110, 1110 and 11110, and 0 for the rest.
  // Only the pattern counts: C0 gives 2 although the strict check refuses every sequence starting
  // with it, so a length here does not mean the sequence is valid.
  const std::pair<unsigned char, std::size_t> cases[] = {{0x00, 1}, {0x7F, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, 2},
                                                         {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF7, 4},
                                                         {0xF8, 0}, {0xFF, 0}};
  for (const auto& [lead, length] : cases) {
    EXPECT_EQ(quillmere::utils::utf8_lead_length(lead), length) << static_cast<int>(lead);
  }
}

TEST(Utf8, SinglePrintableIsOneCharacterOutsideTheControls) {
  // The controls include 7F and the range ending at U+009F, such as C2 85. U+00A0 comes directly
  // after that range and counts as printable. Text that is empty, malformed or longer than one
  // character is refused.
  const std::pair<const char*, bool> cases[] = {
      {"a", true},          {" ", true},         {"\xD0\x91", true},       {"\xE2\x82\xAC", true},
      {"\xF0\x9F\x98\x80", true}, {"", false},   {"ab", false},           {"\t", false},
      {"\x7F", false},      {"\xC2\x85", false}, {"\xC2\xA0", true},       {"\x80", false},
      {"\xD0", false},      {"\xD0" "a", false},
  };
  for (const auto& [text, printable] : cases) {
    EXPECT_EQ(quillmere::utils::is_single_printable_utf8(text), printable) << '"' << text << '"';
  }
}

}  // namespace
