#pragma once

// Points and carets over laid-out lines. Points are in the lines' own coordinates (shifted by the
// alignment and scroll offset when the lines were).

#include <string_view>
#include <vector>

#include "quillmere/core/text/caret.hpp"

namespace quillmere::plugins::text {

using core::text::Selection;
using core::text::TextLine;
using core::text::TextPosition;

struct CaretRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;

  bool operator==(const CaretRect&) const = default;
};

// The line is the first whose caret band reaches down to y (else the last); the caret never lands inside
// a list marker, and only the line end is upstream.
TextPosition caret_index_at_point(const std::vector<TextLine>& lines, float x, float y);

// The run of bytes between blanks, tabs, CRs and LFs around the caret at the point.
Selection select_word_at_point(const std::vector<TextLine>& lines, std::string_view text, float x, float y);

CaretRect caret_rect(const TextPosition& position, const std::vector<TextLine>& lines, float width);

// One rectangle per line that [min, max) of the two ends overlaps; none when they are equal.
std::vector<CaretRect> selection_rects(const TextPosition& anchor, const TextPosition& focus,
                                       const std::vector<TextLine>& lines);

}  // namespace quillmere::plugins::text
