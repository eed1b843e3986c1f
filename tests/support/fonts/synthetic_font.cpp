#include "fonts/synthetic_font.hpp"

namespace kavelo::testing {

using namespace quillmere::plugins::text;

namespace {

SdfAtlas synthetic_atlas(float letter_advance) {
  SdfAtlas atlas;
  atlas.cap_height = 10.0f;
  atlas.ascent = 8.0f;
  atlas.descent = 2.0f;
  atlas.aspect = 1.0f;
  atlas.space_advance = 3.0f;
  atlas.underline_thickness = 0.5f;
  atlas.strikeout_thickness = 0.0f;  // thickness from the size
  const auto add = [&](char32_t c, float advance) { atlas.chars[c] = SdfGlyph{{}, static_cast<std::uint32_t>(c), 0.0f, advance, 0}; };
  for (char32_t c = U'!'; c < U'~'; ++c) add(c, letter_advance);
  for (char32_t c = U'\u0410'; c <= U'\u044F'; ++c) add(c, letter_advance);
  add(U'W', 9.0f);
  add(U'.', 2.0f);
  add(U'\u2022', 4.0f);
  atlas.kerning["AV"] = -2.0f;
  return atlas;
}

}  // namespace

SyntheticFont::SyntheticFont() {
  atlases[FontStyle::Regular] = synthetic_atlas(6.0f);
  atlases[FontStyle::Bold] = synthetic_atlas(7.0f);
}

bool SyntheticFont::font_ready(std::string_view) const { return ready; }

void SyntheticFont::request_font(std::string_view font_id) { requests.emplace_back(font_id); }

FontStyle SyntheticFont::resolve_font_style(std::string_view, bool bold, bool italic) const {
  const FontStyle wanted = font_style(bold, italic);
  return has_atlas && atlases.contains(wanted) ? wanted : FontStyle::Regular;
}

FontMetrics SyntheticFont::font_metrics_for(std::string_view font_id, bool bold, bool italic) const {
  const SdfAtlas* atlas = sdf_atlas_for(font_id, resolve_font_style(font_id, bold, italic));
  if (!atlas) return FontMetrics{};
  return FontMetrics{atlas->cap_height,          atlas->ascent,
                     atlas->descent,             atlas->underline_position,
                     atlas->underline_thickness, atlas->strikeout_position,
                     atlas->strikeout_thickness, atlas->space_advance};
}

float SyntheticFont::atlas_metric_ratio(std::string_view, bool, bool) const { return has_atlas ? ratio : 1.0f; }

const SdfAtlas* SyntheticFont::sdf_atlas_for(std::string_view, FontStyle style) const {
  if (!has_atlas) return nullptr;
  const auto found = atlases.find(style);
  return found == atlases.end() ? nullptr : &found->second;
}

}  // namespace kavelo::testing
