#include "quillmere/utils/color_channels.hpp"

#include <cstdint>

#include "quillmere/utils/text.hpp"

namespace quillmere::utils {
namespace {


}  // namespace

std::optional<float> parse_hex_channel_unit(std::string_view text) {
  if (text.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(digit);
    // Checked per digit, so a long run of digits cannot wrap around to a small value.
    if (value > 0xFFu) return std::nullopt;
  }
  return static_cast<float>(value) / 255.0f;
}

}  // namespace quillmere::utils
