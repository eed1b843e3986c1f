#pragma once

#include <optional>
#include <string_view>

#include "quillmere/utils/color.hpp"

// Small colour pieces that derived paints (mind-map outlines, card chips) share, apart from the full colour
// parser so that a change here rebuilds only their users.
namespace quillmere::utils {

// One channel written in hexadecimal ("7C", "f", "0"), as a fraction of 255. Only hexadecimal digits are
// read: none for an empty text, any other character (a sign or a "#" included) or a value above 255.
std::optional<float> parse_hex_channel_unit(std::string_view text);

// Whether two colours differ in any channel. Compared exactly, so a NaN channel always counts as a
// difference: a write guarded by this is never skipped for a colour that is not a number.
inline bool f32x4_ne(const Color& a, const Color& b) {
  return !(a.r == b.r && a.g == b.g && a.b == b.b && a.a == b.a);
}

}  // namespace quillmere::utils
