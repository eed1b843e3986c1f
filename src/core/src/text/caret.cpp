/*
 * Moves a caret through a flat UTF-8 text in which offsets count bytes and list markers are
 * ordinary characters. Horizontal moves need only the text: they step by grapheme cluster or by
 * word, and the cluster steps jump over a list marker as one unit. Vertical moves need the
 * laid-out lines: the focus becomes a line index, then an x on that line, and the x becomes an
 * offset on the neighbouring line. Where two lines share an offset, the downstream flag picks the
 * lower one.
 */
#include "quillmere/core/text/caret.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "quillmere/core/text/display_text.hpp"

namespace quillmere::core::text {

namespace {

bool is_word_space(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

struct CodePoint {
  utf8proc_int32_t value;
  std::size_t length;
};

// A byte that does not start valid UTF-8 counts as one replacement character, so a malformed text still
// moves the caret by at least one byte.
CodePoint decode_at(std::string_view text, std::size_t offset) {
  utf8proc_int32_t value = 0;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data() + offset);
  // The remaining length bounds the read, as a string_view need not end in a NUL. It relies on
  // offset being below text.size(), which next_grapheme_boundary checks before both calls.
  const auto consumed = utf8proc_iterate(bytes, static_cast<utf8proc_ssize_t>(text.size() - offset), &value);
  if (consumed <= 0) return {0xFFFD, 1};
  return {value, static_cast<std::size_t>(consumed)};
}

// Whether the text from `offset` opens with a numbered-list marker of at most three digits; its length.
std::optional<std::size_t> short_number_marker_at(std::string_view text, std::size_t offset) {
  // For "12. x" the dot lies 2 bytes on, so the marker length is 4; a later ". " in running text
  // fails the digit tests below.
  const std::size_t dot = text.find(". ", offset);
  if (dot == std::string_view::npos) return std::nullopt;
  const std::size_t digits = dot - offset;
  if (digits < 1 || digits > 3) return std::nullopt;
  if (!std::all_of(text.begin() + static_cast<std::ptrdiff_t>(offset), text.begin() + static_cast<std::ptrdiff_t>(dot),
                   is_ascii_digit)) {
    return std::nullopt;
  }
  return digits + 2;
}

// The whole segment must be the marker, so a caret further along the line does not match. The size
// test leaves room for at least one digit.
bool is_marker_text(std::string_view segment) {
  if (segment == bullet_marker) return true;
  if (segment.size() < 3 || !segment.ends_with(". ")) return false;
  return std::all_of(segment.begin(), segment.end() - 2, is_ascii_digit);
}

// For offset 4 in "ab\ncd" this gives 3. Offset 0 returns early because offset - 1 would wrap and
// let rfind search the whole text.
std::size_t line_start_before(std::string_view text, std::size_t offset) {
  if (offset == 0) return 0;
  const std::size_t line_feed = text.rfind('\n', offset - 1);
  return line_feed == std::string_view::npos ? 0 : line_feed + 1;
}

}  // namespace

// The offset must already be a boundary, because the break state starts at zero there. That state
// pairs up regional indicators: with two flags of 8 bytes each, a scan from 0 stops at 8.
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset) {
  if (offset >= text.size()) return text.size();
  utf8proc_int32_t state = 0;
  auto previous = decode_at(text, offset);
  std::size_t position = offset + previous.length;
  while (position < text.size()) {
    const auto next = decode_at(text, position);
    if (utf8proc_grapheme_break_stateful(previous.value, next.value, &state)) return position;
    position += next.length;
    previous = next;
  }
  return text.size();
}

// Break rules run forward, so this scans up from an earlier boundary and keeps the last one below
// offset. For "a\r\n" and offset 3 the scan visits 0, 1, 3 and returns 1.
std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset) {
  offset = std::min(offset, text.size());
  if (offset == 0) return 0;
  // A line feed always ends a cluster, so scanning from just after the last one before the cluster that
  // holds offset - 1 starts on a boundary ("\r\n" stays one cluster because the scan starts before it).
  std::size_t position = offset >= 2 ? line_start_before(text, offset - 1) : 0;
  std::size_t last_boundary = position;
  while (position < offset) {
    last_boundary = position;
    position = next_grapheme_boundary(text, position);
  }
  return last_boundary;
}

TextPosition next_caret_position(std::size_t offset, bool downstream, std::string_view text) {
  if (offset >= text.size()) return TextPosition{offset, downstream};
  const std::size_t next = next_grapheme_boundary(text, offset);
  // A "\r\n" cluster also ends in a line feed, so one test covers both. In "a\n12. b" a step from
  // 1 reaches 2, and the marker of 4 bytes takes the caret on to 6.
  if (text[next - 1] == '\n') {
    if (text.substr(next).starts_with(bullet_marker)) return TextPosition{next + bullet_marker.size(), false};
    if (auto marker = short_number_marker_at(text, next)) return TextPosition{next + *marker, false};
  }
  return TextPosition{next, false};
}

// Undoes the marker jump of next_caret_position: in "a\n12. b" a step back from 6 lands on 1.
TextPosition previous_caret_position(std::size_t offset, bool downstream, std::string_view text) {
  if (offset == 0) return TextPosition{0, downstream};
  offset = std::min(offset, text.size());
  const std::size_t line_start = line_start_before(text, offset);
  if (is_marker_text(text.substr(line_start, offset - line_start))) {
    // Right after a marker: the caret goes to the end of the previous line, before its line feed.
    return TextPosition{line_start > 0 ? previous_grapheme_boundary(text, line_start) : 0, true};
  }
  return TextPosition{previous_grapheme_boundary(text, offset), true};
}

// Passes the spaces before the focus, then the word before them: from 9 in "foo bar  " to 4.
// Testing bytes is enough, since ASCII values do not occur inside a multi-byte UTF-8 sequence.
TextPosition word_left_position(std::size_t focus, std::string_view text) {
  if (focus == 0) return TextPosition{0, true};
  std::size_t position = std::min(focus, text.size());
  while (position > 0 && is_word_space(text[position - 1])) --position;
  while (position > 0 && !is_word_space(text[position - 1])) --position;
  return TextPosition{position, true};
}

// Passes the rest of the word first and then the spaces, so it stops at the start of a word: from
// 0 in "foo  bar" to 5.
TextPosition word_right_position(std::size_t focus, std::string_view text) {
  if (focus >= text.size()) return TextPosition{focus, true};
  std::size_t position = focus;
  while (position < text.size() && !is_word_space(text[position])) ++position;
  while (position < text.size() && is_word_space(text[position])) ++position;
  return TextPosition{position, true};
}

std::size_t line_of_position(const TextPosition& position, const std::vector<TextLine>& lines) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto& line = lines[i];
    if (line.start <= position.offset && position.offset < line.end) return i;
    if (position.offset == line.end) {
      // A wrapped line can end at the offset where the next one starts; only then does downstream
      // matter. An offset that no line holds falls to the last line.
      const bool next_starts_here = i + 1 < lines.size() && lines[i + 1].start == position.offset;
      return position.downstream && next_starts_here ? i + 1 : i;
    }
  }
  return lines.empty() ? 0 : lines.size() - 1;
}

// Takes the first glyph at or after offset, which relies on glyph indices rising along the line.
// An offset inside the marker counts as the marker's end.
float caret_x_in_line(std::size_t offset, const TextLine& line) {
  if (line.glyphs.empty()) return line.x;
  if (line.has_marker && offset <= line.marker_end) offset = line.marker_end;
  for (const auto& glyph : line.glyphs) {
    if (glyph.index >= offset) return glyph.x;
  }
  const auto& last = line.glyphs.back();
  return last.x + last.advance;
}

TextPosition caret_offset_at_x(const TextLine& line, float x) {
  if (line.glyphs.empty()) return TextPosition{line.has_marker ? line.marker_end : line.start, true};
  if (line.has_marker) {
    const auto after_marker = std::find_if(line.glyphs.begin(), line.glyphs.end(),
                                           [&](const TextGlyph& glyph) { return glyph.index >= line.marker_end; });
    // Left of the middle of the first text glyph, the marker included, the caret goes right after
    // the marker. With no text glyph the limit is the right edge of the marker.
    const float threshold = after_marker != line.glyphs.end() ? after_marker->x + after_marker->advance * 0.5f
                                                              : line.glyphs.back().x + line.glyphs.back().advance;
    if (x < threshold) return TextPosition{line.marker_end, true};
  }
  for (const auto& glyph : line.glyphs) {
    if (line.has_marker && glyph.index < line.marker_end) continue;
    // The nearer edge wins: for a glyph at x 10 with advance 10, an x of 14 gives its index and 15
    // moves on to the next glyph.
    if (glyph.x + glyph.advance * 0.5f > x) return TextPosition{glyph.index, true};
  }
  // Upstream, so that line_of_position keeps the caret on this line when the next one starts at
  // the same offset.
  return TextPosition{line.end, false};
}

namespace {

Selection with_new_focus(const Selection& selection, TextPosition focus, bool extend) {
  return Selection{extend ? selection.anchor : focus, focus};
}

}  // namespace

// On the first line, or with no lines, the focus goes to the start of the text. The x is measured
// anew from the focus on each call.
Selection move_caret_line_up(const Selection& selection, const std::vector<TextLine>& lines, bool extend) {
  TextPosition focus{0, true};
  if (!lines.empty()) {
    const std::size_t line = line_of_position(selection.focus, lines);
    if (line > 0) {
      const float x = caret_x_in_line(selection.focus.offset, lines[line]);
      focus = caret_offset_at_x(lines[line - 1], x);
    }
  }
  return with_new_focus(selection, focus, extend);
}

// On the last line, or with no lines, the focus goes to text_length.
Selection move_caret_line_down(const Selection& selection, const std::vector<TextLine>& lines,
                               std::size_t text_length, bool extend) {
  TextPosition focus{text_length, false};
  if (!lines.empty()) {
    const std::size_t line = line_of_position(selection.focus, lines);
    if (line + 1 < lines.size()) {
      const float x = caret_x_in_line(selection.focus.offset, lines[line]);
      focus = caret_offset_at_x(lines[line + 1], x);
    }
  }
  return with_new_focus(selection, focus, extend);
}

}  // namespace quillmere::core::text
