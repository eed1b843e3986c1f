/*
 * Decodes one multi-byte UTF-8 character at a byte offset through utf8proc, giving the code point
 * and the bytes it took.
 */
#include "quillmere/plugins/text/layout/utf8_walk.hpp"

#include <utf8proc.h>

namespace quillmere::plugins::text {

DecodedChar decode_multibyte_char(std::string_view text, std::size_t offset) {
  utf8proc_int32_t value = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset);
  const auto consumed = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - offset), &value);
  // A length of 1 keeps a walking caller moving past malformed bytes.
  if (consumed <= 0) return {U'\uFFFD', 1};
  return {static_cast<char32_t>(value), static_cast<std::size_t>(consumed)};
}

}  // namespace quillmere::plugins::text
