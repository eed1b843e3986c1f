#include "kavelo/app/board/hex_color.hpp"

namespace kavelo::app {
namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::uint8_t hex_byte_at(std::string_view text, std::size_t offset) {
  if (offset > text.size() || text.size() - offset < 2) return 0;
  // Two ASCII digits always lie on character boundaries; anything else is not a digit and reads as 0.
  const int high = hex_digit(text[offset]);
  const int low = hex_digit(text[offset + 1]);
  if (high < 0 || low < 0) return 0;
  return static_cast<std::uint8_t>(high * 16 + low);
}

quillmere::utils::Color parse_hex_color(std::string_view text) {
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  const auto channel = [&](std::size_t offset) { return static_cast<float>(hex_byte_at(text, offset)) / 255.0F; };
  return quillmere::utils::Color{channel(0), channel(2), channel(4), 1.0F};
}

}  // namespace kavelo::app
