#pragma once

#include <string_view>

#include "quillmere/core/components/stroke_geometry.hpp"

namespace quillmere::plugins::pen {

// The drawing data of a pen stroke, under the record key "pen.element.geometry".
struct PenGeometry : core::StrokeGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_pen::components::PenGeometry";

  friend bool operator==(const PenGeometry&, const PenGeometry&) = default;
};
inline constexpr std::string_view pen_geometry_key = "pen.element.geometry";

// The drawing data of a highlighter stroke: the pen's record, broad and translucent by default. The pen's
// stroke codec serves it too; the highlighter plug-in names its record (highlighter/components.hpp).
struct HighlighterGeometry : core::StrokeGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_highlighter::components::HighlighterGeometry";

  friend bool operator==(const HighlighterGeometry&, const HighlighterGeometry&) = default;
};

}  // namespace quillmere::plugins::pen
