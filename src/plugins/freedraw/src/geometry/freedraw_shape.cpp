/*
 * Computes the world box of a brush stroke and tests a point against its outline. The box comes
 * from the four placed corners of the local bounds, not from the outline's points. The hit test
 * works in local coordinates: it accepts the filled inside first and then a band around the edges.
 */
#include "quillmere/plugins/freedraw/geometry/freedraw_shape.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "quillmere/core/spatial/stroke_shape.hpp"

namespace quillmere::plugins::freedraw {

namespace {

constexpr float min_hit_tolerance = 5.0f;

// Counts the edges crossed by a ray going right from p; an odd count means inside. For the square
// (0,0) to (10,10) and p = (5,5), only the edge at x = 10 lies to the right, so the flag flips
// once. With j starting at the last point, the closing edge is included.
bool inside_even_odd(std::span<const core::Vec2> points, core::Vec2 p) {
  bool inside = false;
  for (std::size_t i = 0, j = points.size() - 1; i < points.size(); j = i++) {
    const core::Vec2 a = points[i];
    const core::Vec2 b = points[j];
    // The division runs only when the edge crosses the point's row, so its two ends differ in y.
    if ((p.y < a.y) != (p.y < b.y) && p.x < (p.y - a.y) * (b.x - a.x) / (b.y - a.y) + a.x) inside = !inside;
  }
  return inside;
}

float squared_distance_to_edge(core::Vec2 p, core::Vec2 from, core::Vec2 to) {
  const float dx = to.x - from.x;
  const float dy = to.y - from.y;
  const float length2 = dx * dx + dy * dy;
  core::Vec2 nearest = from;
  // An edge this short is treated as the point `from`, which avoids dividing by a length of zero,
  // as with repeated points.
  if (length2 >= 0.0001f) {
    // The clamp keeps the nearest point on the segment: for p = (5,3) and the edge (0,0) to
    // (10,0), u is 0.5 and the squared distance 9.
    const float u = std::clamp(((p.x - from.x) * dx + (p.y - from.y) * dy) / length2, 0.0f, 1.0f);
    nearest = {from.x + u * dx, from.y + u * dy};
  }
  const float ex = p.x - nearest.x;
  const float ey = p.y - nearest.y;
  return ex * ex + ey * ey;
}

}  // namespace

core::Rect freedraw_bounds(const core::Transform& transform, const core::BoundingBox& bounds) {
  const std::array<core::Vec2, 4> corners{{{bounds.min.x, bounds.min.y},
                                           {bounds.max.x, bounds.min.y},
                                           {bounds.max.x, bounds.max.y},
                                           {bounds.min.x, bounds.max.y}}};
  // Starts inverted so that the first corner replaces every side; lowest() is needed because min()
  // of a float is a small positive number.
  core::Rect out{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  for (const core::Vec2 corner : corners) {
    const core::Vec2 placed = core::element_point_to_world(corner, transform, bounds);
    out.min_x = std::min(out.min_x, placed.x);
    out.min_y = std::min(out.min_y, placed.y);
    out.max_x = std::max(out.max_x, placed.x);
    out.max_y = std::max(out.max_y, placed.y);
  }
  return out;
}

bool outline_hit(std::span<const core::Vec2> points, core::Vec2 local, float zoom) {
  if (points.size() >= 3 && inside_even_odd(points, local)) return true;
  if (points.size() < 2) return false;
  // The quotient only ever widens the band: zoom 0.5 gives 10, while zoom 2 gives 2.5, which is
  // raised to 5.
  const float tolerance = std::max(min_hit_tolerance / zoom, min_hit_tolerance);
  const float tolerance2 = tolerance * tolerance;
  for (std::size_t i = 1; i <= points.size(); ++i) {
    // The modulo joins the last point back to the first, so an outline that is not explicitly
    // closed still has all its edges.
    const core::Vec2 to = points[i % points.size()];
    if (squared_distance_to_edge(local, points[i - 1], to) <= tolerance2) return true;
  }
  return false;
}

}  // namespace quillmere::plugins::freedraw
