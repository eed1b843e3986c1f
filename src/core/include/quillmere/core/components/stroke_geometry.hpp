#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "quillmere/core/spatial/vec2.hpp"
#include "quillmere/utils/color.hpp"

namespace quillmere::core {

// The cubic handles of one stroke point, each an offset from the point. `in` leads to the second control
// point of the segment arriving at the point, `out` to the first control point of the segment leaving it.
struct StrokeHandle {
  std::optional<Vec2> in;
  std::optional<Vec2> out;

  friend constexpr bool operator==(const StrokeHandle&, const StrokeHandle&) = default;
};

// A freehand stroke of points joined by straight segments or cubic curves, drawn at one thickness. Nothing
// is validated: any number of points (none included), and a handle list that may be shorter or longer
// than the points (entries without a point are ignored by every reader). An absent handle list and an
// empty one are distinct and both survive a round trip through JSON.
struct StrokeGeometry {
  std::vector<Vec2> points;  // local coordinates, world units
  std::optional<std::vector<StrokeHandle>> handles;  // entry i belongs to point i
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};  // straight alpha, stored unclamped
  float thickness = 2.0f;  // the stroke reaches thickness / 2 on each side of its path

  friend bool operator==(const StrokeGeometry&, const StrokeGeometry&) = default;
};

// The drawing data of a pen stroke. Registry key "pen.element.geometry".
struct PenGeometry : StrokeGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_pen::components::PenGeometry";
  static constexpr std::string_view registry_key = "pen.element.geometry";

  friend bool operator==(const PenGeometry&, const PenGeometry&) = default;
};

// The drawing data of a highlighter stroke: the pen's record, broad and translucent by default.
// Registry key "highlighter.element.geometry".
struct HighlighterGeometry : StrokeGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_highlighter::components::HighlighterGeometry";
  static constexpr std::string_view registry_key = "highlighter.element.geometry";

  friend bool operator==(const HighlighterGeometry&, const HighlighterGeometry&) = default;
};

}  // namespace quillmere::core

namespace quillmere::core {

// The drawing data of a brush stroke: the filled outline polygon computed once when the stroke was drawn,
// and its colour. Nothing about the polygon is required (it need not be closed, simple or of non-zero
// area); a stroke made by its codec has at least 3 points. Registry key "freedraw.stroke".
struct FreedrawGeometry {
  static constexpr std::string_view type_path = "quillmere_plugin_freedraw::components::FreedrawGeometry";
  static constexpr std::string_view registry_key = "freedraw.stroke";

  std::vector<Vec2> points;  // local coordinates, world units
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};  // straight alpha, stored unclamped

  friend bool operator==(const FreedrawGeometry&, const FreedrawGeometry&) = default;
};

}  // namespace quillmere::core
