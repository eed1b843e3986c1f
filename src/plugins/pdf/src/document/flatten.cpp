/*
 * Turns subpaths of lines and Bézier curves into point lists, and tests whether a path's
 * coordinates are finite and small enough to tessellate. A curve is cut at equal parameter steps;
 * their number follows from its second differences and the tolerance, so flatter curves give fewer
 * points. Each piece appends only what comes after its start, because that point is already in the
 * list. Flattening does not run the limit checks itself, so they are a separate step for the
 * caller.
 */
#include "document/flatten.hpp"

#include <algorithm>
#include <cmath>

namespace quillmere::plugins::pdf {

namespace {

// Keeps the output linear in the input whatever the curve's size.
constexpr int most_chords_per_curve = 128;

Point2d widened(Point2f point) { return {point.x, point.y}; }

// With h = 1/n the bound gives n = sqrt(|B''| / (8·tolerance)), and factor folds the 1/8 together
// with the curve's own multiple: 2/8 = 0.25 for a quadratic, 6/8 = 0.75 for a cubic. A quadratic
// with second difference 16 and tolerance 0.25 gets sqrt(16) = 4 chords.
int chord_count(double second_difference, double factor, float tolerance) {
  // A chord over parameter span h strays at most |B''|·h²/8 from the curve.
  const double count = std::ceil(std::sqrt(second_difference * factor / tolerance));
  // Written as a negation so that NaN, as from 0/0, gives one chord too, like the 0 of a straight,
  // evenly spaced curve.
  if (!(count >= 1)) return 1;
  // The cap is applied while the count is still a double, since converting an infinite or huge
  // value to int would be undefined.
  return static_cast<int>(std::min<double>(count, most_chords_per_curve));
}

void flatten_quad(Point2d p0, Point2d p1, Point2d p2, float tolerance, std::vector<Point2d>& points) {
  const double ddx = p0.x - 2 * p1.x + p2.x;
  const double ddy = p0.y - 2 * p1.y + p2.y;
  // |B''| = 2·|p0 − 2·p1 + p2|
  const int count = chord_count(std::hypot(ddx, ddy), 0.25, tolerance);
  for (int step = 1; step < count; ++step) {
    const double t = static_cast<double>(step) / count;
    const double u = 1 - t;
    points.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x, u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
  }
  // The end is appended as given, not evaluated, so the next piece starts from exactly this point.
  points.push_back(p2);
}

void flatten_cubic(Point2d p0, Point2d p1, Point2d p2, Point2d p3, float tolerance, std::vector<Point2d>& points) {
  const double first = std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  const double second = std::hypot(p1.x - 2 * p2.x + p3.x, p1.y - 2 * p2.y + p3.y);
  // |B''| ≤ 6·max of the two second differences
  const int count = chord_count(std::max(first, second), 0.75, tolerance);
  for (int step = 1; step < count; ++step) {
    const double t = static_cast<double>(step) / count;
    const double u = 1 - t;
    const double w0 = u * u * u;
    const double w1 = 3 * u * u * t;
    const double w2 = 3 * u * t * t;
    const double w3 = t * t * t;
    points.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x, w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
  }
  points.push_back(p3);
}

bool coordinate_usable(float value) {
  return std::isfinite(value) && std::abs(value) <= tessellation_coordinate_limit;
}

}  // namespace

void flatten_subpath(const TessSubpath& subpath, float tolerance, std::vector<Point2d>& points) {
  Point2d current = widened(subpath.start);
  points.push_back(current);
  for (const PathSegment& piece : subpath.pieces) {
    switch (piece.kind) {
      case PathSegmentKind::LineTo:
        points.push_back(widened(piece.point(0)));
        break;
      case PathSegmentKind::QuadTo:
        flatten_quad(current, widened(piece.point(0)), widened(piece.point(1)), tolerance, points);
        break;
      case PathSegmentKind::CubicTo:
        flatten_cubic(current, widened(piece.point(0)), widened(piece.point(1)), widened(piece.point(2)), tolerance,
                      points);
        break;
      case PathSegmentKind::MoveTo:
      case PathSegmentKind::Close:
        // Skips the update below: neither kind adds a point, so the closing edge does not appear
        // in the list.
        continue;
    }
    current = points.back();
  }
}

std::size_t path_segment_point_count(PathSegmentKind kind) {
  switch (kind) {
    case PathSegmentKind::MoveTo:
    case PathSegmentKind::LineTo:
      return 1;
    case PathSegmentKind::QuadTo:
      return 2;
    case PathSegmentKind::CubicTo:
      return 3;
    case PathSegmentKind::Close:
      return 0;
  }
  return 0;
}

bool segment_within_limits(const PathSegment& segment) {
  const std::size_t coordinates = path_segment_point_count(segment.kind) * 2;
  // Only the leading floats that the kind uses are tested: 4 for a quadratic, none for a close,
  // which therefore passes.
  return std::all_of(segment.points.begin(), segment.points.begin() + static_cast<std::ptrdiff_t>(coordinates),
                     coordinate_usable);
}

bool path_within_limits(const TessPath& path) {
  return std::all_of(path.subpaths.begin(), path.subpaths.end(), [](const TessSubpath& subpath) {
    return coordinate_usable(subpath.start.x) && coordinate_usable(subpath.start.y) &&
           std::all_of(subpath.pieces.begin(), subpath.pieces.end(), segment_within_limits);
  });
}

}  // namespace quillmere::plugins::pdf
