/*
 * Converts between points and text offsets for laid-out lines: a point gives a caret position or a
 * word, and offsets give caret and selection rectangles. Both directions read the same TextLine
 * data, and word selection builds on the caret lookup. Lines are expected from top to bottom, with
 * glyphs from left to right.
 */
#include "quillmere/plugins/text/layout/hit_test.hpp"

#include <algorithm>

namespace quillmere::plugins::text {

namespace {

bool is_word_break_byte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The x of the first glyph at or after the offset, else the right edge of the last one.
float glyph_x_at_offset(const TextLine& line, std::uint64_t offset) {
  if (line.glyphs.empty()) return 0.0f;
  for (const auto& glyph : line.glyphs) {
    if (glyph.index >= offset) return glyph.x;
  }
  return line.glyphs.back().x + line.glyphs.back().advance;
}

}  // namespace

TextPosition caret_index_at_point(const std::vector<TextLine>& lines, float x, float y) {
  if (lines.empty()) return TextPosition{0, true};
  // Takes the first line whose bottom reaches y, so a point above the text lands on the first line
  // and one below it on the last.
  const auto found = std::find_if(lines.begin(), lines.end(),
                                  [&](const TextLine& line) { return line.baseline + line.descent_part >= y; });
  const TextLine& line = found != lines.end() ? *found : lines.back();
  if (line.glyphs.empty()) return TextPosition{line.has_marker ? line.marker_end : line.start, true};
  if (line.has_marker) {
    const auto after_marker = std::find_if(line.glyphs.begin(), line.glyphs.end(),
                                           [&](const auto& glyph) { return glyph.index >= line.marker_end; });
    // Points on the list marker snap to the offset after it, so the caret does not land inside the
    // marker.
    if (after_marker != line.glyphs.end() && x < after_marker->x + after_marker->advance * 0.5f) {
      return TextPosition{line.marker_end, true};
    }
  }
  for (const auto& glyph : line.glyphs) {
    if (line.has_marker && glyph.index < line.marker_end) continue;
    // The middle of a glyph decides: for x 10 and advance 8, a point at 13 goes before it and one
    // at 14 moves on to the next.
    if (glyph.x + glyph.advance * 0.5f > x) return TextPosition{glyph.index, true};
  }
  return TextPosition{line.end, false};
}

Selection select_word_at_point(const std::vector<TextLine>& lines, std::string_view text, float x, float y) {
  // Offsets index the text directly, so it must start at offset 0. Only ASCII bytes end a word,
  // which keeps multi-byte characters whole. In "foo bar" offset 5 gives 4..7; between two blanks
  // the selection is empty.
  const std::size_t caret = std::min<std::size_t>(caret_index_at_point(lines, x, y).offset, text.size());
  std::size_t start = caret;
  while (start > 0 && !is_word_break_byte(text[start - 1])) --start;
  std::size_t end = caret;
  while (end < text.size() && !is_word_break_byte(text[end])) ++end;
  return Selection{TextPosition{start, true}, TextPosition{end, false}};
}

CaretRect caret_rect(const TextPosition& position, const std::vector<TextLine>& lines, float width) {
  if (lines.empty()) return CaretRect{0.0f, 0.0f, width, 20.0f};
  const TextLine& line = lines[core::text::line_of_position(position, lines)];
  return CaretRect{core::text::caret_x_in_line(position.offset, line), line.baseline - line.ascent_part, width,
                   line.ascent_part + line.descent_part};
}

std::vector<CaretRect> selection_rects(const TextPosition& anchor, const TextPosition& focus,
                                       const std::vector<TextLine>& lines) {
  std::vector<CaretRect> rects;
  if (anchor.offset == focus.offset) return rects;
  const std::uint64_t low = std::min(anchor.offset, focus.offset);
  const std::uint64_t high = std::max(anchor.offset, focus.offset);
  for (const TextLine& line : lines) {
    if (line.end <= low || line.start >= high) continue;
    const float x0 = glyph_x_at_offset(line, std::max(low, line.start));
    const float x1 = glyph_x_at_offset(line, std::min(high, line.end));
    rects.push_back({x0, line.baseline - line.ascent_part, x1 - x0, line.ascent_part + line.descent_part});
  }
  return rects;
}

}  // namespace quillmere::plugins::text
