#pragma once

// The readers of the button JSON's colours and stacking value, and the content layout that centres the icon
// and the label together on the button. The factory lays the children out with it when it makes them; the
// renderer lays them out again from what the children hold.

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/utils/color.hpp"

namespace quillmere::plugins::button {

inline constexpr float default_button_width = 60.0f;
inline constexpr float default_button_height = 32.0f;
inline constexpr float default_corner_radius = 8.0f;
inline constexpr float default_font_size = 14.0f;
inline constexpr std::int32_t default_z_index = 1;
inline constexpr utils::Color default_button_color{1.0f, 1.0f, 1.0f, 1.0f};
inline constexpr utils::Color default_hover_color{0.941f, 0.941f, 0.941f, 1.0f};
inline constexpr utils::Color default_text_color{0.2f, 0.2f, 0.2f, 1.0f};

inline constexpr float icon_size = 16.0f;
inline constexpr float icon_label_gap = 4.0f;
// The label is measured without the font: this much of the font size per byte of its UTF-8 text.
inline constexpr float label_width_per_byte = 0.6f;

// A colour of the button JSON: a string of hexadecimal digits after any number of "#". A value up to
// 0xFFFFFF is red, green and blue with alpha 1; a larger one red, green, blue and alpha (so "00FF0080" is
// opaque, by its value, not its length). Anything else (no string, no digits, another character, more than
// 32 bits) gives the fallback.
utils::Color hex_color_or(const nlohmann::json* value, utils::Color fallback);

// The label colour: read as hex_color_or reads, but only the low 24 bits count and alpha is always 1; the
// fallback is the dark grey of "#333333".
utils::Color text_color_or(const nlohmann::json* value);

// "zIndex" when the key is there, else "z": a number truncated toward zero and saturated to 32 bits (NaN
// gives 0); a key holding anything else, or neither key, gives 1.
std::int32_t button_z_index(const nlohmann::json& object);

// The label's width as laid out: label_width_per_byte × font size × its byte length.
float label_width(std::string_view text, float font_size);

// Where the children sit on the button's centre line, in the button's frame.
struct ContentLayout {
  float icon_x = 0.0f;
  float label_x = 0.0f;
};

// The icon (16 wide) and the label (`label_w` wide), 4 apart when both are there, centred together; a label
// without an icon sits at 0.
ContentLayout content_layout(bool has_icon, bool has_label, float label_w);

}  // namespace quillmere::plugins::button
