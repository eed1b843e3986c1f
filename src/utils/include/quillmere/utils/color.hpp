#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace quillmere::utils {

// Straight (not premultiplied) RGBA, normally each in 0..1; object colours are taken unscaled.
struct Color {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 1.0f;

  friend bool operator==(const Color&, const Color&) = default;
};

// Reads a colour of element data or plug-in settings: "#RRGGBB"/"RRGGBBAA" text (any number of leading
// "#"), one of six names (case ignored), a packed 0xRRGGBB number or an object {r, g, b, a}. A missing
// value (nullptr) is opaque black; JSON null is an error. The error is a text for the caller to show or drop.
std::expected<Color, std::string> parse_color(const nlohmann::json* value);
std::expected<Color, std::string> parse_color(const nlohmann::json& value);

// The digits of a "#"-prefixed hexadecimal colour as a 32-bit number: every leading "#" removed, an
// optional "+", then hexadecimal digits only. None when empty, malformed or above 32 bits.
std::optional<std::uint32_t> parse_hex_u32(std::string_view text);

// One byte written in hexadecimal ("ff", "+7f", "0"): an optional leading "+", then hexadecimal digits
// only. None for an empty text, a lone sign, any other character or a value above 255; a "#" is not
// skipped.
std::optional<std::uint8_t> parse_hex_u8(std::string_view text);

// "#RRGGBB" in upper case, each channel round(clamp(c, 0, 1) · 255) with halves away from zero; alpha is
// never written. A NaN channel writes as 0.
std::string format_hex_rgb(const Color& color);

}  // namespace quillmere::utils
