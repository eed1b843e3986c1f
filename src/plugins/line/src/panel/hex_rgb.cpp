/*
 * Turns six-digit hexadecimal colour text, with or without one leading "#", into an opaque colour.
 * The text is cut into three pairs, and one bad digit refuses the whole text, so no partly read
 * colour comes back.
 */
#include <cstddef>
#include <optional>
#include <string_view>

#include "quillmere/plugins/line/line_plugin.hpp"

namespace quillmere::plugins::line {

namespace {

std::optional<int> hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

std::optional<float> hex_pair_unit(std::string_view pair) {
  const auto high = hex_digit_value(pair[0]);
  const auto low = hex_digit_value(pair[1]);
  if (!high || !low) return std::nullopt;
  // The pair "80" gives 8 * 16 + 0 = 128, and 128 / 255 is about 0.502; "ff" gives 1.
  return static_cast<float>(*high * 16 + *low) / 255.0f;
}

}  // namespace

std::optional<utils::Color> parse_hex_rgb(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('#')) digits.remove_prefix(1);
  // The pairs below rely on this: hex_pair_unit reads two characters without looking at the
  // length.
  if (digits.size() != 6) return std::nullopt;
  const auto r = hex_pair_unit(digits.substr(0, 2));
  const auto g = hex_pair_unit(digits.substr(2, 2));
  const auto b = hex_pair_unit(digits.substr(4, 2));
  if (!r || !g || !b) return std::nullopt;
  return utils::Color{*r, *g, *b, 1.0f};
}

}  // namespace quillmere::plugins::line
