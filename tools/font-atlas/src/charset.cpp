/*
 * Turns a list such as "41-43,42" into the sorted code points 41, 42 and 43: the text is cut at
 * commas, both ends of an item are read as hexadecimal, and the range between them is expanded.
 * The first bad item ends the parse with an error text.
 */
#include "charset.hpp"

#include <algorithm>
#include <charconv>
#include <cstdint>

namespace kavelo::font_atlas {
namespace {

std::expected<std::uint32_t, std::string> parse_code(std::string_view text) {
  std::uint32_t value = 0;
  // from_chars stops at the first character that is no hex digit, so the end check is what refuses
  // "20 " or "0x20".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
    return std::unexpected("invalid code point \"" + std::string(text) + "\"");
  }
  if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return std::unexpected("\"" + std::string(text) + "\" is not a Unicode scalar value");
  }
  return value;
}

}  // namespace

std::expected<std::vector<char32_t>, std::string> parse_charset(std::string_view spec) {
  std::vector<char32_t> characters;
  while (!spec.empty()) {
    const auto comma = spec.find(',');
    const std::string_view item = spec.substr(0, comma);
    const auto dash = item.find('-');
    auto first = parse_code(item.substr(0, dash));
    if (!first) return std::unexpected(first.error());
    auto last = dash == std::string_view::npos ? first : parse_code(item.substr(dash + 1));
    if (!last) return std::unexpected(last.error());
    if (*last < *first) return std::unexpected("empty range \"" + std::string(item) + "\"");
    for (std::uint32_t code = *first; code <= *last; ++code) {
      // Both ends are valid, yet a range can still span the surrogates: D7FF-E000 adds just its
      // two ends.
      if (code < 0xD800 || code > 0xDFFF) characters.push_back(static_cast<char32_t>(code));
    }
    // A trailing comma leaves an empty rest and is accepted; an empty item before a comma is
    // refused by parse_code.
    spec = comma == std::string_view::npos ? std::string_view{} : spec.substr(comma + 1);
  }
  std::sort(characters.begin(), characters.end());
  characters.erase(std::unique(characters.begin(), characters.end()), characters.end());
  return characters;
}

}  // namespace kavelo::font_atlas
