#pragma once

#include <cstddef>
#include <string_view>

#include <utf8proc.h>

namespace quillmere::plugins::text {

struct DecodedChar {
  char32_t value;
  std::size_t length;
};

// A byte that does not start valid UTF-8 reads as one U+FFFD, so a malformed text still advances.
inline DecodedChar decode_char(std::string_view text, std::size_t offset) {
  const auto first = static_cast<unsigned char>(text[offset]);
  if (first < 0x80) return {first, 1};
  utf8proc_int32_t value = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset);
  const auto consumed = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - offset), &value);
  if (consumed <= 0) return {U'\uFFFD', 1};
  return {static_cast<char32_t>(value), static_cast<std::size_t>(consumed)};
}

}  // namespace quillmere::plugins::text
