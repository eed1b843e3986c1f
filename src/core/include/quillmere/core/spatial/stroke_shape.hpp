#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/spatial/vec2.hpp"

// A freehand stroke read as a curve: its segments, its local box, and the point reading its JSON shares.
namespace quillmere::core {

// One segment of a stroke: the straight line from p0 to p3 unless `curved`, else the cubic Bézier p0, c1,
// c2, p3. A straight segment has c1 = p0 and c2 = p3.
struct StrokeSegment {
  Vec2 p0;
  Vec2 c1;
  Vec2 c2;
  Vec2 p3;
  bool curved = false;

  friend constexpr bool operator==(const StrokeSegment&, const StrokeSegment&) = default;
};

// Segment k (1 ≤ k < points.size()) from point k−1 to point k; none for any other k. It is a curve when
// handle k−1 has an `out` or handle k an `in` (handles past the end of the list count as absent).
std::optional<StrokeSegment> stroke_segment(const StrokeGeometry& stroke, std::size_t k);

// The box around every point and every present control point (point plus offset, for handles that have a
// point), widened by half the thickness on every side; all zero without points. The control points are
// taken as they are, so the box may be larger than the drawn curve.
BoundingBox stroke_local_bounds(const StrokeGeometry& stroke);

// The next value of `values` that is an array whose first two items are numbers, as an f32 point (items
// after the second are ignored); the values before it, and it, are consumed. None once `values` runs out.
// A number that does not fit a finite f32 does not qualify, so no stroke point is ever infinite.
std::optional<Vec2> json_first_point(std::span<const nlohmann::json>& values);

}  // namespace quillmere::core
