#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/utils/color.hpp"

// The small readings and writings the "shape" record and the shape panel share: sizes, "none" styles,
// stroke patterns and the colour texts.
namespace quillmere::plugins::shape {

struct ShapeSize {
  float width = 0.0f;
  float height = 0.0f;

  friend constexpr bool operator==(const ShapeSize&, const ShapeSize&) = default;
};

// "size" when it is an array ([width, height]; an element that is missing or not a number takes its
// default), else "width" and "height", each when a number. Numbers are read as doubles, narrowed to f32.
ShapeSize read_shape_size(const nlohmann::json& record, float default_width, float default_height);

// The number narrowed to f32, or `fallback` when there is no value or it is not a number.
float number_or(const nlohmann::json* value, float fallback);

// JSON null, or a string equal to "none" in any ASCII letter case.
bool is_null_or_none(const nlohmann::json& value);
inline bool is_none_style(const nlohmann::json& value) { return is_null_or_none(value); }

// Stroke pattern codes, shared with PolylineGeometry and DbStrokeStyle.
inline constexpr std::uint32_t stroke_solid = 0;
inline constexpr std::uint32_t stroke_dashed = 1;
inline constexpr std::uint32_t stroke_dotted = 2;
inline constexpr std::uint32_t stroke_wavy = 3;

// Exactly "dashed", "dotted" or "wavy"; anything else (no value, a non-string, "Dashed") is solid.
std::uint32_t parse_stroke_style(const nlohmann::json* value);
// The written name of a pattern code: "solid", "dashed", "dotted", "wavy" (an unknown code is solid).
std::string_view stroke_style_name(std::uint32_t code);

// A colour key through the shared colour parser: a missing value is opaque black, a value the parser
// refuses (null included) gives its error text unchanged.
std::expected<utils::Color, std::string> read_shape_color(const nlohmann::json* value);

// "#RRGGBB" or "#RRGGBBAA" in upper case, each channel round(clamp(c, 0, 1) · 255); the alpha pair is left
// out when it comes to 255. A NaN channel writes as 0.
std::string format_hex_rgba(const utils::Color& color);
inline std::string format_hex_color_rgba(const utils::Color& color) { return format_hex_rgba(color); }
using utils::format_hex_rgb;
// round(clamp(alpha, 0, 1) · 100), the integer percentage panels and gradient records use.
int opacity_percent(float alpha);

using utils::parse_hex_u32;

// A label colour ("textColor"): red in bits 16–23, green 8–15, blue 0–7 of parse_hex_u32, alpha 1; none
// when the text does not read.
std::optional<utils::Color> parse_label_color(std::string_view text);

// A panel colour: "none" in any case is none; otherwise parse_hex_u32 of the text, read as RGB with alpha 1
// when the digits (after the "#"s) are at most 6 characters, as RGBA (alpha in the low byte) from 7 on.
std::optional<utils::Color> parse_optional_hex_color(std::string_view text);

}  // namespace quillmere::plugins::shape
