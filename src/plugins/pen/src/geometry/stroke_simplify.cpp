/*
 * Thins a captured stroke in two stages: a radial pass drops points that crowd the last kept one,
 * then a Douglas-Peucker pass drops those that lie close to a straight line between kept
 * neighbours. Both stages share one squared tolerance derived from the zoom, so no square roots
 * are taken. The arithmetic runs in double, but coordinates are only copied, so each output point
 * is an input point in its original order. The stroke's first and last positions survive both
 * stages.
 */
#include <cstddef>
#include <utility>
#include <vector>

#include "quillmere/plugins/pen/tool/stroke_capture.hpp"

namespace quillmere::plugins::pen {

using core::Vec2;

namespace {

struct Point64 {
  double x;
  double y;
};

double squared_distance(Point64 a, Point64 b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// To the nearest point of the segment (the projection clamped to its ends); to `from` when it has no length.
double squared_segment_distance(Point64 point, Point64 from, Point64 to) {
  const double dx = to.x - from.x;
  const double dy = to.y - from.y;
  const double length_sq = dx * dx + dy * dy;
  if (length_sq == 0.0) return squared_distance(point, from);
  double t = ((point.x - from.x) * dx + (point.y - from.y) * dy) / length_sq;
  if (t < 0.0) t = 0.0;
  if (t > 1.0) t = 1.0;
  return squared_distance(point, Point64{from.x + t * dx, from.y + t * dy});
}

std::vector<Point64> radial_pass(std::span<const Vec2> points, double tolerance_sq) {
  std::vector<Point64> kept;
  kept.reserve(points.size());
  // Needs at least one point; the caller has already returned for strokes of two or fewer.
  kept.push_back(Point64{points.front().x, points.front().y});
  for (std::size_t i = 1; i < points.size(); ++i) {
    const Point64 point{points[i].x, points[i].y};
    if (squared_distance(point, kept.back()) > tolerance_sq) kept.push_back(point);
  }
  const Point64 last{points.back().x, points.back().y};
  // The end position is kept even when it lies within tolerance, and the comparison stops it from
  // appearing twice. With tolerance 1 and x values 0, 0.5, 1.2, 1.5 the loop keeps 0 and 1.2, and
  // this line adds 1.5.
  if (last.x != kept.back().x || last.y != kept.back().y) kept.push_back(last);
  return kept;
}

// Marks the retained points; spans wait on an explicit stack so that a long stroke cannot exhaust the call
// stack.
std::vector<char> douglas_peucker_marks(const std::vector<Point64>& points, double tolerance_sq) {
  std::vector<char> keep(points.size(), 0);
  keep.front() = 1;
  keep.back() = 1;
  std::vector<std::pair<std::size_t, std::size_t>> spans{{0, points.size() - 1}};
  while (!spans.empty()) {
    const auto [first, last] = spans.back();
    spans.pop_back();
    double farthest_sq = 0.0;
    std::size_t farthest = first;
    for (std::size_t i = first + 1; i < last; ++i) {
      const double distance_sq = squared_segment_distance(points[i], points[first], points[last]);
      // Strictly greater: on equal distances the earliest point wins.
      if (distance_sq > farthest_sq) {
        farthest_sq = distance_sq;
        farthest = i;
      }
    }
    // The index stays at `first` when the span has no interior point or they lie exactly on the
    // segment. Otherwise the split is strictly inside the span, so both halves are shorter and the
    // loop ends.
    if (farthest == first || farthest_sq <= tolerance_sq) continue;
    keep[farthest] = 1;
    spans.emplace_back(first, farthest);
    spans.emplace_back(farthest, last);
  }
  return keep;
}

}  // namespace

std::vector<Vec2> simplify_stroke_points(std::span<const Vec2> points, float zoom) {
  if (points.size() <= 2) return {points.begin(), points.end()};
  const double tolerance = stroke_simplify_tolerance(zoom);
  const double tolerance_sq = tolerance * tolerance;
  const std::vector<Point64> radial = radial_pass(points, tolerance_sq);
  std::vector<Vec2> result;
  if (radial.size() <= 2) {
    for (const Point64 point : radial) result.push_back(Vec2{static_cast<float>(point.x), static_cast<float>(point.y)});
    return result;
  }
  const std::vector<char> keep = douglas_peucker_marks(radial, tolerance_sq);
  result.reserve(radial.size());
  for (std::size_t i = 0; i < radial.size(); ++i) {
    if (keep[i] != 0) result.push_back(Vec2{static_cast<float>(radial[i].x), static_cast<float>(radial[i].y)});
  }
  return result;
}

}  // namespace quillmere::plugins::pen
