/*
 * Turns radii or polygon corners into outlines whose curves, where there are any, are cubic
 * segments with handles given relative to their point. The ellipse builders write their points and
 * handles directly from the radii. The polygon builder finds the winding once, then moves each
 * corner from its two original neighbours, so a positive distance means outwards in either point
 * order. Closed results repeat their first point at the end.
 */
#include "geometry/outline_paths.hpp"

#include <cmath>
#include <cstddef>
#include <vector>

namespace quillmere::plugins::shape {

namespace {

using core::PolylineHandle;
using core::Vec2;

constexpr float smallest_offset = 0.001f;
// Beyond this a corner's mitre is cut back: a sharp star point would otherwise shoot far past its vertex.
constexpr float mitre_limit = 4.0f;

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }
float squared_length(Vec2 v) { return v.x * v.x + v.y * v.y; }

// A zero vector stays zero instead of dividing by zero; offset_vertex relies on this to notice
// edges without length.
Vec2 unit(Vec2 v) {
  const float magnitude = length(v);
  return magnitude > 0.0f ? Vec2{v.x / magnitude, v.y / magnitude} : Vec2{};
}

// Twice the signed area; positive for a counter-clockwise polygon (in y-up terms).
float doubled_signed_area(std::span<const Vec2> points) {
  float area = 0.0f;
  // The index runs up to the size itself, so the modulo adds the edge from the last point back to
  // the first.
  for (std::size_t i = 1; i <= points.size(); ++i) {
    const Vec2 previous = points[i - 1];
    const Vec2 current = points[i % points.size()];
    area += previous.x * current.y - previous.y * current.x;
  }
  return area;
}

Vec2 offset_vertex(Vec2 previous, Vec2 vertex, Vec2 next, float d, bool counter_clockwise) {
  const Vec2 e0 = unit(vertex - previous);
  const Vec2 e1 = unit(next - vertex);
  // A corner that coincides with a neighbour has no edge direction, so it stays where it is.
  if (squared_length(e0) < 1e-6f || squared_length(e1) < 1e-6f) return vertex;
  const Vec2 n0 = counter_clockwise ? Vec2{e0.y, -e0.x} : Vec2{-e0.y, e0.x};
  const Vec2 n1 = counter_clockwise ? Vec2{e1.y, -e1.x} : Vec2{-e1.y, e1.x};
  const float cross = e0.x * e1.y - e0.y * e1.x;
  // Nearly parallel edges have no usable intersection and would divide by almost zero; the corner
  // moves along the averaged normal instead.
  if (std::abs(cross) < 1e-5f) return vertex + unit(n0 + n1) * d;
  const Vec2 q0 = vertex + n0 * d;
  const Vec2 q1 = vertex + n1 * d;
  // How far along the first offset edge the second one crosses it. For corner (10, 0) between (0,
  // 0) and (10, 10) with d = 2, q0 is (10, -2), q1 is (12, 0), s is 2 and the edges meet at (12,
  // -2).
  const float s = (e1.y * (q1.x - q0.x) - e1.x * (q1.y - q0.y)) / cross;
  const Vec2 meet = q0 + e0 * s;
  const float limit = mitre_limit * std::abs(d);
  const Vec2 reach = meet - vertex;
  const float distance = length(reach);
  if (distance > limit) return vertex + reach * (limit / distance);
  return meet;
}

}  // namespace

ShapeOutline ellipse_outline(float a, float b) {
  const float ka = quarter_circle_kappa * a;
  const float kb = quarter_circle_kappa * b;
  const PolylineHandle right{Vec2{0, -kb}, Vec2{0, kb}};
  // The repeated last point carries the same handles as the first, so the curve passes the seam
  // smoothly.
  return ShapeOutline{{{a, 0}, {0, b}, {-a, 0}, {0, -b}, {a, 0}},
                      std::vector<PolylineHandle>{right,
                                                  {Vec2{ka, 0}, Vec2{-ka, 0}},
                                                  {Vec2{0, kb}, Vec2{0, -kb}},
                                                  {Vec2{-ka, 0}, Vec2{ka, 0}},
                                                  right},
                      core::LineJoint::Rounded};
}

ShapeOutline half_ellipse_arc(float a, float b) {
  const float ka = quarter_circle_kappa * a;
  const float kb = quarter_circle_kappa * b;
  // The path is open, so its first point has no incoming handle and its last no outgoing one.
  return ShapeOutline{{{-a, 0}, {0, b}, {a, 0}},
                      std::vector<PolylineHandle>{{std::nullopt, Vec2{0, kb}},
                                                  {Vec2{-ka, 0}, Vec2{ka, 0}},
                                                  {Vec2{0, kb}, std::nullopt}},
                      core::LineJoint::Rounded};
}

ShapeOutline inset_polygon(std::span<const Vec2> points, float d) {
  ShapeOutline outline;
  if (points.size() < 3 || std::abs(d) < smallest_offset) {
    outline.points.assign(points.begin(), points.end());
    if (!outline.points.empty() && outline.points.back() != outline.points.front()) {
      outline.points.push_back(outline.points.front());
    }
    return outline;
  }
  const bool counter_clockwise = doubled_signed_area(points) > 0.0f;
  const std::size_t n = points.size();
  outline.points.reserve(n + 1);
  for (std::size_t i = 0; i < n; ++i) {
    // Adding n before subtracting keeps the unsigned index from wrapping below zero at the first
    // corner.
    const Vec2 previous = points[(i + n - 1) % n];
    const Vec2 next = points[(i + 1) % n];
    outline.points.push_back(offset_vertex(previous, points[i], next, d, counter_clockwise));
  }
  outline.points.push_back(outline.points.front());
  return outline;
}

}  // namespace quillmere::plugins::shape
