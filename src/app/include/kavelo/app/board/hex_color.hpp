#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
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

// The colour picker's texts. A colour it accepts is six hexadecimal digits with white space around them
// and any number of "#" before them; its normal form is "#" and the digits in upper case. None otherwise.
std::optional<std::string> normalize_hex_color(std::string_view text);

// Hue in degrees (0 up to 360), saturation and value in 0..1.
struct Hsv {
  float hue = 0.0F;
  float saturation = 0.0F;
  float value = 0.0F;
  friend bool operator==(const Hsv&, const Hsv&) = default;
};
// The colour of an accepted text; none when `normalize_hex_color` refuses it. Ties between the largest
// channels go to red, then green.
std::optional<Hsv> rgb_to_hsv(std::string_view text);
// "#RRGGBB" in upper case of the colour (hue wrapping).
std::string hsv_to_hex(const Hsv& colour);

}  // namespace kavelo::app
