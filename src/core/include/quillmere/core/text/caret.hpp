#pragma once

// Caret motion over a display text: by grapheme cluster (skipping list markers at line starts), by word
// (whitespace being the ASCII bytes tab, line feed, carriage return and space) and by laid-out line.

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_layout_types.hpp"

namespace quillmere::core::text {

// Moving right clears the downstream flag; a "\n" stepped over also skips the next line's list marker.
TextPosition next_caret_position(std::size_t offset, bool downstream, std::string_view text);
// Moving left sets the downstream flag; from just after a marker the caret goes to the previous line's end.
TextPosition previous_caret_position(std::size_t offset, bool downstream, std::string_view text);

TextPosition word_left_position(std::size_t focus, std::string_view text);
TextPosition word_right_position(std::size_t focus, std::string_view text);

// Grapheme cluster boundaries around an offset: the next one after it (or the length) and the previous
// one before it (or 0).
std::size_t next_grapheme_boundary(std::string_view text, std::size_t offset);
std::size_t previous_grapheme_boundary(std::string_view text, std::size_t offset);

std::size_t line_of_position(const TextPosition& position, const std::vector<TextLine>& lines);
float caret_x_in_line(std::size_t offset, const TextLine& line);
TextPosition caret_offset_at_x(const TextLine& line, float x);

struct Selection {
  TextPosition anchor;
  TextPosition focus;

  friend bool operator==(const Selection&, const Selection&) = default;
};

Selection move_caret_line_up(const Selection& selection, const std::vector<TextLine>& lines, bool extend);
Selection move_caret_line_down(const Selection& selection, const std::vector<TextLine>& lines,
                               std::size_t text_length, bool extend);

}  // namespace quillmere::core::text
