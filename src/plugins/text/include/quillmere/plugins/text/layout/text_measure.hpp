#pragma once

// Widths of text in board units, measured from the SDF atlases alone: every character's advance (the space
// advance for U+0020 and U+00A0) plus the kerning with the character before it, in atlas units times the
// atlas's `aspect`, scaled by size / cap height and by the atlas metric ratio. An emoji of the emoji atlas
// is exactly one font size wide; a face without an atlas counts half an em per character. A grapheme the
// face's atlas lacks is measured in the first fallback font that has it, which then also draws it.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quillmere/core/text/display_text.hpp"
#include "quillmere/plugins/text/fonts/font_source.hpp"
#include "quillmere/plugins/text/layout/emoji_map.hpp"

namespace quillmere::plugins::text {

using core::text::SpanStyle;
using core::text::StyledRun;

// The Unicode White_Space property.
bool is_white_space(char32_t c);

// Whether a line opens with a list marker ("• ", or ASCII digits and ". ", as the display text numbers its
// items without a limit on the digits), and the marker's length in bytes.
std::pair<bool, std::uint64_t> list_marker_len(std::string_view line);

// The run holding a display-text offset; runs are sorted and never overlap.
const StyledRun* run_at_offset(std::uint64_t index, const std::vector<StyledRun>& runs);

// One face as layout uses it, asked of the font source once per layout.
struct FontFace {
  std::string font_id;
  bool bold = false;
  bool italic = false;
  FontMetrics metrics;
  float units_per_em = 1.0f;  // the metrics' cap height, or the default 1 when it is not a usable divisor
  float ratio = 1.0f;         // atlas metric ratio
  const SdfAtlas* atlas = nullptr;
};

// The faces met during one layout, so that the font source is asked once per face rather than per grapheme.
class FontFaces {
 public:
  explicit FontFaces(const FontSource& fonts) : fonts_(fonts) {}

  std::uint16_t index_of(std::string_view font_id, bool bold, bool italic);
  const FontFace& face(std::uint16_t index) const { return faces_[index]; }
  const FontFace& face(std::string_view font_id, bool bold, bool italic) { return faces_[index_of(font_id, bold, italic)]; }

  // The face that draws a grapheme asked for in face `index`: that face when its atlas has the grapheme's
  // first character (or it has no atlas, or the character is white space or a control), else the same
  // style of the first fallback font whose atlas has it, else that face still (the character then draws
  // nothing and takes no width). A fallback font met on the way that is not ready yet is remembered in
  // waiting_fonts() and the asked face is kept, so the caller can ask for it and lay out again.
  std::uint16_t drawing_face(std::uint16_t index, std::string_view cluster);
  const std::vector<std::string>& waiting_fonts() const { return waiting_; }

  // The advances of the characters of a text with the kerning between them, in atlas units times the
  // atlas's aspect; half an em per character without an atlas (where an em is one atlas unit).
  float atlas_units(const FontFace& face, std::string_view text) const;

  // Board-unit width of a text drawn in one face at a size (no emoji lookup).
  float width_in_face(const FontFace& face, std::string_view text, float size) const {
    return scale(face, size) * atlas_units(face, text);
  }

  static float scale(const FontFace& face, float size) { return size / face.units_per_em * face.ratio; }

 private:
  const FontSource& fonts_;
  std::vector<FontFace> faces_;
  std::uint16_t last_ = 0;
  std::vector<std::string> waiting_;
};

// One grapheme cluster of a text with what its width needs, free of the default size.
struct Grapheme {
  std::uint64_t start = 0;  // display-text offsets [start, end)
  std::uint64_t end = 0;
  const StyledRun* run = nullptr;
  const std::string* emoji = nullptr;  // glyph name when the grapheme is an emoji of the atlas
  float units = 0.0f;                  // atlas_units of the grapheme in its face
  std::uint16_t face = 0;
  bool whitespace = false;  // its first character has the White_Space property
  bool line_feed = false;   // it ends in "\n"
};

// A text split into graphemes (UAX #29) with their style runs and faces, measured once so that any size
// can then be asked for without touching the atlases again.
class MeasuredText {
 public:
  // `text` starts at display-text offset `start_index`; the runs are over the whole display text.
  MeasuredText(std::string_view text, std::uint64_t start_index, std::string_view default_font_id,
               const std::vector<StyledRun>& runs, FontFaces& faces, const EmojiMap* emoji);

  const std::vector<Grapheme>& graphemes() const { return graphemes_; }
  std::string_view text() const { return text_; }
  std::uint64_t start_index() const { return start_index_; }
  std::string_view text_of(std::uint64_t start, std::uint64_t end) const {
    return text_.substr(start - start_index_, end - start);
  }
  std::string_view text_of(const Grapheme& grapheme) const { return text_of(grapheme.start, grapheme.end); }
  FontFaces& faces() const { return faces_; }

  static float size_of(const Grapheme& grapheme, float default_size) {
    return grapheme.run && grapheme.run->style.font_size ? *grapheme.run->style.font_size : default_size;
  }
  float width(const Grapheme& grapheme, float default_size) const;
  // The sum of the widths of graphemes [first, last), in order.
  float width(std::size_t first, std::size_t last, float default_size) const;

 private:
  std::string_view text_;
  std::uint64_t start_index_;
  FontFaces& faces_;
  std::vector<Grapheme> graphemes_;
};

float measure_grapheme(std::string_view text, float size, std::string_view font_id, bool bold, bool italic,
                       const FontSource& fonts, const EmojiMap* emoji);

// The sum of the widths of the graphemes of a text starting at display-text offset `start_index`, each in
// the style of its run (the default size and font where none applies).
float measure_text(std::string_view text, std::uint64_t start_index, float default_size,
                   std::string_view default_font_id, const std::vector<StyledRun>& runs, const FontSource& fonts,
                   const EmojiMap* emoji);

}  // namespace quillmere::plugins::text
