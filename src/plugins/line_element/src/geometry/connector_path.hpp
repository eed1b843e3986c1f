#pragma once

#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "geometry/vector_math.hpp"
#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line_element/geometry/curves.hpp"

// What a handle edit and its label preview share: the path a label sits on, the sideways move of a dragged
// segment and the split of a curve pulled through a point.
namespace quillmere::plugins::line_element {

// A label whose angle is within this of 0 stays level; any other turns with the connector.
inline constexpr float label_rotation_epsilon = 0.001f;
// Half the distance between the two positions whose points give the path's direction at a label.
inline constexpr float label_angle_step = 0.005f;

// A line, or a point list with the handles it is drawn with.
struct ConnectorPath {
  std::optional<core::LineGeometry> line;
  std::vector<Vec2> points;
  std::optional<std::vector<core::PolylineHandle>> handles;

  static ConnectorPath of_line(const core::LineGeometry& line) { return ConnectorPath{line, {}, std::nullopt}; }
  static ConnectorPath of_points(std::vector<Vec2> points, std::optional<std::vector<core::PolylineHandle>> handles) {
    return ConnectorPath{std::nullopt, std::move(points), std::move(handles)};
  }
  // The polyline's points with its effective handles (auto-smoothed ones when it smooths itself).
  static ConnectorPath of_polyline(const core::PolylineGeometry& polyline) {
    return of_points(polyline.points, polyline_handles(polyline));
  }
  static std::optional<ConnectorPath> of(const core::WorldContext& world, core::Entity entity) {
    if (const auto line = world.get<core::LineGeometry>(entity)) return of_line(*line);
    if (const auto polyline = world.get<core::PolylineGeometry>(entity)) return of_polyline(*polyline);
    return std::nullopt;
  }

  std::span<const core::PolylineHandle> handle_span() const {
    return handles ? std::span<const core::PolylineHandle>(*handles) : std::span<const core::PolylineHandle>();
  }

  Vec2 point_at(float t) const {
    return line ? line_point_at_position(*line, t) : path_point_at_position(points, handle_span(), t);
  }

  float nearest_position(Vec2 p) const {
    return line ? nearest_position_t(*line, p) : path_nearest_position(points, handle_span(), p);
  }

  // The direction of the path at t as an angle kept readable: folded into −π/2 … π/2, never upside down.
  float angle_at(float t) const {
    const Vec2 a = point_at(std::max(t - label_angle_step, 0.0f));
    const Vec2 b = point_at(std::min(t + label_angle_step, 1.0f));
    const Vec2 u = normalized_or_zero(b - a);
    float angle = std::atan2(u.y, u.x);
    constexpr float quarter_turn = std::numbers::pi_v<float> / 2.0f;
    if (angle > quarter_turn) angle -= std::numbers::pi_v<float>;
    if (angle < -quarter_turn) angle += std::numbers::pi_v<float>;
    return angle;
  }
};

// How far the segment a → b moves sideways when its middle is dragged to l: the part of the drag across the
// segment, as a vector. A segment without length does not move.
inline Vec2 sideways_offset(Vec2 a, Vec2 b, Vec2 l) {
  const Vec2 d = normalized_or_zero(b - a);
  const Vec2 m = (a + b) * 0.5f;
  const float q = (l.y - m.y) * d.x - (l.x - m.x) * d.y;
  return Vec2{-d.y, d.x} * q;
}

// The cubic with both control points moved alike so that its point at t = 0.5 lies on l, split there: the
// first half's four points, then the second's.
inline std::array<Vec2, 8> bent_cubic_halves(const Cubic& cubic, Vec2 l) {
  const Vec2 middle = cubic.p0 * 0.125f + cubic.c1 * 0.375f + cubic.c2 * 0.375f + cubic.p3 * 0.125f;
  const Vec2 pull = l - middle;
  // Both control points weigh 0.375 at t = 0.5: moving them by pull / 0.75 moves that point by pull.
  const Vec2 delta{pull.x / 0.75f, pull.y / 0.75f};
  return split_cubic_half(cubic.p0, cubic.c1 + delta, cubic.c2 + delta, cubic.p3);
}

// The handles of the three points (start, middle, end) of a bent curve's two halves, each relative to its
// point: the middle's are relative to the split point.
inline std::vector<core::PolylineHandle> bent_cubic_handles(const std::array<Vec2, 8>& halves) {
  return {core::PolylineHandle{std::nullopt, halves[1] - halves[0]},
          core::PolylineHandle{halves[2] - halves[3], halves[5] - halves[4]},
          core::PolylineHandle{halves[6] - halves[7], std::nullopt}};
}

// The jog an elbow path's first or last segment gets, keeping the path's end points where they are. A path of
// one segment gets a jog at both ends.
inline void jog_elbow_end_segment(std::vector<Vec2>& p, std::size_t i, Vec2 v) {
  const std::size_t n = p.size();
  if (n == 2) {
    p.insert(p.begin() + 1, {p[0] + v, p[1] + v});
    return;
  }
  if (i == 0) {
    p[1] = p[1] + v;
    p.insert(p.begin() + 1, p[0] + v);
    return;
  }
  p[n - 2] = p[i] + v;
  p.insert(p.begin() + static_cast<std::ptrdiff_t>(n - 1), p[i + 1] + v);
}

}  // namespace quillmere::plugins::line_element
