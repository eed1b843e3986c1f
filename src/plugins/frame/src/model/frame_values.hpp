#pragma once

// The value grammar of a frame's JSON and of its property objects: colour texts, the "none" keyword,
// stroke style names and opacities as whole percentages.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::frame {

// Exactly four bytes that read "none" once ASCII letters are lower-cased ("None", "NONE"; not "nonE ").
bool is_none_keyword(std::string_view text);

// A present JSON text that is_none_keyword accepts; an absent value or one of another type is not none.
bool is_none_value(const nlohmann::json* value);

// A colour text: leading '#'s dropped, the rest read as one hexadecimal number of at most 32 bits
// (optional '+', no short form: "#FFF" is 0x000FFF). Up to six characters, '+' counted, give RGB with
// alpha 1; more give RGBA. None for no text, "none" in any case, or a text that does not read.
std::optional<utils::Color> parse_frame_color(std::optional<std::string_view> text);

// "dashed" 1, "dotted" 2, "wavy" 3, any other text 0 (names match exactly); none only without a text.
std::optional<std::uint32_t> parse_frame_stroke_style(std::optional<std::string_view> text);

// "solid", "dashed", "dotted", "wavy"; a style beyond the numbering writes as "solid".
std::string_view stroke_style_name(std::uint32_t style);

// "#RRGGBB" in upper case; each byte round(clamp(channel, 0, 1) × 255) in f32, halves away from zero.
// Alpha is not written.
std::string format_hex_color(const utils::Color& color);

// The written percentage of an alpha: round(clamp(alpha, 0, 1) × 100) in f32, halves away from zero.
std::int64_t alpha_percent(float alpha);

// The alpha a whole percentage gives: min(p, 100) / 100 for a non-negative JSON integer p; none for a
// float (50.0 included), a negative number, a text or no value.
std::optional<float> percent_alpha(const nlohmann::json* value);

}  // namespace quillmere::plugins::frame
