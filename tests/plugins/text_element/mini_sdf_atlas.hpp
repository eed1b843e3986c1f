#pragma once

// An SDF atlas with round numbers for measuring: aspect 0.5 and cap height 10, so at size 20 one advance
// unit is one board unit. A advances 12, l 4, V 10, Ж 14, the space 6; the pair "AV" kerns by -2.

#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"

namespace kavelo::testing {

inline quillmere::plugins::text::SdfAtlas mini_measure_atlas() {
  quillmere::plugins::text::SdfAtlas atlas;
  atlas.aspect = 0.5f;
  atlas.cap_height = 10.0f;
  atlas.ascent = 15.0f;
  atlas.descent = 5.0f;
  atlas.space_advance = 6.0f;
  atlas.chars[U'A'].advance_x = 12.0f;
  atlas.chars[U'l'].advance_x = 4.0f;
  atlas.chars[U'V'].advance_x = 10.0f;
  atlas.chars[U'Ж'].advance_x = 14.0f;
  atlas.kerning["AV"] = -2.0f;
  return atlas;
}

}  // namespace kavelo::testing
