#pragma once

#include <optional>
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

// A freehand stroke of points joined by straight segments or cubic curves, drawn at one thickness: the data
// of the pen's and the highlighter's strokes (pen/components.hpp), kept in the core, whose stroke outline
// (spatial/stroke_shape.hpp) reads it. Nothing is validated: any number of points (none included), and a
// handle list that may be shorter or longer than the points (entries without a point are ignored by every
// reader). An absent handle list and an empty one are distinct and both survive a round trip through JSON.
struct StrokeGeometry {
  std::vector<Vec2> points;  // local coordinates, world units
  std::optional<std::vector<StrokeHandle>> handles;  // entry i belongs to point i
  utils::Color color{0.0f, 0.0f, 0.0f, 1.0f};  // straight alpha, stored unclamped
  float thickness = 2.0f;  // the stroke reaches thickness / 2 on each side of its path

  friend bool operator==(const StrokeGeometry&, const StrokeGeometry&) = default;
};

}  // namespace quillmere::core
