#include <string>
#include <string_view>

#include "kavelo/app/update/board_commands.hpp"

// Lists pasted from other programs arrive with their own bullets and numbering; the text boxes write
// bullets as "• " and numbers as "1. ".
namespace kavelo::app {

namespace {

std::string_view without_leading_space(std::string_view line) {
  std::size_t first = 0;
  while (first < line.size() &&
         (line[first] == ' ' || line[first] == '\t' || line[first] == '\r' || line[first] == '\f' || line[first] == '\v')) {
    ++first;
  }
  return line.substr(first);
}

// The length of the list marker `t` starts with, or 0. The markers: "- ", "* ", "+ ", "•" and a tab,
// "• ", "· ", "‣ ", "◦ ", "▪ ", "– " and "— ". Decided byte by byte: this runs once per pasted line.
std::size_t marker_length(std::string_view t) {
  if (t.size() < 2) return 0;
  const auto byte = [&t](std::size_t i) { return static_cast<unsigned char>(t[i]); };
  switch (byte(0)) {
    case '-':
    case '*':
    case '+':
      return byte(1) == ' ' ? 2 : 0;
    case 0xC2:  // "·" is C2 B7
      return t.size() >= 3 && byte(1) == 0xB7 && byte(2) == ' ' ? 3 : 0;
    case 0xE2: {
      if (t.size() < 4) return 0;
      const unsigned second = byte(1);
      const unsigned third = byte(2);
      const unsigned after = byte(3);
      const bool bullet = second == 0x80 && third == 0xA2;                 // •
      const bool others = (second == 0x80 && (third == 0xA3 ||              // ‣
                                              third == 0x93 ||              // –
                                              third == 0x94)) ||            // —
                          (second == 0x97 && third == 0xA6) ||              // ◦
                          (second == 0x96 && third == 0xAA);                // ▪
      if (after == ' ' && (bullet || others)) return 4;
      if (after == '\t' && bullet) return 4;
      return 0;
    }
    default:
      return 0;
  }
}

// The length of the digits of a "12) " start, or 0. The first ") " of such a line always follows its
// digits, as a digit is never a parenthesis.
std::size_t number_length(std::string_view t) {
  std::size_t digits = 0;
  while (digits < t.size() && t[digits] >= '0' && t[digits] <= '9') ++digits;
  if (digits == 0 || t.substr(digits, 2) != ") ") return 0;
  return digits;
}

void append_normalized_line(std::string& out, std::string_view line) {
  const std::string_view t = without_leading_space(line);
  if (const std::size_t marker = marker_length(t)) {
    out += "• ";
    out += t.substr(marker);
    return;
  }
  if (const std::size_t digits = number_length(t)) {
    out += t.substr(0, digits);
    out += ". ";
    out += t.substr(digits + 2);
    return;
  }
  out += line;
}

}  // namespace

std::string normalize_pasted_text(std::string_view text) {
  if (text.find('\n') == std::string_view::npos) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t start = 0;
  while (true) {
    const auto end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    append_normalized_line(out, line);
    if (end == std::string_view::npos) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

}  // namespace kavelo::app
