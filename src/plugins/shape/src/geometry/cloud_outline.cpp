#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <vector>

#include "geometry/shape_outline.hpp"

namespace quillmere::plugins::shape {

namespace {

using core::PolylineHandle;
using core::Vec2;

// Worked in doubles in half-size units, stretched to the cloud's half size only when points are emitted.
struct Point {
  double x;
  double y;
};

struct Circle {
  Point centre;
  double radius;
};

// The lobes in half-size units. Row 3 is the cloud's centre puff; the outline does not pass it.
constexpr std::array<Circle, 7> lobes{{{{-0.7, 0.13}, 0.42},
                                       {{-0.24, -0.25}, 0.4},
                                       {{0.21, -0.38}, 0.48},
                                       {{0.01, 0.01}, 0.16},
                                       {{-0.1, 0.42}, 0.35},
                                       {{0.3, 0.38}, 0.35},
                                       {{0.71, 0.14}, 0.42}}};
// The lobes the outline visits, clockwise on screen from the top.
constexpr std::array<std::size_t, 6> visit_order{2, 6, 5, 4, 0, 1};
constexpr std::size_t arc_count = visit_order.size();

constexpr double cloud_pi = std::numbers::pi;

double distance_from_origin(Point p) { return std::hypot(p.x, p.y); }

// Where the outline passes from lobe a to lobe b: the intersection of the two circles farther from the
// cloud's centre (the second candidate on a tie).
Point junction(const Circle& a, const Circle& b) {
  const double dx = b.centre.x - a.centre.x;
  const double dy = b.centre.y - a.centre.y;
  const double d = std::hypot(dx, dy);
  const double along = (d * d + a.radius * a.radius - b.radius * b.radius) / (2 * d);
  const double half_chord = std::sqrt(std::max(a.radius * a.radius - along * along, 0.0));
  const Point base{a.centre.x + dx * along / d, a.centre.y + dy * along / d};
  const Point across{-dy * half_chord / d, dx * half_chord / d};
  const Point plus{base.x + across.x, base.y + across.y};
  const Point minus{base.x - across.x, base.y - across.y};
  return distance_from_origin(plus) > distance_from_origin(minus) ? plus : minus;
}

Point on_circle(const Circle& circle, double angle) {
  return {circle.centre.x + circle.radius * std::cos(angle), circle.centre.y + circle.radius * std::sin(angle)};
}

// The arc of a lobe between two junctions: its start angle and signed sweep, going the way round whose
// middle lies farther out (so the arc bulges away from the cloud).
struct Arc {
  double start;
  double way;
};

Arc outer_arc(const Circle& circle, Point from, Point to) {
  const double start = std::atan2(from.y - circle.centre.y, from.x - circle.centre.x);
  double sweep = std::atan2(to.y - circle.centre.y, to.x - circle.centre.x) - start;
  if (!(sweep > 0.0)) sweep += 2 * cloud_pi;
  const double other = sweep - 2 * cloud_pi;
  const double sweep_middle = distance_from_origin(on_circle(circle, start + sweep / 2));
  const double other_middle = distance_from_origin(on_circle(circle, start + other / 2));
  return Arc{start, other_middle > sweep_middle ? other : sweep};
}

// One point of the cloud in half-size units with its handles.
struct UnitPoint {
  Point point;
  std::optional<Point> in;
  std::optional<Point> out;
};

// The closed outline of the unit cloud. The lobes are fixed, so every cloud is this path stretched by its
// half size: it is worked out once and only scaled per call.
std::vector<UnitPoint> unit_cloud() {
  std::array<Point, arc_count> junctions;
  for (std::size_t i = 0; i < arc_count; ++i) {
    junctions[i] = junction(lobes[visit_order[i]], lobes[visit_order[(i + 1) % arc_count]]);
  }
  std::vector<UnitPoint> path;
  for (std::size_t j = 0; j < arc_count; ++j) {
    const Circle& circle = lobes[visit_order[j]];
    const Arc arc = outer_arc(circle, junctions[(j + arc_count - 1) % arc_count], junctions[j]);
    const int segments = std::max(static_cast<int>(std::ceil(std::abs(arc.way) / (cloud_pi / 2))), 1);
    const double step = arc.way / segments;
    const double q = (4.0 / 3.0) * std::tan(step / 4);
    for (int s = 0; s <= segments; ++s) {
      const double angle = arc.start + s * step;
      const double sin = std::sin(angle);
      const double cos = std::cos(angle);
      const Point point = on_circle(circle, angle);
      const Point out{-q * circle.radius * sin, q * circle.radius * cos};
      const Point in{-out.x, -out.y};
      const bool arc_start = s == 0;
      const bool arc_end = s == segments;
      if (arc_start && j == 0) {
        path.push_back({point, std::nullopt, out});
      } else if (arc_start) {
        // The junction was emitted as the end of the previous arc.
        path.back().out = out;
      } else if (arc_end && j + 1 == arc_count) {
        // Back at the first point: it takes this arc's incoming handle and closes the path.
        path.front().in = in;
      } else {
        path.push_back({point, in, arc_end ? std::nullopt : std::optional<Point>(out)});
      }
    }
  }
  path.push_back(path.front());
  return path;
}

std::optional<Vec2> stretched(const std::optional<Point>& offset, double a, double b) {
  if (!offset) return std::nullopt;
  return Vec2{static_cast<float>(offset->x * a), static_cast<float>(offset->y * b)};
}

}  // namespace

ShapeOutline cloud_outline_path(float half_width, float half_height) {
  static const std::vector<UnitPoint> unit = unit_cloud();
  const double a = half_width;
  const double b = half_height;
  ShapeOutline outline;
  outline.joint = core::LineJoint::Rounded;
  outline.points.reserve(unit.size());
  std::vector<PolylineHandle> handles;
  handles.reserve(unit.size());
  for (const UnitPoint& point : unit) {
    outline.points.push_back({static_cast<float>(point.point.x * a), static_cast<float>(point.point.y * b)});
    handles.push_back({stretched(point.in, a, b), stretched(point.out, a, b)});
  }
  outline.handles = std::move(handles);
  return outline;
}

}  // namespace quillmere::plugins::shape
