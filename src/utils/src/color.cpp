/*
 * Turns JSON values into colours with float channels, and colours back into hex text. The JSON
 * type picks the path: a number is a packed RGB value, a string is tried as a name and then as hex
 * digits, and an object is read channel by channel. Bad numbers and strings come back as error
 * text, while an object falls back to defaults for channels it cannot use. The separate hex
 * integer parsers share one bounded digit reader and answer with no value on bad input.
 */
#include "quillmere/utils/color.hpp"
#include "quillmere/utils/f32.hpp"
#include "quillmere/utils/text.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace quillmere::utils {
namespace {

struct NamedColor {
  std::string_view name;
  Color color;
};

constexpr std::array<NamedColor, 6> named_colors{{
    {"white", {1, 1, 1, 1}},
    {"black", {0, 0, 0, 1}},
    {"red", {1, 0, 0, 1}},
    {"green", {0, 1, 0, 1}},
    {"blue", {0, 0, 1, 1}},
    {"transparent", {0, 0, 0, 0}},
}};

std::optional<Color> named_color(std::string_view text) {
  const auto lowered = ascii_lower(text);
  for (const auto& entry : named_colors) {
    if (entry.name == lowered) return entry.color;
  }
  return std::nullopt;
}

float channel(std::uint32_t byte) { return static_cast<float>(byte) / 255.0f; }

std::expected<Color, std::string> parse_hex_text(const std::string& text) {
  // Every leading '#' is dropped, so "##FF8000" reads like "FF8000"; the error texts still quote
  // the input whole.
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == '#') digits.remove_prefix(1);
  if (digits.size() != 6 && digits.size() != 8) {
    return std::unexpected("Invalid hex color length: " + text + " (expected RRGGBB or RRGGBBAA)");
  }
  // Alpha starts at 255, so six digits give an opaque colour. "FF800040" fills the bytes 255, 128,
  // 0 and 64.
  std::array<std::uint32_t, 4> bytes{0, 0, 0, 255};
  for (std::size_t i = 0; i < digits.size(); i += 2) {
    const int high = hex_digit_value(digits[i]);
    const int low = hex_digit_value(digits[i + 1]);
    if (high < 0 || low < 0) return std::unexpected("Invalid hex color: " + text);
    bytes[i / 2] = static_cast<std::uint32_t>(high * 16 + low);
  }
  return Color{channel(bytes[0]), channel(bytes[1]), channel(bytes[2]), channel(bytes[3])};
}

std::expected<Color, std::string> parse_number(const nlohmann::json& value) {
  if (value.is_number_unsigned()) {
    const auto packed = value.get<std::uint64_t>();
    if (packed >= (std::uint64_t{1} << 32)) return std::unexpected("Numeric color out of range: " + value.dump());
    // Bits 24 to 31 are ignored and alpha is always 1: 16711680 (0xFF0000) is opaque red.
    return Color{channel((packed >> 16) & 0xFF), channel((packed >> 8) & 0xFF), channel(packed & 0xFF), 1.0f};
  }
  // A signed integer here is negative (the reader stores non-negative integers as unsigned), and a float
  // counts as a fraction even when its value is whole: only an integer written as such is a packed colour.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    // The value is rewrapped as unsigned, so the second call takes the first branch and the
    // recursion ends there.
    return parse_number(nlohmann::json(value.get<std::uint64_t>()));
  }
  return std::unexpected("Invalid numeric color: " + value.dump());
}

// Finite numbers are not clamped here: a channel of 2.0 stays 2.0 until it is formatted.
float object_channel(const nlohmann::json& object, const char* key, float fallback) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number()) return fallback;
  // Beyond the f32 range the channel would be an infinity: the default applies.
  const float channel = narrow_to_f32(found->get<double>());
  return std::isfinite(channel) ? channel : fallback;
}

unsigned rounded_channel_byte(float channel) {
  // Clamping lets NaN through, and converting NaN to an integer is undefined.
  if (std::isnan(channel)) return 0;
  // Halves round up: 0.5 gives 127.5, hence 128, written as "80".
  return static_cast<unsigned>(std::round(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// The value of hexadecimal digits after an optional "+", or none when there are none, one is not a
// digit, or the value passes `limit`.
std::optional<std::uint64_t> signed_hex_value(std::string_view digits, std::uint64_t limit) {
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    const int digit = hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint64_t>(digit);
    // Testing after each digit keeps the value small enough that the next multiplication cannot
    // overflow with the limits used here. With limit 255, "100" runs 1, 16, 256 and is refused,
    // while leading zeros cost nothing.
    if (value > limit) return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<std::uint32_t> parse_hex_u32(std::string_view text) {
  const std::size_t first = text.find_first_not_of('#');
  // Text that is empty or all '#' leaves no digits and so gives no value.
  const std::string_view digits = first == std::string_view::npos ? std::string_view{} : text.substr(first);
  const auto value = signed_hex_value(digits, 0xFFFFFFFFull);
  if (!value) return std::nullopt;
  return static_cast<std::uint32_t>(*value);
}

std::optional<std::uint8_t> parse_hex_u8(std::string_view text) {
  // No '#' is stripped here, so "#FF" gives no value while "+FF" gives 255.
  const auto value = signed_hex_value(text, 0xFFull);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::string format_hex_rgb(const Color& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", rounded_channel_byte(color.r), rounded_channel_byte(color.g),
                     rounded_channel_byte(color.b));
}

std::expected<Color, std::string> parse_color(const nlohmann::json& value) {
  if (value.is_number()) return parse_number(value);
  if (value.is_string()) {
    const auto& text = value.get_ref<const std::string&>();
    if (const auto named = named_color(text)) return *named;
    return parse_hex_text(text);
  }
  if (value.is_object()) {
    return Color{object_channel(value, "r", 0.0f), object_channel(value, "g", 0.0f), object_channel(value, "b", 0.0f),
                 object_channel(value, "a", 1.0f)};
  }
  return std::unexpected(std::string("Invalid color format"));
}

std::expected<Color, std::string> parse_color(const nlohmann::json* value) {
  // An absent value means opaque black; a JSON null is a present value and ends in the format
  // error.
  if (value == nullptr) return Color{0, 0, 0, 1};
  return parse_color(*value);
}

}  // namespace quillmere::utils
