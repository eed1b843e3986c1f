/*
 * Converts between the texts and numbers of a frame's JSON and the colours, stroke styles and
 * opacities used in memory. Parsers answer nullopt when there is no value to use, leaving the
 * choice of a fallback to the caller. On writing, a colour is split in two: format_hex_color
 * leaves alpha out and alpha_percent gives it as a percentage, which percent_alpha turns back into
 * an alpha.
 */
#include "model/frame_values.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {
namespace {

// The RGB form is told from the RGBA form by the text's length alone, as the board's writers expect.
constexpr std::size_t rgb_text_length = 6;

float channel_byte(std::uint32_t value, int shift) {
  return static_cast<float>((value >> shift) & 0xFFu) / 255.0f;
}

// clamp(value, 0, 1) × scale rounded in f32, halves away from zero; NaN counts as 0, which clamp would
// otherwise pass through into an undefined conversion.
std::int64_t scaled_unit(float value, float scale) {
  if (std::isnan(value)) return 0;
  // The clamp keeps the result within 0 and the scale, so a colour byte always fits two hex
  // digits. With scale 255, 0.5 gives 127.5 and rounds to 128.
  return static_cast<std::int64_t>(std::round(std::clamp(value, 0.0f, 1.0f) * scale));
}

}  // namespace

bool is_none_keyword(std::string_view text) {
  if (text.size() != 4) return false;
  constexpr std::string_view none = "none";
  for (std::size_t index = 0; index < 4; ++index) {
    char c = text[index];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != none[index]) return false;
  }
  return true;
}

bool is_none_value(const nlohmann::json* value) {
  // The type test must come before get_ref, which throws when the value is not a string.
  return value != nullptr && value->is_string() && is_none_keyword(value->get_ref<const std::string&>());
}

std::optional<utils::Color> parse_frame_color(std::optional<std::string_view> text) {
  if (!text || is_none_keyword(*text)) return std::nullopt;
  std::string_view rest = *text;
  while (!rest.empty() && rest.front() == '#') rest.remove_prefix(1);
  // Taken before the '+' is dropped, so the sign can tip a text into the RGBA form: "+112233" has
  // seven characters and reads as 0x00112233, giving red 0x00, green 0x11, blue 0x22 and alpha
  // 0x33.
  const std::size_t length = rest.size();
  std::string_view digits = rest;
  // from_chars takes no sign; a single '+' is part of the grammar, a second one is not.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint32_t value = 0;
  const char* end = digits.data() + digits.size();
  const auto [stop, error] = std::from_chars(digits.data(), end, value, 16);
  // Refuses a number beyond 32 bits, which from_chars reports as an error, and a text read only in
  // part, such as "12G4", where it stops at the G without one.
  if (error != std::errc{} || stop != end) return std::nullopt;
  if (length <= rgb_text_length) {
    return utils::Color{channel_byte(value, 16), channel_byte(value, 8), channel_byte(value, 0), 1.0f};
  }
  return utils::Color{channel_byte(value, 24), channel_byte(value, 16), channel_byte(value, 8),
                      channel_byte(value, 0)};
}

std::optional<std::uint32_t> parse_frame_stroke_style(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  if (*text == "dashed") return frame_stroke_dashed;
  if (*text == "dotted") return frame_stroke_dotted;
  if (*text == "wavy") return frame_stroke_wavy;
  return frame_stroke_solid;
}

std::string_view stroke_style_name(std::uint32_t style) {
  switch (style) {
    case frame_stroke_dashed:
      return "dashed";
    case frame_stroke_dotted:
      return "dotted";
    case frame_stroke_wavy:
      return "wavy";
    default:
      return "solid";
  }
}

std::string format_hex_color(const utils::Color& color) {
  return fmt::format("#{:02X}{:02X}{:02X}", scaled_unit(color.r, 255.0f), scaled_unit(color.g, 255.0f),
                     scaled_unit(color.b, 255.0f));
}

std::int64_t alpha_percent(float alpha) { return scaled_unit(alpha, 100.0f); }

std::optional<float> percent_alpha(const nlohmann::json* value) {
  if (value == nullptr) return std::nullopt;
  const auto percent = core::json_non_negative_integer(*value);
  if (!percent) return std::nullopt;
  // Capped while still an integer: 250 becomes 100 and gives 1.0, and 37 gives 0.37.
  return static_cast<float>(std::min<std::uint64_t>(*percent, 100)) / 100.0f;
}

}  // namespace quillmere::plugins::frame
