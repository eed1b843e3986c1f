#pragma once

#include <cstddef>
#include <string_view>

#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::text {

struct DecodedChar {
  char32_t value;
  std::size_t length;
};

// The character starting at a byte past ASCII; see decode_char.
DecodedChar decode_multibyte_char(std::string_view text, std::size_t offset);

// The character starting at `offset` (which lies inside `text`) and its length in bytes. A byte that does
// not start valid UTF-8 reads as one U+FFFD, so a malformed text still advances.
inline DecodedChar decode_char(std::string_view text, std::size_t offset) {
  const auto first = static_cast<unsigned char>(text[offset]);
  if (first < 0x80) return {first, 1};
  // Two-byte sequences (Latin supplements, Greek, Cyrillic) are common enough to decode here; 0xC2 is the
  // least lead byte that is not an overlong form.
  if (first >= 0xC2 && first <= 0xDF && offset + 1 < text.size()) {
    const auto second = static_cast<unsigned char>(text[offset + 1]);
    if (utils::is_utf8_continuation(second)) {
      return {static_cast<char32_t>(((first & 0x1Fu) << 6) | (second & 0x3Fu)), 2};
    }
  }
  return decode_multibyte_char(text, offset);
}

}  // namespace quillmere::plugins::text
