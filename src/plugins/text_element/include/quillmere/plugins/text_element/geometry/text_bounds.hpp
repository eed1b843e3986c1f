#pragma once

// The size of a text element's one line of text, from its font's atlases when they have arrived and from
// a fixed estimate before, and the per-entity cache that keeps an unchanged text from being measured again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/text/text_content.hpp"
#include "quillmere/plugins/text/fonts/font_loader.hpp"

namespace quillmere::plugins::text_element {

struct TextMetrics {
  float width = 0.0f;
  float ascent = 0.0f;
  float descent = 0.0f;

  friend bool operator==(const TextMetrics&, const TextMetrics&) = default;
};

// Before any font is known: ascent 0.8, descent 0.3 and 0.6 per UTF-8 byte, times the size. Rich-text
// layout estimates differently; the two are kept apart on purpose.
TextMetrics estimated_text_metrics(float font_size, std::size_t utf8_bytes);

// min (0, -ascent), max (width, descent): the baseline's start at the origin, y downwards.
core::BoundingBox text_bounds_box(const TextMetrics& metrics);

// One line (a line feed is a character like any other) measured with the SDF atlas of the font key, else
// its vector atlas; none when neither serves. An atlas whose divisor (cap height, units per em) is unusable
// does not measure. An unlisted or failed font measures as the font it is drawn with (the store's
// resolution of the id); the style is taken as asked, without falling back to another. SDF glyphs are
// drawn scaled to the height of the same font's vector glyphs, so an SDF measure takes that factor once
// the key's vector atlas is there; until then it is `provisional` (the drawn size changes when it comes).
std::optional<TextMetrics> measure_with_atlas(const text::FontLoader& fonts, const core::text::TextContent& content,
                                              bool* provisional = nullptr);

// What the last measurement of an entity was made from, and what it gave.
struct LayoutCacheEntry {
  std::uint64_t text_hash = 0;
  float font_size = 0.0f;
  std::string font_id;
  text::FontStyle style = text::FontStyle::Regular;
  std::optional<float> z;
  TextMetrics metrics;
  std::uint64_t sequence = 0;
  std::uint64_t last_used = 0;
  bool provisional = false;  // an SDF measure made before the key's vector atlas came

  // The text, size, font, style and z are those of the content (sizes compared as numbers).
  bool matches(std::uint64_t hash, const core::text::TextContent& content) const;
};

std::uint64_t text_hash(const std::string& text);

}  // namespace quillmere::plugins::text_element
