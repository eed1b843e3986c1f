/*
 * Holds the stateless geometry of erasing: the disc's size in world units, the points at which it
 * is applied along a move, and the tests of one such point against a stroke. Strokes are tested
 * either by distance to their curve or, for brush outlines, by lying inside the polygon or near
 * its edge.
 */
#include "geometry/eraser_hits.hpp"

#include <algorithm>
#include <cmath>

#include "quillmere/core/spatial/curve_distance.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"

namespace quillmere::plugins::eraser {

using core::Vec2;

// Dividing by the zoom keeps the disc the same size on screen: 4 world units at zoom 2. The floor
// on the zoom caps the radius at 800.
float eraser_radius(float zoom) { return 8.0f / std::max(zoom, 0.01f); }

std::vector<Vec2> sweep_points(Vec2 from, Vec2 to, float radius) {
  const Vec2 delta = to - from;
  const float length = std::hypot(delta.x, delta.y);
  // Steps shorter than the radius make neighbouring discs overlap, leaving no gaps. Radius 8 gives
  // a spacing of 6, so a move of 20 takes 4 steps and yields 5 points, both ends included.
  const float spacing = std::max(0.75f * radius, 0.01f);
  const float steps = std::ceil(length / spacing);
  // A NaN radius or an infinite move would make the count meaningless; one step still reaches both ends.
  const std::size_t n = std::isfinite(steps) && steps > 1.0f ? static_cast<std::size_t>(steps) : 1;
  std::vector<Vec2> points;
  points.reserve(n + 1);
  for (std::size_t k = 0; k <= n; ++k) {
    points.push_back(from + delta * (static_cast<float>(k) / static_cast<float>(n)));
  }
  return points;
}

bool stroke_curve_within(const core::StrokeGeometry& stroke, Vec2 q, float tolerance) {
  // Segment k needs a point before it, so a stroke of fewer than two points gives false.
  for (std::size_t k = 1; k < stroke.points.size(); ++k) {
    const auto segment = core::stroke_segment(stroke, k);
    if (!segment) continue;
    const float distance = segment->curved
                               ? core::point_cubic_distance(q, segment->p0, segment->c1, segment->c2, segment->p3)
                               : core::point_segment_distance(q, segment->p0, segment->p3).distance;
    if (distance <= tolerance) return true;
  }
  return false;
}

bool outline_contains(std::span<const Vec2> outline, Vec2 q) {
  bool inside = false;
  const std::size_t n = outline.size();
  // Even-odd rule: each edge crossed to the right of q flips the answer. For an empty outline j
  // wraps around, but the loop body never runs.
  for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
    const Vec2 a = outline[i];
    const Vec2 b = outline[j];
    // The small term keeps a horizontal edge from dividing by zero; such an edge never passes the first test.
    if ((q.y < a.y) != (q.y < b.y) && q.x < (q.y - a.y) * (b.x - a.x) / (b.y - a.y + 0.000001f) + a.x) {
      inside = !inside;
    }
  }
  return inside;
}

bool outline_edge_within(std::span<const Vec2> outline, Vec2 q, float reach) {
  const std::size_t n = outline.size();
  for (std::size_t i = 0; i < n; ++i) {
    // The modulo joins the last point back to the first, closing the outline.
    if (core::point_segment_distance(q, outline[i], outline[(i + 1) % n]).distance <= reach) return true;
  }
  return false;
}

bool brush_outline_touched(std::span<const Vec2> outline, Vec2 q, float reach) {
  // The inside test catches a disc lying wholly within a wide stroke, out of reach of every edge.
  if (outline.size() > 2 && outline_contains(outline, q)) return true;
  return outline.size() > 1 && outline_edge_within(outline, q, reach);
}

}  // namespace quillmere::plugins::eraser
