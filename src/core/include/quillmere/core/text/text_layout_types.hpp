#pragma once

// The records a text layout leaves in its box: the wrapped lines with one glyph per grapheme cluster, in
// layout coordinates (x from the box's left edge, y from its top, before vertical alignment and scroll).

#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/text/span_style.hpp"

namespace quillmere::core::text {

struct TextGlyph {
  std::optional<SpanStyle> style;  // the run holding the grapheme, none for unstyled text
  std::uint64_t index = 0;         // display-text byte offset of the grapheme
  float x = 0.0f;
  float baseline_y = 0.0f;
  float advance = 0.0f;
};

struct TextLine {
  bool has_marker = false;
  std::uint64_t marker_end = 0;  // offset just after the list marker
  std::vector<TextGlyph> glyphs;
  std::uint64_t start = 0;  // [start, end) in the display text; end excludes the line feed
  std::uint64_t end = 0;
  float baseline = 0.0f;
  float full_width = 0.0f;
  float trimmed_width = 0.0f;
  float ascent_part = 0.0f;  // caret band: [baseline - ascent_part, baseline + descent_part]
  float descent_part = 0.0f;
  float x = 0.0f;  // where the first glyph starts: padding plus the alignment offset
};

struct CachedTextLayout {
  std::vector<TextLine> lines;
  float content_height = 0.0f;
  float layout_width = 0.0f;  // the inner width used for alignment; 0 for empty text
};

// A background rectangle behind a segment whose span has a background colour.
struct TextHighlight {
  Color color;
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

}  // namespace quillmere::core::text
