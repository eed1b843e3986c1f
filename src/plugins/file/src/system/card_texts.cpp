#include "system/card_texts.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include <fmt/format.h>

#include "quillmere/utils/utf8.hpp"

namespace quillmere::plugins::file {

namespace {

constexpr std::string_view ellipsis = "\u2026";

// Characters of an average width on one line; 0 when the box holds none or the sizes are not numbers.
std::size_t characters_per_line(float box_width, float font_size) {
  const float per_line = std::floor(box_width / (0.55f * font_size));
  if (!(per_line > 0.0f)) return 0;
  // A line longer than any name is as good as an endless one.
  constexpr float longest = 1u << 30;
  return static_cast<std::size_t>(std::min(per_line, longest));
}

// The byte length of the first `count` code points (a byte that starts no sequence counts as one), or npos
// when the text has no more than `count`.
std::size_t prefix_bytes(std::string_view text, std::size_t count) {
  std::size_t at = 0;
  for (std::size_t seen = 0; seen < count; ++seen) {
    if (at >= text.size()) return std::string_view::npos;
    const std::size_t length = utils::utf8_sequence_length(text.substr(at));
    at += length == 0 ? 1 : length;
  }
  return at >= text.size() ? std::string_view::npos : at;
}

}  // namespace

std::string shown_file_name(std::string_view name, float box_width, float font_size) {
  const std::size_t k = characters_per_line(box_width, font_size);
  if (k == 0) return {};
  const std::size_t limit = 2 * k;
  // More than 2k code points exactly when the first 2k leave bytes over.
  if (prefix_bytes(name, limit) == std::string_view::npos) return std::string(name);
  std::string cut(name.substr(0, prefix_bytes(name, limit - 1)));
  cut += ellipsis;
  return cut;
}

std::string size_text(std::uint64_t size_bytes) {
  if (size_bytes == 0) return {};
  static constexpr std::array<std::string_view, 5> units{"B", "KB", "MB", "GB", "TB"};
  double value = static_cast<double>(size_bytes);
  std::size_t unit = 0;
  while (value >= 1024.0 && unit < 4) {
    value /= 1024.0;
    ++unit;
  }
  if (unit == 0) return fmt::format("{} B", size_bytes);
  if (value >= 100.0) return fmt::format("{:.0f} {}", value, units[unit]);
  if (value >= 10.0) return fmt::format("{:.1f} {}", value, units[unit]);
  return fmt::format("{:.2f} {}", value, units[unit]);
}

}  // namespace quillmere::plugins::file
