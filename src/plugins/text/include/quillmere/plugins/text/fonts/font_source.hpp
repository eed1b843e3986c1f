#pragma once

// What text layout reads of the loaded fonts: readiness, style resolution, line metrics and the SDF atlas
// of a face. No GPU object passes through here, so layout runs and is tested without a device; the board's
// font store implements it.

#include <span>
#include <string>
#include <string_view>

#include "quillmere/plugins/text/fonts/font_config.hpp"
#include "quillmere/plugins/text/fonts/font_metrics.hpp"
#include "quillmere/plugins/text/fonts/sdf_atlas.hpp"

namespace quillmere::plugins::text {


// The eight header values of an SDF atlas, in metrics order.
inline FontMetrics font_metrics_of(const SdfAtlas& atlas) {
  return FontMetrics{atlas.cap_height,          atlas.ascent,
                     atlas.descent,             atlas.underline_position,
                     atlas.underline_thickness, atlas.strikeout_position,
                     atlas.strikeout_thickness, atlas.space_advance};
}

class FontSource {
 public:
  virtual ~FontSource() = default;

  // The font that stands in for every font that cannot be drawn; nothing is laid out before it is ready.
  virtual std::string_view default_font_id() const { return "roboto"; }

  // Whether every declared face of the font that the id is drawn with has both atlases. An id that is not
  // listed, or whose loads failed, is drawn with the default font, so its readiness is that font's.
  virtual bool font_ready(std::string_view font_id) const = 0;

  // Queues the font for loading unless it is ready or already queued. The only operation that changes the
  // source, and it changes nothing that the queries below answer.
  virtual void request_font(std::string_view font_id) = 0;

  // The face to draw: the requested style (italic * 2 + bold) when loaded, else a loaded fallback, else
  // Regular.
  virtual FontStyle resolve_font_style(std::string_view font_id, bool bold, bool italic) const = 0;

  // The metrics of the resolved face, or all eight defaults when its SDF atlas is not loaded.
  virtual FontMetrics font_metrics_for(std::string_view font_id, bool bold, bool italic) const = 0;

  // The factor that brings the SDF atlas's sizes in line with the vector atlas's for the resolved face; 1
  // when either atlas is missing.
  virtual float atlas_metric_ratio(std::string_view font_id, bool bold, bool italic) const = 0;

  // The SDF atlas of exactly that face (no fallback); valid until the source next changes.
  virtual const SdfAtlas* sdf_atlas_for(std::string_view font_id, FontStyle style) const = 0;

  // The fonts, in the order they are tried, that draw a character the text's own font lacks.
  virtual std::span<const std::string> fallback_fonts() const { return {}; }

  // The atlas's kerning adjustment of a character pair in atlas units, 0 when it has none.
  virtual float pair_kerning(const SdfAtlas& atlas, char32_t left, char32_t right) const {
    return text::pair_kerning(atlas, left, right);
  }
};

}  // namespace quillmere::plugins::text
