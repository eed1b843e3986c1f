#include <array>
#include <string>
#include <string_view>

#include "kavelo/app/update/board_commands.hpp"

// Lists pasted from other programs arrive with their own bullets and numbering; the text boxes write
// bullets as "• " and numbers as "1. ".
namespace kavelo::app {

namespace {

constexpr std::array<std::string_view, 11> list_markers{"- ", "* ", "+ ", "•\t", "• ", "· ", "‣ ", "◦ ", "▪ ", "– ", "— "};

std::string_view without_leading_space(std::string_view line) {
  const auto first = line.find_first_not_of(" \t\r\f\v");
  return first == std::string_view::npos ? std::string_view{} : line.substr(first);
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

void append_normalized_line(std::string& out, std::string_view line) {
  const std::string_view t = without_leading_space(line);
  for (const std::string_view marker : list_markers) {
    if (t.starts_with(marker)) {
      out += "• ";
      out += t.substr(marker.size());
      return;
    }
  }
  const auto parenthesis = t.find(") ");
  if (parenthesis != std::string_view::npos && all_digits(t.substr(0, parenthesis))) {
    out += t.substr(0, parenthesis);
    out += ". ";
    out += t.substr(parenthesis + 2);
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
