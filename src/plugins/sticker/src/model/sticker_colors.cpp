#include "model/sticker_colors.hpp"

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::sticker {
namespace {

float channel(std::uint32_t value, unsigned shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; }

// A channel of an object colour: a JSON number narrowed to a finite float; the yellow's channel otherwise
// (1e39 would be an infinity, which no later step can write back).
float object_channel(const nlohmann::json& object, std::string_view key, float fallback) {
  const nlohmann::json* value = core::json_member(object, key);
  if (value == nullptr) return fallback;
  return core::finite_f32_from_json(*value).value_or(fallback);
}

}  // namespace

std::optional<std::uint32_t> hex_value_from_text(std::string_view text) {
  while (text.starts_with('#')) text.remove_prefix(1);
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
    return {object_channel(*value, "r", sticker_yellow.r), object_channel(*value, "g", sticker_yellow.g),
            object_channel(*value, "b", sticker_yellow.b), object_channel(*value, "a", sticker_yellow.a)};
  }
  return sticker_yellow;
}

utils::Color sticker_text_color(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return default_sticker_text_color;
  const auto number = hex_value_from_text(value->get_ref<const std::string&>());
  if (!number) return default_sticker_text_color;
  return {channel(*number, 16), channel(*number, 8), channel(*number, 0), 1.0f};
}

}  // namespace quillmere::plugins::sticker
