#pragma once

namespace quillmere::plugins::text {

// The line metrics of one font style in SDF atlas units, as the atlas header gives them. Text layout
// divides a font size by cap_height to get from atlas units to board units.
struct FontMetrics {
  float cap_height = 1.0f;
  float ascent = 1.0f;
  float descent = 0.3f;
  float underline_position = -0.15f;
  float underline_thickness = 0.08f;
  float strikeout_position = 0.35f;
  float strikeout_thickness = 0.08f;
  float space_advance = 0.25f;

  friend bool operator==(const FontMetrics&, const FontMetrics&) = default;
};

}  // namespace quillmere::plugins::text
