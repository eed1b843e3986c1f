#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::utils {

// ---- The bits of a byte. These read no further than one byte and check nothing else: overlong forms,
// surrogates and values past U+10FFFF are the strict readers' to refuse.

// Whether the byte continues a sequence (10xxxxxx) rather than starting one.
constexpr bool is_utf8_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
constexpr bool is_utf8_continuation(char byte) { return is_utf8_continuation(static_cast<unsigned char>(byte)); }

// The length a lead byte announces by its high bits: 1 (0xxxxxxx), 2 (110xxxxx), 3 (1110xxxx) or 4
// (11110xxx); 0 for a continuation byte and for 0xF8 to 0xFF, which announce nothing.
constexpr std::size_t utf8_lead_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 0;
}

// The characters of the text, counted as the bytes that continue no sequence: a stray byte counts as one.
std::size_t utf8_code_point_count(std::string_view text);

// The offset clamped to the text and moved back over continuation bytes onto the start of the character it
// falls in.
std::size_t utf8_character_start(std::string_view text, std::size_t offset);

// Whether the text is exactly one sequence by its bits (a lead of 0xF8 to 0xFF taken for one of four bytes,
// an overlong form read as its value) whose code point is none of the C0 and C1 controls and not DEL: what
// typed text must be to insert one character.
bool is_single_printable_utf8(std::string_view text);

// ---- Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// The length (1 to 4) of the well-formed sequence the bytes start with, by the same strict rules; 0 when they
// start with none (or are empty).
std::size_t utf8_sequence_length(std::string_view bytes);

// A code point and the number of bytes (1 to 4) that encode it.
struct Utf8CodePoint {
  char32_t code = 0;
  std::size_t length = 0;
};

// The code point of the well-formed sequence the bytes start with, by the same strict rules; none when they
// start with none (or are empty).
std::optional<Utf8CodePoint> decode_utf8_at(std::string_view bytes);

// The bytes as valid UTF-8: every byte that starts no well-formed sequence becomes U+FFFD, the rest stays.
std::string utf8_lossy(std::string_view bytes);

// Appends the code point's UTF-8 bytes (one to four); the caller has ruled out surrogates and values past
// U+10FFFF.
void append_utf8(std::string& out, std::uint32_t code);

}  // namespace quillmere::utils
