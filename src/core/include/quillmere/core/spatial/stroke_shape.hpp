#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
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

// Every point json_first_point finds in the array member `key` of `component`, in order; none when the
// member is absent or not an array.
std::vector<Vec2> json_point_list(const nlohmann::json& component, std::string_view key);

// The box around the points, min the smallest and max the largest coordinates, without widening; all zero
// without points.
BoundingBox points_bounds(std::span<const Vec2> points);

// An element's Transform acts about the centre c of its local box: a local point q goes to
// c + position + R(rotation) · ((q − c) ⊙ scale). Computed in f32.
Vec2 element_point_to_world(Vec2 local, const Transform& transform, const BoundingBox& bounds);

// The inverse mapping. A scale component of magnitude 0.001 or less is not divided by, so a collapsed
// element still maps points to finite coordinates.
Vec2 world_point_to_element(Vec2 world, const Transform& transform, const BoundingBox& bounds);

}  // namespace quillmere::core
