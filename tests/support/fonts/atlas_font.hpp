#pragma once

// The part the font doubles share: one font whose faces are the SDF atlases held here, answering for
// every id (as an unlisted id is drawn with the default font).

#include <map>

#include "quillmere/plugins/text/fonts/font_source.hpp"

namespace kavelo::testing {

class AtlasFont : public quillmere::plugins::text::FontSource {
 public:
  quillmere::plugins::text::FontStyle resolve_font_style(std::string_view, bool bold, bool italic) const override {
    const auto wanted = quillmere::plugins::text::font_style(bold, italic);
    return sdf.contains(wanted) ? wanted : quillmere::plugins::text::FontStyle::Regular;
  }

  quillmere::plugins::text::FontMetrics font_metrics_for(std::string_view font_id, bool bold,
                                                         bool italic) const override {
    const auto* atlas = sdf_atlas_for(font_id, resolve_font_style(font_id, bold, italic));
    return atlas ? quillmere::plugins::text::font_metrics_of(*atlas) : quillmere::plugins::text::FontMetrics{};
  }

  const quillmere::plugins::text::SdfAtlas* sdf_atlas_for(std::string_view,
                                                          quillmere::plugins::text::FontStyle style) const override {
    const auto found = sdf.find(style);
    return found == sdf.end() ? nullptr : &found->second;
  }

  std::map<quillmere::plugins::text::FontStyle, quillmere::plugins::text::SdfAtlas> sdf;
};

}  // namespace kavelo::testing
