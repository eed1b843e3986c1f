/*
 * Turns lists of points into finished connector geometry, and scores routes so that two candidates
 * can be compared. Points can be thinned, given corners where a step runs diagonally, and rounded
 * with curve handles; the last two functions wrap the result, or a single cubic, in a styled shape
 * together with its bounds. Rounding, thinning and squaring each return a new list and leave their
 * input alone. Points and handles are matched by index.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "geometry/connector_route.hpp"

namespace quillmere::plugins::mindmap_node {
namespace {

using core::Vec2;

constexpr float connector_thickness = 3.0f;
// Leaves room for half the thickness, 1.5, on either side of the points.
constexpr float connector_bounds_margin = 8.0f;
// Cubic handles of this share of the radius make a segment a quarter circle.
constexpr float quarter_circle_handle = 0.5522848f;
// Corners sharper than this (|cos| of the turn) are not rounded, nor are legs shorter than 1.
constexpr float straight_corner_cos = 0.99f;
constexpr float shortest_rounded_leg = 1.0f;
// Points and runs within this of each other count as one.
constexpr float same_point = 0.5f;

float length_of(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

bool same_line_coordinate(float a, float b) { return std::fabs(a - b) < same_point; }

// The last two kept points and the next lie on one vertical or one horizontal line.
bool runs_straight(Vec2 before, Vec2 last, Vec2 next) {
  // Neighbours are compared pairwise, so x values 0, 0.4 and 0.8 pass as vertical although the
  // outer two are 0.8 apart.
  const bool vertical = same_line_coordinate(before.x, last.x) && same_line_coordinate(last.x, next.x);
  const bool horizontal = same_line_coordinate(before.y, last.y) && same_line_coordinate(last.y, next.y);
  return vertical || horizontal;
}

// The rectangle starts inside out at infinity, so the first point added sets all four edges. With
// no point it would stay that way, hence the flag that makes the result a default rectangle
// instead.
struct BoundsBuilder {
  core::Rect rect{INFINITY, INFINITY, -INFINITY, -INFINITY};
  bool any = false;

  void add(Vec2 p) {
    rect.min_x = std::fmin(rect.min_x, p.x);
    rect.min_y = std::fmin(rect.min_y, p.y);
    rect.max_x = std::fmax(rect.max_x, p.x);
    rect.max_y = std::fmax(rect.max_y, p.y);
    any = true;
  }
  core::Rect widened() const {
    if (!any) return {};
    return {rect.min_x - connector_bounds_margin, rect.min_y - connector_bounds_margin,
            rect.max_x + connector_bounds_margin, rect.max_y + connector_bounds_margin};
  }
};

bool leaves_horizontally(RouteSide side) { return side == 1 || side == 3; }

}  // namespace

float route_cost(std::span<const Vec2> points, Vec2 from, Vec2 to) {
  float length = 0.0f;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) length += length_of(points[i + 1] - points[i]);
  const Vec2 line = to - from;
  const float divisor = std::fmax(length_of(line), 1.0f);
  float deviation = 0.0f;
  for (const Vec2 p : points) {
    const Vec2 rel = p - from;
    // The cross product over the line's length is the point's distance from that line. For (0,0),
    // (0,4), (10,4), (10,0) the length is 18 and the deviation 40 / 10 = 4, so the cost is 18 + 6
    // = 24.
    deviation = std::fmax(deviation, std::fabs(line.x * rel.y - line.y * rel.x) / divisor);
  }
  return length + 1.5f * deviation;
}

RoundedPolyline round_polyline_corners(std::span<const Vec2> points, float radius) {
  RoundedPolyline out;
  if (points.size() < 3) {
    out.points.assign(points.begin(), points.end());
    out.handles.resize(points.size());
    return out;
  }
  out.points.reserve(2 * points.size());
  out.handles.reserve(2 * points.size());
  out.points.push_back(points.front());
  out.handles.emplace_back();
  for (std::size_t i = 1; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i - 1];
    const Vec2 p = points[i];
    const Vec2 b = points[i + 1];
    const float la = length_of(p - a);
    const float lb = length_of(b - p);
    // Written as a negated test so that a length that is not a number also drops the corner,
    // before the divisions below. Legs are measured between the input points, not from the cuts
    // already made.
    if (!(la >= shortest_rounded_leg && lb >= shortest_rounded_leg)) continue;
    const Vec2 u = (p - a) * (1.0f / la);
    const Vec2 v = (b - p) * (1.0f / lb);
    // The dot product of the unit directions is 1 straight on, 0 at a right angle and -1 when the
    // path doubles back, so both extremes are dropped.
    if (!(std::fabs(u.x * v.x + u.y * v.y) <= straight_corner_cos)) continue;
    // Taking at most 0.4 of a leg from each end leaves a fifth of it between two cuts, as long as
    // the floor of 1 does not apply. Legs of 20 and 50 with radius 12 give min(12, 8, 20) = 8.
    const float m = std::fmax(std::fmin(radius, std::fmin(0.4f * la, 0.4f * lb)), 1.0f);
    const float handle = m * quarter_circle_handle;
    // Both handles point towards the removed corner, along the legs. With the cut of 8 and a
    // corner at (20,0) between (0,0) and (20,50), the points are (12,0) and (20,8), with handles
    // of about (4.42,0) and (0,-4.42).
    out.points.push_back(p - u * m);
    out.handles.push_back(core::PolylineHandle{.in = std::nullopt, .out = u * handle});
    out.points.push_back(p + v * m);
    out.handles.push_back(core::PolylineHandle{.in = v * -handle, .out = std::nullopt});
  }
  out.points.push_back(points.back());
  out.handles.emplace_back();
  return out;
}

// A middle point can only be judged once its successor is known: in (0,0), (5,0), (9,0) the second
// is kept at first and popped when the third arrives.
std::vector<Vec2> simplify_polyline(std::span<const Vec2> points) {
  std::vector<Vec2> kept;
  kept.reserve(points.size());
  for (const Vec2 p : points) {
    if (!kept.empty()) {
      const Vec2 d = p - kept.back();
      // Measured from the last kept point, so a chain of tiny steps still yields a point once it
      // has moved 0.5 in total.
      if (d.x * d.x + d.y * d.y < same_point * same_point) continue;
    }
    while (kept.size() >= 2 && runs_straight(kept[kept.size() - 2], kept.back(), p)) kept.pop_back();
    kept.push_back(p);
  }
  return kept;
}

std::vector<Vec2> square_diagonal_steps(std::span<const Vec2> points, RouteSide start_side,
                                        ConnectorObstacles obstacles) {
  std::vector<Vec2> out;
  if (points.empty()) return out;
  out.reserve(2 * points.size());
  out.push_back(points.front());
  // The start's side stands in for the leg before the first step.
  bool last_leg_horizontal = leaves_horizontally(start_side);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Vec2 a = out.back();
    const Vec2 b = points[i];
    const float dx = std::fabs(b.x - a.x);
    const float dy = std::fabs(b.y - a.y);
    if (dx > same_point && dy > same_point) {
      // (b.x, a.y) goes on horizontally, (a.x, b.y) vertically.
      const Vec2 across{b.x, a.y};
      const Vec2 down{a.x, b.y};
      const Vec2 via_across[] = {a, across, b};
      const Vec2 via_down[] = {a, down, b};
      const bool across_clear = !polyline_hits_obstacles(via_across, obstacles);
      const bool down_clear = !polyline_hits_obstacles(via_down, obstacles);
      // If just one corner is clear it wins; otherwise the direction of travel decides. From (0,0)
      // to (10,6) after a horizontal leg, the corner is (10,0).
      const bool take_across = across_clear != down_clear ? across_clear : last_leg_horizontal;
      out.push_back(take_across ? across : down);
      // The step ends on its second leg, which is perpendicular to the one chosen first.
      last_leg_horizontal = !take_across;
    } else if (dx > same_point || dy > same_point) {
      // A step within 0.5 on both axes does not get here and leaves the remembered direction as it
      // was.
      last_leg_horizontal = dx > dy;
    }
    out.push_back(b);
  }
  return out;
}

MindMapConnectorPolyline connector_polyline_path(std::vector<Vec2> points,
                                                 std::optional<std::vector<core::PolylineHandle>> handles,
                                                 utils::Color color, bool joint_rounded, bool orthogonal) {
  // The bounds must be gathered first, because points and handles are moved into the geometry
  // afterwards. The given colour's alpha is replaced by 1.
  BoundsBuilder bounds;
  for (std::size_t i = 0; i < points.size(); ++i) {
    bounds.add(points[i]);
    if (!handles || i >= handles->size()) continue;
    const core::PolylineHandle& handle = (*handles)[i];
    if (handle.in) bounds.add(points[i] + *handle.in);
    if (handle.out) bounds.add(points[i] + *handle.out);
  }
  core::PolylineGeometry polyline;
  polyline.points = std::move(points);
  polyline.handles = std::move(handles);
  polyline.color = utils::Color{color.r, color.g, color.b, 1.0f};
  polyline.pattern = core::PolylineGeometry::solid;
  polyline.thickness = connector_thickness;
  polyline.dash_spacing = 0.0f;
  polyline.joint = joint_rounded ? core::LineJoint::Rounded : core::LineJoint::Sharp;
  polyline.orthogonal = orthogonal;
  polyline.round_caps = true;
  return {std::move(polyline), bounds.widened()};
}

MindMapConnectorCurve connector_curve_path(Vec2 start, Vec2 control1, Vec2 control2, Vec2 end, utils::Color color) {
  BoundsBuilder bounds;
  // A cubic stays within the hull of its four points, so these bounds hold the whole curve without
  // sampling it.
  for (const Vec2 p : {start, control1, control2, end}) bounds.add(p);
  core::LineGeometry line;
  line.start = start;
  line.end = end;
  line.ctrl1 = control1;
  line.ctrl2 = control2;
  line.pattern = core::LineGeometry::solid;
  line.color = utils::Color{color.r, color.g, color.b, 1.0f};
  line.thickness = connector_thickness;
  line.pattern_spacing = 0.0f;
  return {line, bounds.widened()};
}

}  // namespace quillmere::plugins::mindmap_node
