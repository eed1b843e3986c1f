#pragma once

// A font with round numbers for exact layout tests: cap height 10 atlas units, so at size 10 one atlas unit
// is one board unit. Letters and digits advance 6, space 3, "W" 9, "." 2 and the bullet 4; "~" has no
// glyph; the pair "AV" kerns by -2. Bold advances 7. Readiness can be switched off, and requests are logged.

#include <map>
#include <string>
#include <vector>

#include "quillmere/plugins/text/font_source.hpp"

namespace kavelo::testing {

class SyntheticFont : public quillmere::plugins::text::FontSource {
 public:
  SyntheticFont();

  bool font_ready(std::string_view font_id) const override;
  void request_font(std::string_view font_id) override;
  quillmere::plugins::text::FontStyle resolve_font_style(std::string_view font_id, bool bold,
                                                         bool italic) const override;
  quillmere::plugins::text::FontMetrics font_metrics_for(std::string_view font_id, bool bold,
                                                         bool italic) const override;
  float atlas_metric_ratio(std::string_view font_id, bool bold, bool italic) const override;
  const quillmere::plugins::text::SdfAtlas* sdf_atlas_for(std::string_view font_id,
                                                          quillmere::plugins::text::FontStyle style) const override;

  bool ready = true;
  float ratio = 1.0f;
  bool has_atlas = true;  // off: metrics fall back to the defaults and widths to half an em per character
  std::vector<std::string> requests;
  std::map<quillmere::plugins::text::FontStyle, quillmere::plugins::text::SdfAtlas> atlases;
};

}  // namespace kavelo::testing
