#include "quillmere/utils/utf8.hpp"

#include <cstdint>

namespace quillmere::utils {

std::size_t utf8_sequence_length(std::string_view bytes) {
  if (bytes.empty()) return 0;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t left = bytes.size();
  const unsigned char lead = at[0];
  if (lead < 0x80) return 1;
  // The ranges of well-formed sequences: the second byte's range depends on the lead, which is what rules out
  // overlong forms, surrogates and values past U+10FFFF without decoding the value.
  auto in = [&](std::size_t offset, unsigned char low = 0x80, unsigned char high = 0xBF) {
    return offset < left && at[offset] >= low && at[offset] <= high;
  };
  if (lead >= 0xC2 && lead <= 0xDF) return in(1) ? 2 : 0;
  if (lead == 0xE0) return in(1, 0xA0) && in(2) ? 3 : 0;
  if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) return in(1) && in(2) ? 3 : 0;
  if (lead == 0xED) return in(1, 0x80, 0x9F) && in(2) ? 3 : 0;
  if (lead == 0xF0) return in(1, 0x90) && in(2) && in(3) ? 4 : 0;
  if (lead >= 0xF1 && lead <= 0xF3) return in(1) && in(2) && in(3) ? 4 : 0;
  if (lead == 0xF4) return in(1, 0x80, 0x8F) && in(2) && in(3) ? 4 : 0;
  return 0;
}

bool is_valid_utf8(std::string_view bytes) {
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::optional<Utf8CodePoint> decode_utf8_at(std::string_view bytes) {
  const std::size_t length = utf8_sequence_length(bytes);
  if (length == 0) return std::nullopt;
  const auto* at = reinterpret_cast<const unsigned char*>(bytes.data());
  // The lead keeps 7, 5, 4 or 3 payload bits for lengths 1 to 4; each continuation byte adds 6.
  static constexpr unsigned char lead_mask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  char32_t code = at[0] & lead_mask[length];
  for (std::size_t offset = 1; offset < length; ++offset) code = (code << 6) | (at[offset] & 0x3F);
  return Utf8CodePoint{code, length};
}

std::string utf8_lossy(std::string_view bytes) {
  static constexpr std::string_view replacement = "\xEF\xBF\xBD";
  std::string text;
  text.reserve(bytes.size());
  while (!bytes.empty()) {
    const std::size_t length = utf8_sequence_length(bytes);
    if (length == 0) {
      text.append(replacement);
      bytes.remove_prefix(1);
    } else {
      text.append(bytes.substr(0, length));
      bytes.remove_prefix(length);
    }
  }
  return text;
}

void append_utf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace quillmere::utils
