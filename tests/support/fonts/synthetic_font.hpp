#pragma once

// A font with round numbers for exact layout tests: cap height 10 atlas units, so at size 10 one atlas unit
// is one board unit. Letters and digits advance 6, space 3, "W" 9, "." 2 and the bullet 4; "~" has no
// glyph; the pair "AV" kerns by -2. Bold advances 7. Readiness can be switched off, the atlases removed
// (`sdf.clear()`), and requests are logged.

#include <string>
#include <vector>

#include "fonts/atlas_font.hpp"

namespace kavelo::testing {

class SyntheticFont : public AtlasFont {
 public:
  SyntheticFont();

  bool font_ready(std::string_view) const override { return ready; }
  void request_font(std::string_view font_id) override { requests.emplace_back(font_id); }
  float atlas_metric_ratio(std::string_view, bool, bool) const override { return sdf.empty() ? 1.0f : ratio; }

  bool ready = true;
  float ratio = 1.0f;
  std::vector<std::string> requests;
};

}  // namespace kavelo::testing
