// Our own stroker: each straight piece of the flattened centre line becomes a quad (two triangles) of the
// stroke's width; butt caps add nothing at open ends; corners get a miter, or a bevel past the limit.
#include <cmath>
#include <cstdint>
#include <vector>

#include "document/flatten.hpp"
#include "document/tessellate.hpp"

namespace quillmere::plugins::pdf {

namespace {

struct StrokeDirection {
  double x = 0;
  double y = 0;
};

StrokeDirection stroke_direction(Point2d from, Point2d to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double length = std::hypot(dx, dy);
  return {dx / length, dy / length};
}

// The left-hand normal scaled to the half width.
Point2d stroke_normal(StrokeDirection direction, double half_width) {
  return {-direction.y * half_width, direction.x * half_width};
}

Point2d shifted(Point2d point, Point2d by, double sign = 1) { return {point.x + sign * by.x, point.y + sign * by.y}; }

// Consecutive repeats carry no direction; a closed line also drops its end when it repeats its start.
std::vector<Point2d> stroke_centre_line(const TessSubpath& subpath, float tolerance) {
  std::vector<Point2d> flattened;
  flatten_subpath(subpath, tolerance, flattened);
  std::vector<Point2d> points;
  points.reserve(flattened.size());
  for (const Point2d& point : flattened) {
    if (points.empty() || point != points.back()) points.push_back(point);
  }
  if (subpath.closed && points.size() > 1 && points.front() == points.back()) points.pop_back();
  return points;
}

class Stroker {
 public:
  Stroker(StrokeGeometry& geometry, const StrokeStyle& style)
      : geometry_(geometry), half_width_(style.width * 0.5), miter_limit_(style.miter_limit) {}

  void stroke(const std::vector<Point2d>& line, bool closed) {
    const std::size_t count = line.size();
    if (count < 2) return;
    const std::size_t pieces = closed && count > 2 ? count : count - 1;
    for (std::size_t index = 0; index < pieces; ++index) piece(line[index], line[(index + 1) % count]);
    if (pieces < 2) return;
    // Joins at every inner point; a closed line also joins at its start.
    const std::size_t first_join = closed && count > 2 ? 0 : 1;
    const std::size_t last_join = closed && count > 2 ? count : count - 1;
    for (std::size_t index = first_join; index < last_join; ++index) {
      const Point2d& before = line[(index + count - 1) % count];
      join(before, line[index], line[(index + 1) % count]);
    }
  }

 private:
  std::uint32_t vertex(Point2d centre, Point2d outline) {
    geometry_.vertices.push_back({centre, outline});
    return static_cast<std::uint32_t>(geometry_.vertices.size() - 1);
  }

  void triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) { geometry_.indices.insert(geometry_.indices.end(), {a, b, c}); }

  void piece(Point2d from, Point2d to) {
    const Point2d normal = stroke_normal(stroke_direction(from, to), half_width_);
    const std::uint32_t from_left = vertex(from, shifted(from, normal));
    const std::uint32_t to_left = vertex(to, shifted(to, normal));
    const std::uint32_t to_right = vertex(to, shifted(to, normal, -1));
    const std::uint32_t from_right = vertex(from, shifted(from, normal, -1));
    triangle(from_left, to_left, to_right);
    triangle(from_left, to_right, from_right);
  }

  // Fills the wedge on the outer side of the corner; the inner side is covered by the two pieces' overlap.
  void join(Point2d before, Point2d corner, Point2d after) {
    const StrokeDirection in = stroke_direction(before, corner);
    const StrokeDirection out = stroke_direction(corner, after);
    const double cross = in.x * out.y - in.y * out.x;
    const double dot = in.x * out.x + in.y * out.y;
    if (cross == 0 && dot > 0) return;  // straight on: the pieces meet edge to edge
    // Turning towards the left normal puts the outer side on the right.
    const double outer = cross > 0 ? -1 : 1;
    const Point2d in_edge = shifted(corner, stroke_normal(in, half_width_), outer);
    const Point2d out_edge = shifted(corner, stroke_normal(out, half_width_), outer);
    const std::uint32_t centre = vertex(corner, corner);
    const std::uint32_t in_vertex = vertex(corner, in_edge);
    const std::uint32_t out_vertex = vertex(corner, out_edge);
    // The miter reaches half_width·√(2 / (1 + cos)) from the corner; SVG limits that length over the width.
    const double sum = 1 + dot;
    if (sum * miter_limit_ * miter_limit_ < 2) {
      triangle(centre, in_vertex, out_vertex);
      return;
    }
    const Point2d in_normal = stroke_normal(in, half_width_);
    const Point2d out_normal = stroke_normal(out, half_width_);
    const Point2d tip{corner.x + outer * (in_normal.x + out_normal.x) / sum,
                      corner.y + outer * (in_normal.y + out_normal.y) / sum};
    const std::uint32_t tip_vertex = vertex(corner, tip);
    triangle(centre, in_vertex, tip_vertex);
    triangle(centre, tip_vertex, out_vertex);
  }

  StrokeGeometry& geometry_;
  double half_width_;
  double miter_limit_;
};

}  // namespace

std::expected<StrokeGeometry, TessError> stroke_path(const TessPath& path, const StrokeStyle& style) {
  if (!path_within_limits(path) || !std::isfinite(style.width) || !std::isfinite(style.miter_limit)) {
    return std::unexpected(TessError::OutOfRange);
  }
  StrokeGeometry geometry;
  geometry.vertices.reserve(512);
  geometry.indices.reserve(1024);
  Stroker stroker(geometry, style);
  for (const TessSubpath& subpath : path.subpaths) stroker.stroke(stroke_centre_line(subpath, style.tolerance), subpath.closed);
  return geometry;
}

}  // namespace quillmere::plugins::pdf
