/*
 * Converts colours between hex text, float RGB and HSV. The strict path, normalize_hex_color,
 * yields "#RRGGBB" in capitals or nothing, and rgb_to_hsv goes through it before it computes. The
 * lenient path, parse_hex_color, accepts what it is given and reads missing or bad digits as 0.
 */
#include "kavelo/app/board/hex_color.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "kavelo/app/view/property_toolbar_rules.hpp"
#include "quillmere/utils/text.hpp"

namespace kavelo::app {

std::uint8_t hex_byte_at(std::string_view text, std::size_t offset) {
  // The offset is compared first because the subtraction is unsigned and would wrap for an offset
  // past the end.
  if (offset > text.size() || text.size() - offset < 2) return 0;
  // Two ASCII digits always lie on character boundaries; anything else is not a digit and reads as 0.
  const int high = quillmere::utils::hex_digit_value(text[offset]);
  const int low = quillmere::utils::hex_digit_value(text[offset + 1]);
  if (high < 0 || low < 0) return 0;
  return static_cast<std::uint8_t>(high * 16 + low);
}

// Does not trim spaces or check the length: "#FF" gives red 1 with green and blue 0. Alpha is 1
// throughout.
quillmere::utils::Color parse_hex_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const auto channel = [&](std::size_t offset) { return static_cast<float>(hex_byte_at(text, offset)) / 255.0F; };
  return quillmere::utils::Color{channel(0), channel(2), channel(4), 1.0F};
}

std::optional<std::string> normalize_hex_color(std::string_view text) {
  constexpr std::string_view space = " \t\n\r\f\v";
  const auto first = text.find_first_not_of(space);
  if (first == std::string_view::npos) return std::nullopt;
  text = text.substr(first, text.find_last_not_of(space) - first + 1);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() != 6) return std::nullopt;
  std::string normal = "#";
  for (const char c : text) {
    if (quillmere::utils::hex_digit_value(c) < 0) return std::nullopt;
    normal += (c >= 'a' && c <= 'f') ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return normal;
}

std::optional<Hsv> rgb_to_hsv(std::string_view text) {
  const auto normal = normalize_hex_color(text);
  if (!normal) return std::nullopt;
  const quillmere::utils::Color rgb = parse_hex_color(*normal);
  const float max = std::max({rgb.r, rgb.g, rgb.b});
  const float min = std::min({rgb.r, rgb.g, rgb.b});
  const float d = max - min;
  Hsv hsv;
  if (d > 0.0F) {
    if (max == rgb.r) {
      // Red to magenta hues come out negative here: #FF0080 gives about -30, which the step below
      // turns into about 330.
      hsv.hue = 60.0F * std::fmod((rgb.g - rgb.b) / d, 6.0F);
    } else if (max == rgb.g) {
      hsv.hue = 60.0F * ((rgb.b - rgb.r) / d + 2.0F);
    } else {
      hsv.hue = 60.0F * ((rgb.r - rgb.g) / d + 4.0F);
    }
    if (hsv.hue < 0.0F) hsv.hue += 360.0F;
  }
  hsv.saturation = max == 0.0F ? 0.0F : d / max;
  hsv.value = max;
  return hsv;
}

std::string hsv_to_hex(const Hsv& colour) {
  const std::uint32_t rgb = hsv_to_rgb(colour.hue, colour.saturation, colour.value);
  // The packed value holds red in its lowest byte, so the bytes are printed from low to high.
  return fmt::format("#{:02X}{:02X}{:02X}", rgb & 0xFFU, (rgb >> 8U) & 0xFFU, (rgb >> 16U) & 0xFFU);
}

}  // namespace kavelo::app
