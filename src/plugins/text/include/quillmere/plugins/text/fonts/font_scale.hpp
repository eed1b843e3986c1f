#pragma once

#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

namespace quillmere::plugins::text {

// Scale from SDF atlas units to world units for a font size: font size / cap height. An atlas without a
// usable cap height (absent, 0, negative or not finite) gives 0, so its glyphs collapse instead of becoming
// infinitely large.
float sdf_units_to_world(const SdfAtlas& atlas, float font_size);

// The atlas's units per em: the 16-bit header value, else the line metrics' value when that one is usable,
// else 0.
float vector_units_per_em(const VectorAtlas& atlas);

// Scale from vector atlas units to world units: font size / units per em, 0 when the atlas has none.
float vector_units_to_world(const VectorAtlas& atlas, float font_size);

// The factor that makes SDF glyphs as tall as the vector glyphs of the same style:
// (cap / (ascent + descent)) * ((ascender / units per em) / (ascent / (ascent + descent))), in this order in
// 32-bit floats. 1 when either atlas lacks what the formula divides by or the result is not finite.
float sdf_to_vector_size_ratio(const SdfAtlas& sdf, const VectorAtlas& vector);

}  // namespace quillmere::plugins::text
