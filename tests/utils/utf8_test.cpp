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
  const std::pair<std::uint32_t, std::string> cases[] = {
      {0x0, std::string(1, '\0')}, {0x7F, "\x7F"},         {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},         {0x800, "\xE0\xA0\x80"}, {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"}, {0x10FFFF, "\xF4\x8F\xBF\xBF"}, {0x411, "\xD0\x91"},
  };
  for (const auto& [code, bytes] : cases) {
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
    ASSERT_EQ(decoded.has_value(), c.decoded.has_value());
    if (decoded) {
      EXPECT_EQ(decoded->code, c.decoded->first);
      EXPECT_EQ(decoded->length, c.decoded->second);
    }
  }
}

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
    EXPECT_TRUE(quillmere::utils::is_valid_utf8(quillmere::utils::utf8_lossy(bytes)));
  }
}

}  // namespace
