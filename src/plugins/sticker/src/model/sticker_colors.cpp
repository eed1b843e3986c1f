/*
 * Turns the colour values in note data into float colours and answers each unusable value with a
 * default instead of an error. Text is read as one hexadecimal number, which is then cut into
 * bytes: a fill colour may carry alpha in its lowest byte, while a text colour takes the lowest
 * three bytes as red, green and blue.
 */
#include "model/sticker_colors.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::sticker {
namespace {

// The shift brings the wanted byte to the bottom and the mask drops everything above it, so the
// result stays within 0 to 1.
float channel(std::uint32_t value, unsigned shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; }

}  // namespace

std::optional<std::uint32_t> hex_value_from_text(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
  // Text made only of "#" ends here too; without this test it would count as the number 0, which
  // is black.
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    const int digit = utils::hex_digit_value(c);
    if (digit < 0) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(digit);
    // Checked per digit, so a long run of digits never overflows the accumulator; leading zeros are fine.
    if (value > 0xFFFF'FFFFu) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

utils::Color rgba_from_hex_value(std::uint32_t value) {
  // The value alone picks the form, not the digit count: FF0000 is opaque red, FF000080 is red
  // with alpha 128 / 255.
  if (value <= 0xFF'FFFFu) return {channel(value, 16), channel(value, 8), channel(value, 0), 1.0f};
  return {channel(value, 24), channel(value, 16), channel(value, 8), channel(value, 0)};
}

utils::Color parse_sticker_color(const nlohmann::json* value) {
  if (value == nullptr) return sticker_yellow;
  if (value->is_string()) {
    const auto number = hex_value_from_text(value->get_ref<const std::string&>());
    return number ? rgba_from_hex_value(*number) : sticker_yellow;
  }
  if (value->is_object()) {
    // 1e39 would be an infinity, which no later step can write back: the yellow's channel stands instead.
    return {core::json_fields::finite_f32_or(*value, "r", sticker_yellow.r),
            core::json_fields::finite_f32_or(*value, "g", sticker_yellow.g),
            core::json_fields::finite_f32_or(*value, "b", sticker_yellow.b),
            core::json_fields::finite_f32_or(*value, "a", sticker_yellow.a)};
  }
  // JSON null, numbers, booleans and arrays end here.
  return sticker_yellow;
}

utils::Color sticker_text_color(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return default_sticker_text_color;
  const auto number = hex_value_from_text(value->get_ref<const std::string&>());
  if (!number) return default_sticker_text_color;
  // FF000080 gives red 0, green 0 and blue 128 / 255 here, unlike in rgba_from_hex_value.
  return {channel(*number, 16), channel(*number, 8), channel(*number, 0), 1.0f};
}

}  // namespace quillmere::plugins::sticker
