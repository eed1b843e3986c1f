#include "quillmere/plugins/line_element/geometry/line_bounds.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "geometry/vector_math.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::PolylineHandle;
using core::Rect;
using core::Vec2;

// Below this a derivative coefficient counts as zero.
constexpr float negligible_coefficient = 1e-10f;
// A direction whose squared length is below this is too short to orient an arrow head.
constexpr float shortest_arrow_direction_squared = 0.001f;
constexpr float shortest_miter_vector_squared = 1e-6f;
// |cross| at or below this is no turn at all, or a full reversal: neither has an outer corner.
constexpr float straightest_miter_turn = 0.001f;
// Keeps a miter's length finite as the turn approaches a reversal; the limit caps it before this does.
constexpr float smallest_miter_cosine = 0.1f;

void widen(Rect& box, Vec2 point) {
  box.min_x = std::min(box.min_x, point.x);
  box.min_y = std::min(box.min_y, point.y);
  box.max_x = std::max(box.max_x, point.x);
  box.max_y = std::max(box.max_y, point.y);
}

void widen(Rect& box, const Rect& other) {
  widen(box, Vec2{other.min_x, other.min_y});
  widen(box, Vec2{other.max_x, other.max_y});
}

Rect point_box(Vec2 point) { return {point.x, point.y, point.x, point.y}; }

Rect with_margin(const Rect& box, float thickness) {
  const float pad = 0.5f * thickness + 0.5f;
  return {box.min_x - pad, box.min_y - pad, box.max_x + pad, box.max_y + pad};
}

float cubic_coordinate(float t, float a0, float a1, float a2, float a3) {
  const float u = 1.0f - t;
  return u * u * u * a0 + 3.0f * u * u * t * a1 + 3.0f * u * t * t * a2 + t * t * t * a3;
}

// The lesser and greater coordinate of one axis of the curve.
void axis_extent(float a0, float a1, float a2, float a3, float& least, float& greatest) {
  least = std::min(a0, a3);
  greatest = std::max(a0, a3);
  for (const float t : cubic_derivative_roots(a0, a1, a2, a3)) {
    const float value = cubic_coordinate(t, a0, a1, a2, a3);
    least = std::min(least, value);
    greatest = std::max(greatest, value);
  }
}

// The direction of an end's arrow head: `preferred` normalised, or `fallback` normalised when that is too
// short (the zero vector when both are).
Vec2 arrow_direction(Vec2 preferred, Vec2 fallback) {
  const Vec2 direction = normalized_or_zero(preferred);
  if (length_squared(direction) < shortest_arrow_direction_squared) return normalized_or_zero(fallback);
  return direction;
}

bool arrow_at_start(std::uint32_t arrow) { return arrow == 2 || arrow == 3; }
bool arrow_at_end(std::uint32_t arrow) { return arrow == 1 || arrow == 3; }

void add_path_segment(Rect& box, std::span<const Vec2> points, std::span<const PolylineHandle> handles,
                      std::size_t index) {
  if (const auto cubic = segment_cubic(points, handles, index)) {
    widen(box, cubic_bezier_bounds(cubic->p0, cubic->c1, cubic->c2, cubic->p3));
    return;
  }
  widen(box, points[index]);
  widen(box, points[index + 1]);
}

// The segment from the last point back to the first: curved when the last entry has an out offset and the
// first an in offset.
void add_closing_segment(Rect& box, std::span<const Vec2> points, std::span<const PolylineHandle> handles) {
  const std::size_t last = points.size() - 1;
  if (handles.size() > last && handles[last].out && handles[0].in) {
    const Vec2 c1 = points[last] + *handles[last].out;
    const Vec2 c2 = points[0] + *handles[0].in;
    widen(box, cubic_bezier_bounds(points[last], c1, c2, points[0]));
    return;
  }
  widen(box, points[last]);
  widen(box, points[0]);
}

// Sharp corners stick out of the stroke only where the joint is mitred and the stroke is drawn solid or
// dashed with flat caps along straight segments.
bool draws_miters(const core::PolylineGeometry& polyline, bool has_handles) {
  const bool solid_or_dashed = polyline.pattern == core::PolylineGeometry::solid ||
                               polyline.pattern == core::PolylineGeometry::dashed;
  return !has_handles && polyline.points.size() >= 3 && solid_or_dashed &&
         polyline.joint == core::LineJoint::Sharp && !polyline.round_caps;
}

void add_miters(Rect& box, const core::PolylineGeometry& polyline) {
  const auto& p = polyline.points;
  const std::size_t n = p.size();
  const float half_width = 0.5f * polyline.thickness;
  for (std::size_t j = 1; j + 1 < n; ++j) add_miter_bounds(p[j - 1], p[j], p[j + 1], half_width, miter_limit, box);
  if (!polyline.closed) return;
  add_miter_bounds(p[n - 1], p[0], p[1], half_width, miter_limit, box);
  // The last point is a joint too once the closing segment is drawn.
  add_miter_bounds(p[n - 2], p[n - 1], p[0], half_width, miter_limit, box);
}

void add_polyline_arrows(Rect& box, const core::PolylineGeometry& polyline,
                         const std::optional<std::vector<PolylineHandle>>& handles) {
  const auto& p = polyline.points;
  const std::size_t n = p.size();
  if (n < 2) return;
  if (arrow_at_start(polyline.arrow)) {
    Vec2 toward = p[0] - p[1];
    if (handles && !handles->empty() && (*handles)[0].out) toward = Vec2{} - *(*handles)[0].out;
    add_polyline_arrow_bounds(p[0], arrow_direction(toward, p[0] - p[n - 1]), polyline.thickness, box);
  }
  if (arrow_at_end(polyline.arrow)) {
    Vec2 toward = p[n - 1] - p[n - 2];
    if (handles && handles->size() >= n && (*handles)[n - 1].in) toward = Vec2{} - *(*handles)[n - 1].in;
    add_polyline_arrow_bounds(p[n - 1], arrow_direction(toward, p[n - 1] - p[0]), polyline.thickness, box);
  }
}

}  // namespace

DerivativeRoots cubic_derivative_roots(float a0, float a1, float a2, float a3) {
  // The derivative divided by 3 is A·t² + B·t + C.
  const float a = -a0 + 3.0f * a1 - 3.0f * a2 + a3;
  const float b = 2.0f * (a0 - 2.0f * a1 + a2);
  const float c = a1 - a0;
  DerivativeRoots roots;
  const auto keep = [&roots](float t) {
    if (t > 0.0f && t < 1.0f) roots.values[roots.count++] = t;
  };
  if (std::abs(a) < negligible_coefficient) {
    if (std::abs(b) > negligible_coefficient) keep(-c / b);
    return roots;
  }
  const float discriminant = b * b - 4.0f * a * c;
  if (!(discriminant >= 0.0f)) return roots;
  const float root = std::sqrt(discriminant);
  keep((root - b) / (2.0f * a));
  keep((-b - root) / (2.0f * a));
  return roots;
}

Rect cubic_bezier_bounds(Vec2 p0, Vec2 c1, Vec2 c2, Vec2 p3) {
  Rect box;
  axis_extent(p0.x, c1.x, c2.x, p3.x, box.min_x, box.max_x);
  axis_extent(p0.y, c1.y, c2.y, p3.y, box.min_y, box.max_y);
  return box;
}

void add_arrow_head_bounds(Vec2 tip, Vec2 direction, float thickness, Rect& box) {
  if (length_squared(direction) < shortest_arrow_direction_squared) return;
  const Vec2 normal{-direction.y, direction.x};
  const Vec2 base_center = tip - direction * (arrow_base_per_width * thickness + arrow_reach_extra);
  const float half_base = arrow_half_base_per_width * thickness + arrow_reach_extra;
  widen(box, tip);
  widen(box, tip + direction * (thickness + arrow_reach_extra));
  widen(box, base_center + normal * half_base);
  widen(box, base_center - normal * half_base);
}

void add_polyline_arrow_bounds(Vec2 tip, Vec2 direction, float thickness, Rect& box) {
  add_arrow_head_bounds(tip, direction, thickness, box);
}

void add_miter_bounds(Vec2 previous, Vec2 joint, Vec2 next, float half_width, float limit, Rect& box) {
  const Vec2 d1 = normalized_or_zero(joint - previous);
  const Vec2 d2 = normalized_or_zero(next - joint);
  if (length_squared(d1) < shortest_miter_vector_squared || length_squared(d2) < shortest_miter_vector_squared) return;
  const float cross = d1.x * d2.y - d1.y * d2.x;
  if (!(std::abs(cross) > straightest_miter_turn)) return;
  // The outer normals point away from the turn.
  const float side = cross > 0.0f ? -1.0f : 1.0f;
  const Vec2 outer1 = Vec2{-d1.y, d1.x} * side;
  const Vec2 outer2 = Vec2{-d2.y, d2.x} * side;
  const Vec2 miter = normalized_or_zero(outer1 + outer2);
  if (length_squared(miter) < shortest_miter_vector_squared) return;
  const float cosine = std::max(std::abs(dot(outer1, miter)), smallest_miter_cosine);
  const float reach = std::min(half_width / cosine, half_width * limit);
  widen(box, joint + miter * reach);
}

Rect line_bounds(const core::LineGeometry& line) {
  Rect box;
  if (const auto cubic = line_cubic(line)) {
    box = cubic_bezier_bounds(cubic->p0, cubic->c1, cubic->c2, cubic->p3);
  } else {
    box = point_box(line.start);
    widen(box, line.end);
  }
  // Each end points along its own control point, even where the other is missing and the line is straight.
  if (arrow_at_start(line.arrow)) {
    const Vec2 toward = line.ctrl1 ? line.start - *line.ctrl1 : line.start - line.end;
    add_arrow_head_bounds(line.start, arrow_direction(toward, line.start - line.end), line.thickness, box);
  }
  if (arrow_at_end(line.arrow)) {
    const Vec2 toward = line.ctrl2 ? line.end - *line.ctrl2 : line.end - line.start;
    add_arrow_head_bounds(line.end, arrow_direction(toward, line.end - line.start), line.thickness, box);
  }
  return with_margin(box, line.thickness);
}

Rect polyline_bounds(const core::PolylineGeometry& polyline) {
  const auto& points = polyline.points;
  if (points.empty()) return {};
  const auto handles = polyline_handles(polyline);
  const std::span<const PolylineHandle> handle_span =
      handles ? std::span<const PolylineHandle>(*handles) : std::span<const PolylineHandle>();

  Rect box = point_box(points[0]);
  for (std::size_t i = 0; i + 1 < points.size(); ++i) add_path_segment(box, points, handle_span, i);
  if (polyline.closed && points.size() >= 3) add_closing_segment(box, points, handle_span);
  if (draws_miters(polyline, handles.has_value())) add_miters(box, polyline);
  add_polyline_arrows(box, polyline, handles);
  return with_margin(box, polyline.thickness);
}

}  // namespace quillmere::plugins::line_element
