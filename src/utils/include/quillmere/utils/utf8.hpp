#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmere::utils {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_valid_utf8(std::string_view bytes);

// Appends the code point's UTF-8 bytes (one to four); the caller has ruled out surrogates and values past
// U+10FFFF.
void append_utf8(std::string& out, std::uint32_t code);

}  // namespace quillmere::utils
