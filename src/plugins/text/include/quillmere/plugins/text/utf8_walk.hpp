#pragma once

#include <cstddef>
#include <string_view>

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
  return decode_multibyte_char(text, offset);
}

}  // namespace quillmere::plugins::text
