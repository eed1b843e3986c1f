/*
 * Converts single values of a shape record between JSON or text and the types used in memory:
 * numbers, sizes, stroke styles, colors and opacity. Sizes and stroke styles replace missing or
 * unusable input with a default, whereas the color readers report failure to the caller through an
 * empty optional or an error string. The functions share no mutable state and can be called in any
 * order.
 */
#include "model/shape_values.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/utils/f32.hpp"
#include "quillmere/utils/text.hpp"

namespace quillmere::plugins::shape {

namespace {

unsigned rounded_byte(float channel) {
  // NaN passes through std::clamp unchanged, and converting it to an integer is undefined, so it
  // is caught first. For other values, 0.5 becomes 127.5 and rounds to 128.
  if (std::isnan(channel)) return 0;
  return static_cast<unsigned>(std::round(std::clamp(channel, 0.0f, 1.0f) * 255.0f));
}

// Only text is folded, so lower must already be in lower case. The sizes are compared first
// because std::equal would otherwise read past the end of a shorter lower.
bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  return text.size() == lower.size() &&
         std::equal(text.begin(), text.end(), lower.begin(), [](char a, char b) { return utils::ascii_lower(a) == b; });
}

// Drops every leading '#', so "##ff" gives "ff"; text made of nothing else gives an empty view.
std::string_view without_hashes(std::string_view text) {
  const std::size_t first = text.find_first_not_of('#');
  return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

float byte_channel(std::uint32_t value, int shift) { return static_cast<float>((value >> shift) & 0xFFu) / 255.0f; }

}  // namespace

// A number beyond the f32 range would be an infinity, written as null and read back as 0: the default
// applies instead, as it does to a value that is not a number.
float number_or(const nlohmann::json* value, float fallback) {
  if (value == nullptr) return fallback;
  return core::finite_f32_from_json(*value).value_or(fallback);
}

ShapeSize read_shape_size(const nlohmann::json& record, float default_width, float default_height) {
  const nlohmann::json* size = core::json_member(record, "size");
  // An array in "size" takes over completely: with a "size" of [200], the height is default_height
  // even if the record has a "height" member.
  if (size == nullptr || !size->is_array()) {
    return {number_or(core::json_member(record, "width"), default_width),
            number_or(core::json_member(record, "height"), default_height)};
  }
  // Indexing a const JSON array out of range is undefined, so a missing element becomes a null
  // pointer, which number_or turns into the fallback.
  const auto element = [size](std::size_t index) { return index < size->size() ? &(*size)[index] : nullptr; };
  return {number_or(element(0), default_width), number_or(element(1), default_height)};
}

bool is_null_or_none(const nlohmann::json& value) {
  if (value.is_null()) return true;
  // The type test has to come first, since get_ref throws when the value is not a string.
  return value.is_string() && equals_ignoring_case(value.get_ref<const std::string&>(), "none");
}

std::uint32_t parse_stroke_style(const nlohmann::json* value) {
  if (value == nullptr || !value->is_string()) return stroke_solid;
  const auto& name = value->get_ref<const std::string&>();
  if (name == "dashed") return stroke_dashed;
  if (name == "dotted") return stroke_dotted;
  if (name == "wavy") return stroke_wavy;
  return stroke_solid;
}

std::string_view stroke_style_name(std::uint32_t code) {
  // Indexed by stroke code, so the order must match the stroke constants that parse_stroke_style
  // returns.
  static constexpr std::array<std::string_view, 4> names{"solid", "dashed", "dotted", "wavy"};
  return code < names.size() ? names[code] : names[0];
}

std::expected<utils::Color, std::string> read_shape_color(const nlohmann::json* value) {
  return utils::parse_color(value);
}

std::string format_hex_rgba(const utils::Color& color) {
  const unsigned alpha = rounded_byte(color.a);
  // Compares the rounded byte, not the float: an alpha of 0.999 rounds to 255 and takes the short
  // form. Red at alpha 0.5 is written as "#FF000080".
  if (alpha == 255) return format_hex_rgb(color);
  return fmt::format("#{:02X}{:02X}{:02X}{:02X}", rounded_byte(color.r), rounded_byte(color.g),
                     rounded_byte(color.b), alpha);
}

int opacity_percent(float alpha) {
  if (std::isnan(alpha)) return 0;
  return static_cast<int>(std::round(std::clamp(alpha, 0.0f, 1.0f) * 100.0f));
}

std::optional<utils::Color> parse_label_color(std::string_view text) {
  const auto value = parse_hex_u32(text);
  if (!value) return std::nullopt;
  // Uses the low 24 bits as red, green and blue; higher bits are ignored and the result is opaque.
  return utils::Color{byte_channel(*value, 16), byte_channel(*value, 8), byte_channel(*value, 0), 1.0f};
}

std::optional<utils::Color> parse_optional_hex_color(std::string_view text) {
  // Both "none" and unreadable text give an empty result, so the caller can't tell them apart.
  if (equals_ignoring_case(text, "none")) return std::nullopt;
  const auto value = parse_hex_u32(text);
  if (!value) return std::nullopt;
  // The digit count decides the layout because the number alone can't: "000080" and "00000080"
  // have the same value, but the first is opaque blue and the second is black with alpha 128/255.
  if (without_hashes(text).size() <= 6) {
    return utils::Color{byte_channel(*value, 16), byte_channel(*value, 8), byte_channel(*value, 0), 1.0f};
  }
  return utils::Color{byte_channel(*value, 24), byte_channel(*value, 16), byte_channel(*value, 8),
                      byte_channel(*value, 0)};
}

}  // namespace quillmere::plugins::shape
