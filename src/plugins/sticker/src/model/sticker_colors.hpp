#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/utils/color.hpp"

// The colour forms of "sticker" element data. They differ from core's colour parser on purpose: a note's
// "color" never fails (anything unreadable is the note yellow) and its "textColor" is a packed RGB number.
namespace quillmere::plugins::sticker {

inline constexpr utils::Color sticker_yellow{1.0f, 0.969f, 0.682f, 1.0f};
inline constexpr utils::Color default_sticker_text_color{0.1f, 0.1f, 0.1f, 1.0f};

// The text after every leading "#" read as an unsigned 32-bit hexadecimal number; none when that rest is
// empty, holds anything but hexadecimal digits, or its value does not fit 32 bits.
std::optional<std::uint32_t> hex_value_from_text(std::string_view text);

// Up to 0xFFFFFF the number is RRGGBB with alpha 1; above it RRGGBBAA. Each channel is its byte / 255.
utils::Color rgba_from_hex_value(std::uint32_t value);

// A "color" or "fillColorEnd" value: hexadecimal text as rgba_from_hex_value reads it, or an object whose
// numbers "r", "g", "b", "a" are the channels themselves (each missing one is the yellow's). Anything else,
// null or a missing value (nullptr) is the yellow.
utils::Color parse_sticker_color(const nlohmann::json* value);

// A "textColor" value: hexadecimal text whose lowest three bytes are red, green and blue (a higher byte is
// ignored), alpha 1; anything else is (0.1, 0.1, 0.1).
utils::Color sticker_text_color(const nlohmann::json* value);

}  // namespace quillmere::plugins::sticker
