/*
 * Cuts UTF-8 text into grapheme clusters and gives each its styled run, its emoji or drawing face,
 * and a width that does not depend on font size. Since only the scale changes with size, the same
 * MeasuredText can be asked for widths at many sizes without reading the text again. FontFaces
 * gathers the faces met on the way and notes the fallback fonts that are not ready, which the
 * caller must check before relying on the result. The free functions at the end do the same work
 * for a single measurement.
 */
#include "quillmere/plugins/text/layout/text_measure.hpp"

#include <algorithm>
#include <cmath>

#include <utf8proc.h>

#include "quillmere/plugins/text/layout/utf8_walk.hpp"

namespace quillmere::plugins::text {

// Follows the Unicode White_Space property, so the no-break space counts and the zero-width space
// 0x200B does not. The early returns settle the characters below 0x85 without the switch.
bool is_white_space(char32_t c) {
  if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  if (c < 0x85) return false;
  switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// The length is in bytes and includes the space: "12. milk" gives 4, while "12.milk" and a line of
// digits alone give no marker.
std::pair<bool, std::uint64_t> list_marker_len(std::string_view line) {
  if (line.starts_with(core::text::bullet_marker)) return {true, core::text::bullet_marker.size()};
  // Digits then ". ": the first ". " of such a line, as the display text's own rule asks for.
  std::size_t digits = 0;
  while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
  if (digits == 0 || line.substr(digits, 2) != ". ") return {false, 0};
  return {true, digits + 2};
}

// The runs must be sorted by start and not overlap. The candidate is the last run starting at or
// before index: with runs [0, 5) and [8, 12), index 6 finds the first, which has already ended, so
// the result is null, while 8 finds the second.
const StyledRun* run_at_offset(std::uint64_t index, const std::vector<StyledRun>& runs) {
  const auto after = std::upper_bound(runs.begin(), runs.end(), index,
                                      [](std::uint64_t value, const StyledRun& run) { return value < run.start; });
  if (after == runs.begin()) return nullptr;
  const StyledRun& run = *(after - 1);
  return index < run.end ? &run : nullptr;
}

// Finds the face or adds it at the end, so indices already given out stay good while references
// may not. The last match is tried first, because neighbouring graphemes mostly share a face.
std::uint16_t FontFaces::index_of(std::string_view font_id, bool bold, bool italic) {
  const auto matches = [&](const FontFace& face) {
    return face.bold == bold && face.italic == italic && face.font_id == font_id;
  };
  if (last_ < faces_.size() && matches(faces_[last_])) return last_;
  for (std::size_t i = 0; i < faces_.size(); ++i) {
    if (matches(faces_[i])) return last_ = static_cast<std::uint16_t>(i);
  }
  FontFace face;
  face.font_id = std::string(font_id);
  face.bold = bold;
  face.italic = italic;
  face.metrics = fonts_.font_metrics_for(font_id, bold, italic);
  const float cap_height = face.metrics.cap_height;
  // A cap height that is zero, negative or not finite gives way to the FontMetrics default.
  face.units_per_em = std::isfinite(cap_height) && cap_height > 0.0f ? cap_height : FontMetrics{}.cap_height;
  face.ratio = fonts_.atlas_metric_ratio(font_id, bold, italic);
  face.atlas = fonts_.sdf_atlas_for(font_id, fonts_.resolve_font_style(font_id, bold, italic));
  faces_.push_back(std::move(face));
  return last_ = static_cast<std::uint16_t>(faces_.size() - 1);
}

// Chooses by the first character of the cluster alone. The asked face is kept for whitespace,
// control characters and characters it has, and also when no fallback has the character, so the
// result is a usable index in each case.
std::uint16_t FontFaces::drawing_face(std::uint16_t index, std::string_view cluster) {
  const FontFace& asked = faces_[index];
  if (!asked.atlas || cluster.empty()) return index;
  const char32_t c = decode_char(cluster, 0).value;
  if (c < 0x20 || c == 0x7F || is_white_space(c) || asked.atlas->chars.contains(c)) return index;
  const std::string own_font = asked.font_id;  // index_of below may move the faces
  const bool bold = asked.bold;
  const bool italic = asked.italic;
  for (const std::string& id : fonts_.fallback_fonts()) {
    if (id == own_font) continue;
    if (!fonts_.font_ready(id)) {
      // The search stops at the first fallback that is not ready, even if a later one has the
      // character; otherwise the choice could change once the earlier font arrives. Each font is
      // noted once.
      if (std::find(waiting_.begin(), waiting_.end(), id) == waiting_.end()) waiting_.push_back(id);
      return index;
    }
    // A fallback whose loads failed stands for the default font: its own atlas is then missing.
    const SdfAtlas* atlas = fonts_.sdf_atlas_for(id, fonts_.resolve_font_style(id, bold, italic));
    if (atlas && atlas->chars.contains(c)) return index_of(id, bold, italic);
  }
  return index;
}

// Gives the width before scaling to a font size. Without an atlas each character counts 0.5, so
// "abc" gives 1.5; with one, a character it lacks adds nothing.
float FontFaces::atlas_units(const FontFace& face, std::string_view text) const {
  float sum = 0.0f;
  if (!face.atlas) {
    for (std::size_t i = 0; i < text.size(); i += decode_char(text, i).length) sum += 0.5f;
    return sum;
  }
  const SdfAtlas& atlas = *face.atlas;
  const bool kerned = !atlas.kerning.empty();
  char32_t previous = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto [c, length] = decode_char(text, i);
    // Kerning needs a character before this one, so the first is skipped, and pairs across two
    // separate calls are not kerned.
    if (kerned && i > 0) sum += fonts_.pair_kerning(atlas, previous, c) * atlas.aspect;
    if (c == U' ' || c == U'\u00A0') {
      sum += atlas.space_advance * atlas.aspect;
    } else if (const auto glyph = atlas.chars.find(c); glyph != atlas.chars.end()) {
      sum += glyph->second.advance_x * atlas.aspect;
    }
    previous = c;
    i += length;
  }
  return sum;
}

MeasuredText::MeasuredText(std::string_view text, std::uint64_t start_index, std::string_view default_font_id,
                           const std::vector<StyledRun>& runs, FontFaces& faces, const EmojiMap* emoji)
    : text_(text), start_index_(start_index), faces_(faces) {
  // A grapheme takes at least one byte, so the byte count is enough room.
  graphemes_.reserve(text.size());
  // Skips the runs that end at or before start_index. From there the iterator only moves forward,
  // which needs runs in text order.
  auto run = std::lower_bound(runs.begin(), runs.end(), start_index,
                              [](const StyledRun& r, std::uint64_t value) { return r.end <= value; });
  // utf8proc keeps what it has seen of a sequence here between calls; flag pairs and joined emoji
  // cannot be told apart from single characters without it.
  utf8proc_int32_t state = 0;
  std::size_t offset = 0;
  while (offset < text.size()) {
    const DecodedChar first = decode_char(text, offset);
    DecodedChar previous = first;
    std::size_t end = offset + first.length;
    while (end < text.size()) {
      const DecodedChar next = decode_char(text, end);
      if (utf8proc_grapheme_break_stateful(static_cast<utf8proc_int32_t>(previous.value),
                                           static_cast<utf8proc_int32_t>(next.value), &state)) {
        break;
      }
      end += next.length;
      previous = next;
    }
    Grapheme grapheme;
    grapheme.start = start_index + offset;
    grapheme.end = start_index + end;
    while (run != runs.end() && run->end <= grapheme.start) ++run;
    // The run is chosen by the cluster's first byte, so a cluster reaching over a run's end is
    // styled as a whole. In a gap between runs the pointer stays null.
    if (run != runs.end() && run->start <= grapheme.start) grapheme.run = &*run;
    const std::string_view cluster = text.substr(offset, end - offset);
    grapheme.whitespace = is_white_space(first.value);
    // The last byte is tested because "\r\n" forms a single cluster.
    grapheme.line_feed = cluster.back() == '\n';
    grapheme.emoji = emoji ? emoji->find(cluster) : nullptr;
    // An emoji needs neither face nor units, as its width is simply its font size.
    if (!grapheme.emoji) {
      const SpanStyle* style = grapheme.run ? &grapheme.run->style : nullptr;
      const std::string_view font_id = style && style->font_id ? std::string_view(*style->font_id) : default_font_id;
      grapheme.face = faces.drawing_face(faces.index_of(font_id, style && style->bold, style && style->italic), cluster);
      grapheme.units = faces.atlas_units(faces.face(grapheme.face), cluster);
    }
    graphemes_.push_back(grapheme);
    offset = end;
  }
}

float MeasuredText::width(const Grapheme& grapheme, float default_size) const {
  const float size = size_of(grapheme, default_size);
  if (grapheme.emoji) return size;
  return FontFaces::scale(faces_.face(grapheme.face), size) * grapheme.units;
}

// Sums the range [first, last); an empty range gives 0. Each cluster was measured alone, so
// kerning between clusters is not in the sum.
float MeasuredText::width(std::size_t first, std::size_t last, float default_size) const {
  float sum = 0.0f;
  for (std::size_t i = first; i < last; ++i) sum += width(graphemes_[i], default_size);
  return sum;
}

// The FontFaces lives only for this call, so fallback fonts that are not ready are not reported;
// the text is then measured in the asked face.
float measure_grapheme(std::string_view text, float size, std::string_view font_id, bool bold, bool italic,
                       const FontSource& fonts, const EmojiMap* emoji) {
  if (emoji && emoji->find(text)) return size;
  FontFaces faces(fonts);
  return faces.width_in_face(faces.face(faces.drawing_face(faces.index_of(font_id, bold, italic), text)), text, size);
}

// start_index is where text begins within the text the runs describe: a piece cut at byte 40 is
// passed with 40, so that it meets the right styles.
float measure_text(std::string_view text, std::uint64_t start_index, float default_size,
                   std::string_view default_font_id, const std::vector<StyledRun>& runs, const FontSource& fonts,
                   const EmojiMap* emoji) {
  FontFaces faces(fonts);
  const MeasuredText measured(text, start_index, default_font_id, runs, faces, emoji);
  return measured.width(0, measured.graphemes().size(), default_size);
}

}  // namespace quillmere::plugins::text
