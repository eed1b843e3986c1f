#pragma once

#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/utils/color.hpp"

// The value readings the shape-element codecs share.
namespace quillmere::plugins::shape_element {

// The value as a 32-bit float when it is a JSON number (read as a double, then narrowed) that stays finite,
// else the fallback.
float number_or(const nlohmann::json* value, float fallback);

// A colour member: opaque white when missing; any present value, null included, goes to the shared colour
// parser, whose error text is the result's.
std::expected<utils::Color, std::string> color_member(const nlohmann::json& record, std::string_view key);

// "#RRGGBB" in upper-case digits, each channel trunc(clamp(channel · 255, 0, 255)); the alpha is not written.
std::string hex_color_text(const utils::Color& color);

}  // namespace quillmere::plugins::shape_element
