#pragma once

// Breaking a text into lines by grapheme cluster: a line feed always ends a line, whitespace offers a break
// just after itself and never wraps, and a word wider than the line is cut between graphemes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/plugins/text/layout/text_measure.hpp"

namespace quillmere::plugins::text {

// One wrapped line: display-text offsets [start, end) (end excludes a line feed) and its graphemes
// [first, last) in the measured text.
struct LineRange {
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::size_t first = 0;
  std::size_t last = 0;

  bool operator==(const LineRange&) const = default;
};

std::vector<LineRange> wrap_lines(const MeasuredText& text, float max_width, float default_size,
                                  bool keep_leading_whitespace);

struct WrappedLine {
  std::string text;
  std::uint64_t start = 0;
  std::uint64_t end = 0;

  bool operator==(const WrappedLine&) const = default;
};

std::vector<WrappedLine> wrap_text_lines(std::string_view text, float max_width, float default_size,
                                         std::string_view default_font_id, const std::vector<StyledRun>& runs,
                                         const FontSource& fonts, const EmojiMap* emoji,
                                         bool keep_leading_whitespace);

}  // namespace quillmere::plugins::text
