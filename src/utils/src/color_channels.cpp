#include "quillmere/utils/color_channels.hpp"

#include <cstdint>

namespace quillmere::utils {
namespace {

std::optional<std::uint32_t> hex_digit(char c) {
  if (c >= '0' && c <= '9') return static_cast<std::uint32_t>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<std::uint32_t>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<std::uint32_t>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::optional<float> parse_hex_channel_unit(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const auto digit = hex_digit(c);
    if (!digit) return std::nullopt;
    value = value * 16 + *digit;
    // Checked per digit, so a long run of digits cannot wrap around to a small value.
    if (value > 0xFFu) return std::nullopt;
  }
  return static_cast<float>(value) / 255.0f;
}

}  // namespace quillmere::utils
