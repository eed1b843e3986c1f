/*
 * Samples a connector's path for its label. Point and direction both come from the LineGeometry
 * when there is one, else from the PolylineGeometry, so the two lookups agree on which geometry
 * they read.
 */
#include "geometry/label_placement.hpp"

#include <cmath>
#include <numbers>

#include "quillmere/core/components/line_geometry.hpp"
#include "quillmere/core/components/polyline_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/line/geometry/path_geometry.hpp"

namespace quillmere::plugins::line {

std::optional<core::Vec2> label_anchor(const core::WorldContext& world, core::Entity connector, float t) {
  if (const auto line = world.get<core::LineGeometry>(connector)) return line_point_at(*line, t);
  if (const auto polyline = world.get<core::PolylineGeometry>(connector)) return polyline_point_at(*polyline, t);
  return std::nullopt;
}

float upright_angle(float angle) {
  constexpr float half_turn = std::numbers::pi_v<float>;
  // One half turn is enough because atan2 gives −π..π: 3π/4 becomes −π/4. Exactly ±π/2 passes
  // unchanged.
  if (angle > half_turn / 2) return angle - half_turn;
  if (angle < -half_turn / 2) return angle + half_turn;
  return angle;
}

float label_angle(const core::WorldContext& world, core::Entity connector, float t, bool horizontal) {
  if (horizontal) return 0.0f;
  core::Vec2 direction{1.0f, 0.0f};
  if (const auto line = world.get<core::LineGeometry>(connector)) {
    direction = line_tangent_at(*line, t);
  } else if (const auto polyline = world.get<core::PolylineGeometry>(connector)) {
    direction = polyline_tangent_at(*polyline, t);
  }
  // atan2 needs no unit vector, and a (0, 0) tangent gives angle 0.
  return upright_angle(std::atan2(direction.y, direction.x));
}

}  // namespace quillmere::plugins::line
