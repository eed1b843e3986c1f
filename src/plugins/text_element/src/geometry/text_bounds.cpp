/*
 * Measures a text as one unwrapped run and reports width, ascent and descent around its baseline.
 * Glyph advances are summed in the atlas's own units and scaled to the font size once at the end.
 * The SDF atlas is tried first and corrected to the vector atlas's size, the vector atlas alone
 * comes next, and without a usable atlas the caller gets nullopt. text_bounds_box turns any such
 * metrics, measured or estimated, into a box.
 */
#include "quillmere/plugins/text_element/geometry/text_bounds.hpp"

#include <cmath>
#include <functional>
#include <string_view>

#include "quillmere/plugins/text/fonts/font_scale.hpp"
#include "quillmere/plugins/text/layout/utf8_walk.hpp"

namespace quillmere::plugins::text_element {
namespace {

using core::text::TextContent;

bool is_space(char32_t c) { return c == U' ' || c == U'\u00A0'; }

std::optional<TextMetrics> measure_sdf(const text::SdfAtlas& atlas, std::string_view characters, float size) {
  // A zero, negative or non-finite cap height would turn every width into infinity or NaN.
  if (text::sdf_units_to_world(atlas, 1.0f) == 0.0f) return std::nullopt;
  float sum = 0.0f;
  char32_t previous = 0;
  for (std::size_t i = 0; i < characters.size();) {
    const auto [c, length] = text::decode_char(characters, i);
    // The pair adjustment belongs between two characters, so the first one, which has no
    // predecessor, takes none.
    if (i > 0) sum += text::FontLoader::pair_keyed_cache_get(atlas, previous, c) * atlas.aspect;
    if (is_space(c)) {
      sum += atlas.space_advance * atlas.aspect;
    } else if (const auto glyph = atlas.chars.find(c); glyph != atlas.chars.end()) {
      sum += glyph->second.advance_x * atlas.aspect;
    }
    // Updated even when the character has no glyph, so the next pair is looked up against the real
    // neighbour.
    previous = c;
    i += length;
  }
  return TextMetrics{sum * size / atlas.cap_height, size * atlas.ascent / atlas.cap_height,
                     size * atlas.descent / atlas.cap_height};
}

std::optional<TextMetrics> measure_vector(const text::VectorAtlas& atlas, std::string_view characters, float size) {
  if (text::vector_units_per_em(atlas) == 0.0f) return std::nullopt;
  const float scale = text::vector_units_to_world(atlas, size);
  float sum = 0.0f;
  for (std::size_t i = 0; i < characters.size();) {
    const auto [c, length] = text::decode_char(characters, i);
    // A character with no glyph, or an index past the advance table, adds no width.
    if (const auto index = atlas.glyph_index.find(c);
        index != atlas.glyph_index.end() && index->second < atlas.advances.size()) {
      sum += atlas.advances[index->second];
    }
    i += length;
  }
  // The descender is negated because TextMetrics holds descent as a distance below the baseline,
  // which text_bounds_box uses as positive y.
  const auto& metrics = atlas.meta.line_metrics;
  return TextMetrics{scale * sum, scale * metrics.ascender, scale * -metrics.descender};
}

}  // namespace

// Counts bytes, not characters, so a two-byte character is as wide as two letters. Size 10 with 5
// bytes gives width 30, ascent 8 and descent 3.
TextMetrics estimated_text_metrics(float font_size, std::size_t utf8_bytes) {
  return {0.6f * font_size * static_cast<float>(utf8_bytes), 0.8f * font_size, 0.3f * font_size};
}

core::BoundingBox text_bounds_box(const TextMetrics& metrics) {
  return {{0.0f, -metrics.ascent}, {metrics.width, metrics.descent}};
}

std::optional<TextMetrics> measure_with_atlas(const text::FontLoader& fonts, const TextContent& content,
                                              bool* provisional) {
  const text::FontStyle style = text::font_style(content.bold, content.italic);
  const std::string_view font_id = fonts.resolve_font_key(content.font_id, text::FontStyle::Regular).font_id;
  const text::VectorAtlas* vector = fonts.vector_atlas_for(font_id, style);
  // Cleared up front so that every return leaves it defined; it turns true only for SDF metrics
  // with no vector atlas to correct them.
  if (provisional) *provisional = false;
  if (const auto* atlas = fonts.sdf_atlas_for(font_id, style)) {
    if (auto measured = measure_sdf(*atlas, content.text, content.font_size)) {
      if (!vector) {
        if (provisional) *provisional = true;
        return *measured;
      }
      const float ratio = text::sdf_to_vector_size_ratio(*atlas, *vector);
      // An unusable ratio is ignored and the metrics keep their SDF size.
      if (std::isfinite(ratio) && ratio > 0.0f) {
        measured->width *= ratio;
        measured->ascent *= ratio;
        measured->descent *= ratio;
      }
      return *measured;
    }
  }
  if (const auto* atlas = vector) {
    if (auto measured = measure_vector(*atlas, content.text, content.font_size)) return *measured;
  }
  return std::nullopt;
}


// The text is compared by hash alone, so pass text_hash of the same content. Colour is not
// compared, since it does not affect the match.
bool LayoutCacheEntry::matches(std::uint64_t hash, const TextContent& content) const {
  return text_hash == hash && font_size == content.font_size && font_id == content.font_id &&
         style == text::font_style(content.bold, content.italic) && z == content.z;
}

std::uint64_t text_hash(const std::string& text) { return std::hash<std::string_view>{}(text); }

}  // namespace quillmere::plugins::text_element
