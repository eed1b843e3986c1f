/*
 * Computes the box around a polyline whose segments may be cubic curves. Every point goes into the
 * extent first, then each curved segment adds the places where it turns back in x or y, since a
 * curve can bulge past its end points. A closed path also gets the segment from its last point to
 * its first.
 */
#include "quillmere/core/components/polyline_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "components/box_extent.hpp"
#include "quillmere/core/spatial/cubic_bezier.hpp"

namespace quillmere::core {

namespace {

// The parameters in (0, 1) where one coordinate of the cubic p0, p1, p2, p3 has a zero derivative.
std::vector<float> cubic_extrema(float p0, float p1, float p2, float p3) {
  // B'(t)/3 = a·t² + b·t + c
  const float a = -p0 + 3 * p1 - 3 * p2 + p3;
  const float b = 2 * (p0 - 2 * p1 + p2);
  const float c = p1 - p0;
  std::vector<float> roots;
  const auto keep = [&roots](float t) {
    if (t > 0.0f && t < 1.0f) roots.push_back(t);
  };
  // Without a squared term the derivative is linear. For 0, 1, 1, 0 the values are a = 0, b = -2
  // and c = 1, giving one root at t = 0.5; dividing by 2 * a here would fail.
  if (std::abs(a) < 1e-12f) {
    if (std::abs(b) > 1e-12f) keep(-c / b);
    return roots;
  }
  const float discriminant = b * b - 4 * a * c;
  if (discriminant < 0.0f) return roots;
  const float root = std::sqrt(discriminant);
  keep((-b + root) / (2 * a));
  keep((-b - root) / (2 * a));
  return roots;
}

void add_segment(BoxExtent& extent, const PolylineGeometry& polyline, std::size_t from, std::size_t to) {
  if (!polyline.handles || polyline.handles->size() != polyline.points.size()) return;
  const PolylineHandle& start = (*polyline.handles)[from];
  const PolylineHandle& end = (*polyline.handles)[to];
  // With neither handle the segment is straight, and its end points are already in the extent.
  if (!start.out && !end.in) return;
  const Vec2 p0 = polyline.points[from];
  const Vec2 p3 = polyline.points[to];
  // Handles are offsets from their own point; a missing one puts the control point on the point
  // itself.
  const Vec2 p1 = p0 + start.out.value_or(Vec2{});
  const Vec2 p2 = p3 + end.in.value_or(Vec2{});
  for (float t : cubic_extrema(p0.x, p1.x, p2.x, p3.x)) extent.add(cubic_bezier_point(p0, p1, p2, p3, t));
  for (float t : cubic_extrema(p0.y, p1.y, p2.y, p3.y)) extent.add(cubic_bezier_point(p0, p1, p2, p3, t));
}

}  // namespace

std::optional<Rect> polyline_path_extent(const PolylineGeometry& polyline) {
  const auto& points = polyline.points;
  if (points.empty()) return std::nullopt;
  BoxExtent extent;
  for (const Vec2 point : points) extent.add(point);
  for (std::size_t i = 1; i < points.size(); ++i) add_segment(extent, polyline, i - 1, i);
  if (polyline.closed && points.size() > 1) add_segment(extent, polyline, points.size() - 1, 0);
  return extent.box;
}

}  // namespace quillmere::core
