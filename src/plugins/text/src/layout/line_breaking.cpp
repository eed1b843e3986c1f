/*
 * Breaks measured text into lines greedily, adding graphemes until the width limit is passed and
 * then going back to the last blank. wrap_lines yields byte offsets and grapheme indices for each
 * line; wrap_text_lines measures plain text first and copies out each line's string.
 */
#include "quillmere/plugins/text/layout/line_breaking.hpp"

namespace quillmere::plugins::text {

namespace {

// The offset just after a list marker that opens the line starting at `start`, or `start` without one.
std::uint64_t marker_end_of_line(const MeasuredText& text, std::uint64_t start) {
  // The start may equal the end of the text, where substr still gives an empty view.
  const std::string_view rest = text.text().substr(start - text.start_index());
  const auto [has_marker, length] = list_marker_len(rest);
  return has_marker ? start + length : start;
}

}  // namespace

std::vector<LineRange> wrap_lines(const MeasuredText& text, float max_width, float default_size,
                                  bool keep_leading_whitespace) {
  const auto& graphemes = text.graphemes();
  const std::uint64_t text_end = text.start_index() + text.text().size();
  std::vector<LineRange> lines;
  if (graphemes.empty()) {
    lines.push_back({text.start_index(), text.start_index(), 0, 0});
    return lines;
  }
  const float limit = max_width + 0.5f;
  std::size_t line_first = 0;
  std::uint64_t line_start = text.start_index();
  std::uint64_t marker_end = marker_end_of_line(text, line_start);
  float width = 0.0f;
  std::size_t break_after = 0;  // the first grapheme after the line's last whitespace; 0: none yet

  const auto start_line = [&](std::size_t first) {
    line_first = first;
    line_start = first < graphemes.size() ? graphemes[first].start : text_end;
    marker_end = marker_end_of_line(text, line_start);
    break_after = 0;
  };

  for (std::size_t i = 0; i < graphemes.size(); ++i) {
    const Grapheme& grapheme = graphemes[i];
    if (grapheme.line_feed) {
      // The line feed's byte is left out of the range. After a final feed, "ab\n" still yields an
      // empty line at 3..3 from the last push.
      lines.push_back({line_start, grapheme.end - 1, line_first, i});
      start_line(i + 1);
      width = 0.0f;
      continue;
    }
    width += text.width(grapheme, default_size);
    if (grapheme.whitespace) {
      // Blanks of a list marker never offer a break: the marker stays with its first word.
      if (grapheme.start >= marker_end) break_after = i + 1;
      continue;
    }
    // A grapheme that alone exceeds the limit stays, or an empty line would be emitted before it.
    // Blanks never get here, so they may hang past the limit.
    if (width <= limit || i == line_first) continue;
    if (break_after == 0) {
      lines.push_back({line_start, grapheme.start, line_first, i});
      start_line(i);
      width = text.width(grapheme, default_size);
      continue;
    }
    // The blank stays on the old line, and the text after it is measured again for the new one.
    // With 10 per grapheme and a width of 40, "ab cd" breaks at d: 0..3 closes and "cd" starts the
    // next line at width 20.
    std::size_t rest = break_after;
    lines.push_back({line_start, graphemes[rest - 1].end, line_first, rest});
    if (!keep_leading_whitespace) {
      while (rest < i && graphemes[rest].whitespace) ++rest;
    }
    start_line(rest);
    width = text.width(rest, i + 1, default_size);
  }
  if (lines.empty() || line_start <= text_end) lines.push_back({line_start, text_end, line_first, graphemes.size()});
  return lines;
}

std::vector<WrappedLine> wrap_text_lines(std::string_view text, float max_width, float default_size,
                                         std::string_view default_font_id, const std::vector<StyledRun>& runs,
                                         const FontSource& fonts, const EmojiMap* emoji,
                                         bool keep_leading_whitespace) {
  FontFaces faces(fonts);
  // Starting at 0 makes the returned offsets index the given text directly.
  const MeasuredText measured(text, 0, default_font_id, runs, faces, emoji);
  std::vector<WrappedLine> lines;
  for (const LineRange& line : wrap_lines(measured, max_width, default_size, keep_leading_whitespace)) {
    lines.push_back({std::string(measured.text_of(line.start, line.end)), line.start, line.end});
  }
  return lines;
}

}  // namespace quillmere::plugins::text
