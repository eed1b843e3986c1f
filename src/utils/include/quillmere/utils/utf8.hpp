#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmere::utils {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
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
