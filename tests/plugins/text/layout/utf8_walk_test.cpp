/*
 * Decodes one character at byte 0 and checks both its value and how many bytes it used. Malformed
 * input yields U+FFFD with length 1, so a walk still moves forward, and in "\xD0(" the bracket is
 * left to be decoded next.
 */
#include "quillmere/plugins/text/layout/utf8_walk.hpp"

#include <gtest/gtest.h>

namespace {

using quillmere::plugins::text::decode_char;

TEST(DecodeChar, CharactersAndMalformedBytes) {
  struct Case {
    const char* name;
    std::string_view text;
    char32_t value;
    std::size_t length;
  };
  const Case cases[] = {
      {"ascii", "A", U'A', 1},
      {"two bytes", "Ж", U'Ж', 2},
      {"three bytes", "€", U'€', 3},
      {"four bytes", "😀", U'😀', 4},
      {"lead without continuation", "\xD0(", U'\uFFFD', 1},
      {"lead at the end", "\xD0", U'\uFFFD', 1},
      {"overlong two-byte form", "\xC0\x80", U'\uFFFD', 1},
      {"stray continuation", "\x80", U'\uFFFD', 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto decoded = decode_char(c.text, 0);
    EXPECT_EQ(decoded.value, c.value);
    EXPECT_EQ(decoded.length, c.length);
  }
}

}  // namespace
