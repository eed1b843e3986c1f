/*
 * Measures elbow paths and picks the side of a box that an automatically anchored end should use.
 * The path functions classify single runs, count turns and sum lengths, with small tolerances so
 * that tiny runs do not register as direction changes. choose_auto_side works on world distances
 * first and falls back to the box's local frame when no side can be reached directly.
 */
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/line_element/geometry/contour.hpp"
#include "quillmere/plugins/line_element/geometry/frames.hpp"
#include "quillmere/plugins/line_element/geometry/segment_crosses_rect.hpp"

namespace quillmere::plugins::line_element {

namespace {

using core::Vec2;

// How much nearer another side must be before an automatically anchored end leaves its current one.
constexpr float side_hysteresis = 24.0f;
constexpr float axis_tolerance = 1.0f;
constexpr float skipped_run_squared = 1e-4f;

}  // namespace

// Scale is applied before rotation, so a mirrored axis flips the normal: an own direction of (1,
// 0) with scale.x = -1 and no rotation gives (-1, 0). A scale that collapses the direction gives a
// zero vector, which callers must expect.
Vec2 side_normal_world(BindingSide side, const core::Transform& transform) {
  const Vec2 own = side_direction(side);
  const float sx = own.x * transform.scale.x;
  const float sy = own.y * transform.scale.y;
  const float c = std::cos(transform.rotation);
  const float s = std::sin(transform.rotation);
  const float x = sx * c - sy * s;
  const float y = sx * s + sy * c;
  const float length = std::sqrt(x * x + y * y);
  if (!std::isfinite(length) || length <= 0.0f) return {0.0f, 0.0f};
  return {x / length, y / length};
}

// From (0, 0) to (0.5, -20) the run is vertical with sign -1 and length 20. Slanted runs, and
// those no longer than the tolerance, return the default value.
SegmentAxis classify_segment_axis(Vec2 a, Vec2 b) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  if (std::sqrt(dx * dx + dy * dy) <= axis_tolerance) return {};
  if (std::abs(dx) <= axis_tolerance) return {dy < 0.0f ? -1.0f : 1.0f, SegmentAxisKind::Vertical, std::abs(dy)};
  if (std::abs(dy) <= axis_tolerance) return {dx < 0.0f ? -1.0f : 1.0f, SegmentAxisKind::Horizontal, std::abs(dx)};
  return {};
}

// Only switches between horizontal and vertical count, so doubling back on the same axis adds
// nothing. A skipped run leaves previous_horizontal alone, so the runs around it are compared with
// each other.
std::size_t count_direction_changes(std::span<const Vec2> path) {
  std::size_t changes = 0;
  std::optional<bool> previous_horizontal;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    const float dx = path[i + 1].x - path[i].x;
    const float dy = path[i + 1].y - path[i].y;
    if (dx * dx + dy * dy <= skipped_run_squared) continue;
    const bool horizontal = std::abs(dx) >= std::abs(dy);
    if (previous_horizontal && *previous_horizontal != horizontal) ++changes;
    previous_horizontal = horizontal;
  }
  return changes;
}

float polyline_length(std::span<const Vec2> path) {
  float length = 0.0f;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    length += std::hypot(path[i + 1].x - path[i].x, path[i + 1].y - path[i].y);
  }
  return length;
}

BindingSide choose_auto_side(const core::BoundingBox& box, const core::Transform& transform, Vec2 other,
                             BindingSide current, const core::Geometry* geometry) {
  const core::Rect world_box = core::transformed_aabb(box, transform);
  const core::Rect local_box{box.min.x, box.min.y, box.max.x, box.max.y};
  constexpr std::array sides{BindingSide::Top, BindingSide::Right, BindingSide::Bottom, BindingSide::Left};
  std::optional<BindingSide> best;
  float best_distance = 0.0f;
  std::optional<float> current_distance;
  for (const BindingSide side : sides) {
    const Vec2 local = side_anchor_point(local_box, side, geometry);
    const Vec2 point = rect_point_to_world(local.x, local.y, transform);
    if (segment_crosses_rect(other.x, other.y, point.x, point.y, world_box)) continue;
    const float distance = std::hypot(point.x - other.x, point.y - other.y);
    if (side == current) current_distance = distance;
    if (!best || distance < best_distance) {
      best = side;
      best_distance = distance;
    }
  }
  if (best) {
    // current_distance is set only if the current side was reachable, so a blocked side is given
    // up at once. With the best at 100, a current side at 120 stays and one at 130 is left.
    if (current_distance && *current_distance <= best_distance + side_hysteresis) return current;
    return *best;
  }
  const Vec2 local = world_to_local_point(other, {0.0f, 0.0f}, transform);
  const float w = box.max.x - box.min.x;
  const float h = box.max.y - box.min.y;
  // A tenth of the shorter side, held between 2 and 12: a 100 by 60 box gives 6. Near the
  // diagonals neither test below passes and the current side stays, which prevents flicker.
  const float margin = std::clamp(0.1f * std::min(w, h), 2.0f, 12.0f);
  if (std::abs(local.x) > std::abs(local.y) + margin) return local.x < 0.0f ? BindingSide::Left : BindingSide::Right;
  if (std::abs(local.y) > std::abs(local.x) + margin) return local.y < 0.0f ? BindingSide::Bottom : BindingSide::Top;
  return current;
}

}  // namespace quillmere::plugins::line_element
