#pragma once

// The program's own generated Roboto atlases (all four styles), read from the build's asset folder with
// the landed readers, for layout tests and benchmarks on real widths. Every id is drawn with Roboto.

#include <map>
#include <string>

#include "fonts/atlas_font.hpp"
#include "quillmere/plugins/text/fonts/vector_atlas.hpp"

namespace kavelo::testing {

class RobotoFont : public AtlasFont {
 public:
  // `asset_base` holds "assets/fonts"; a style that fails to load is left out (and `error` says why).
  explicit RobotoFont(const std::string& asset_base);

  bool font_ready(std::string_view) const override { return sdf.contains(quillmere::plugins::text::FontStyle::Regular); }
  void request_font(std::string_view) override {}
  float atlas_metric_ratio(std::string_view font_id, bool bold, bool italic) const override;

  std::string error;
  std::map<quillmere::plugins::text::FontStyle, quillmere::plugins::text::VectorAtlas> vector;
};

}  // namespace kavelo::testing
