/*
 * Converts font sizes into scale factors for the two atlas kinds, with 0 or 1 standing in where a
 * division has no usable divisor.
 */
#include "quillmere/plugins/text/fonts/font_scale.hpp"

#include <cmath>

namespace quillmere::plugins::text {
namespace {

bool usable_divisor(float value) { return std::isfinite(value) && value > 0.0f; }

}  // namespace

float sdf_units_to_world(const SdfAtlas& atlas, float font_size) {
  return usable_divisor(atlas.cap_height) ? font_size / atlas.cap_height : 0.0f;
}

// The top-level value wins over the one in the line metrics; 0 tells callers that neither is
// usable.
float vector_units_per_em(const VectorAtlas& atlas) {
  if (atlas.meta.units_per_em > 0) return static_cast<float>(atlas.meta.units_per_em);
  const float from_metrics = atlas.meta.line_metrics.units_per_em;
  return usable_divisor(from_metrics) ? from_metrics : 0.0f;
}

float vector_units_to_world(const VectorAtlas& atlas, float font_size) {
  const float units_per_em = vector_units_per_em(atlas);
  return units_per_em > 0.0f ? font_size / units_per_em : 0.0f;
}

float sdf_to_vector_size_ratio(const SdfAtlas& sdf, const VectorAtlas& vector) {
  const float units_per_em = vector_units_per_em(vector);
  const float ascender = vector.meta.line_metrics.ascender;
  const float total = sdf.ascent + sdf.descent;
  if (units_per_em <= 0.0f || ascender == 0.0f || total == 0.0f || sdf.ascent == 0.0f) return 1.0f;
  // The total cancels out: cap height 0.7, ascent 1.0, descent 0.25, ascender 800 and 1000 units
  // per em give 0.56 * (0.8 / 0.8) = 0.56.
  const float ratio = (sdf.cap_height / total) * ((ascender / units_per_em) / (sdf.ascent / total));
  return std::isfinite(ratio) ? ratio : 1.0f;
}

}  // namespace quillmere::plugins::text
