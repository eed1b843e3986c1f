/*
 * Builds one atlas per weight from fixed numbers, differing only in the letter advance.
 */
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
  // The end is exclusive, which is what leaves "~" without a glyph.
  for (char32_t c = U'!'; c < U'~'; ++c) add(c, letter_advance);
  for (char32_t c = U'\u0410'; c <= U'\u044F'; ++c) add(c, letter_advance);
  // These must follow the loops, since "W" and "." are already in the map with the letter advance
  // and are overwritten here.
  add(U'W', 9.0f);
  add(U'.', 2.0f);
  add(U'\u2022', 4.0f);
  atlas.kerning["AV"] = -2.0f;
  return atlas;
}

}  // namespace

SyntheticFont::SyntheticFont() {
  sdf[FontStyle::Regular] = synthetic_atlas(6.0f);
  sdf[FontStyle::Bold] = synthetic_atlas(7.0f);
}

}  // namespace kavelo::testing
