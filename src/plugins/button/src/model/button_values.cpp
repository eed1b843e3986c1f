/*
 * Turns the loosely typed values of a button's JSON into colours, a stacking number and positions.
 * Both colour readers go through hex_bits, which yields nothing for unusable input, and each then
 * applies its own fallback and its own reading of the bits. The layout functions are plain
 * arithmetic, so equal inputs give equal positions.
 */
#include "model/button_values.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include <nlohmann/json.hpp>

namespace quillmere::plugins::button {
namespace {

std::optional<std::uint32_t> hex_bits(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  std::string_view text = value->get_ref<const std::string&>();
  const std::size_t first = text.find_first_not_of('#');
  text = first == std::string_view::npos ? std::string_view{} : text.substr(first);
  return utils::parse_hex_u32(text);
}

constexpr float channel(std::uint32_t bits, int shift) { return static_cast<float>((bits >> shift) & 0xFFu) / 255.0f; }

std::int32_t truncated_z(const nlohmann::json& value) {
  if (!value.is_number()) return default_z_index;
  // The JSON library counts unsigned values as integers too, so they are excluded here: one above
  // the signed 64-bit maximum would not survive being read as int64.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    const auto whole = value.get<std::int64_t>();
    if (whole > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (whole < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(whole);
  }
  if (value.is_number_unsigned()) {
    const auto whole = value.get<std::uint64_t>();
    return whole > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
               ? std::numeric_limits<std::int32_t>::max()
               : static_cast<std::int32_t>(whole);
  }
  const double number = std::trunc(value.get<double>());
  // NaN would fail both range checks below and reach the cast, which is undefined for it. A
  // fraction such as -2.7 is already -2 here.
  if (std::isnan(number)) return 0;
  if (number >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
    return std::numeric_limits<std::int32_t>::max();
  }
  if (number <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
    return std::numeric_limits<std::int32_t>::min();
  }
  return static_cast<std::int32_t>(number);
}

}  // namespace

utils::Color hex_color_or(const nlohmann::json* value, utils::Color fallback) {
  const auto bits = hex_bits(value);
  if (!bits) return fallback;
  if (*bits <= 0xFFFFFFu) return utils::Color{channel(*bits, 16), channel(*bits, 8), channel(*bits, 0), 1.0f};
  // "#FF000080" lands here: red 1, green and blue 0, alpha 128 / 255, about 0.5.
  return utils::Color{channel(*bits, 24), channel(*bits, 16), channel(*bits, 8), channel(*bits, 0)};
}

utils::Color text_color_or(const nlohmann::json* value) {
  const auto bits = hex_bits(value);
  if (!bits) return default_text_color;
  // The top byte of a longer value is dropped: "FF336699" reads as "336699".
  return utils::Color{channel(*bits, 16), channel(*bits, 8), channel(*bits, 0), 1.0f};
}

std::int32_t button_z_index(const nlohmann::json& object) {
  if (!object.is_object()) return default_z_index;
  if (const auto found = object.find("zIndex"); found != object.end()) return truncated_z(*found);
  if (const auto found = object.find("z"); found != object.end()) return truncated_z(*found);
  return default_z_index;
}

float label_width(std::string_view text, float font_size) {
  return label_width_per_byte * font_size * static_cast<float>(text.size());
}

ContentLayout content_layout(bool has_icon, bool has_label, float label_w) {
  const float icon_w = has_icon ? icon_size : 0.0f;
  const float gap = has_icon && has_label ? icon_label_gap : 0.0f;
  // For an icon and a label 33.6 wide the row is 53.6, so it starts at -26.8, the icon centres at
  // -18.8 and the label at 10. Without a label, label_w must be 0 or the icon shifts left.
  const float start = -(icon_w + gap + label_w) / 2.0f;
  ContentLayout layout;
  layout.icon_x = start + icon_size / 2.0f;
  layout.label_x = has_icon ? start + icon_w + gap + label_w / 2.0f : 0.0f;
  return layout;
}

}  // namespace quillmere::plugins::button
