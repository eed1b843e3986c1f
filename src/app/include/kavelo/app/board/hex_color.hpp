#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "quillmere/utils/color.hpp"

// "#RRGGBB" texts as the palette and the property panel write them. Reading never fails: what cannot be
// read counts as 0.
namespace kavelo::app {

// The two bytes at `offset` read as a hexadecimal number; 0 when the text is too short or they are not
// two hexadecimal digits.
std::uint8_t hex_byte_at(std::string_view text, std::size_t offset);

// Every leading "#" removed, then red, green and blue from the first three pairs, each divided by 255;
// alpha is always 1. Characters after the sixth are ignored.
quillmere::utils::Color parse_hex_color(std::string_view text);

}  // namespace kavelo::app
