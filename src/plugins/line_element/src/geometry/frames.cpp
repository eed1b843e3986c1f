/*
 * Maps points between an element's own frame and the one around it: scale and rotate about a
 * pivot, then move, or the same undone in reverse order. Both directions have to be given the same
 * pivot, which transform_pivot chooses.
 */
#include "quillmere/plugins/line_element/geometry/frames.hpp"

#include <cmath>

#include "geometry/vector_math.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::line_element {

namespace {

// Scales this close to zero would turn a division into an overflow: such an axis stays undivided.
constexpr float smallest_inverted_scale = 0.001f;

}  // namespace

core::Vec2 apply_transform_to_point(core::Vec2 p, core::Vec2 pivot, const core::Transform& transform) {
  // The pivot is added back scaled. With scale 2, pivot (10, 0) and no rotation or move, the point
  // (13, 0) becomes 6 + 20 and lands at (26, 0).
  return rotated(scaled(p - pivot, transform.scale), transform.rotation) + scaled(pivot, transform.scale) +
         transform.position;
}

core::Vec2 world_to_local_point(core::Vec2 p, core::Vec2 pivot, const core::Transform& transform) {
  const core::Vec2 q = p - transform.position - scaled(pivot, transform.scale);
  core::Vec2 r = rotated(q, -transform.rotation);
  if (std::abs(transform.scale.x) > smallest_inverted_scale) r.x /= transform.scale.x;
  if (std::abs(transform.scale.y) > smallest_inverted_scale) r.y /= transform.scale.y;
  return r + pivot;
}

core::Vec2 rect_point_to_world(float u, float v, const core::Transform& transform) {
  return rotated(scaled({u, v}, transform.scale), transform.rotation) + transform.position;
}

core::Vec2 apply_optional_transform(const std::optional<core::Transform>& transform, core::Vec2 pivot, core::Vec2 p) {
  return transform ? apply_transform_to_point(p, pivot, *transform) : p;
}

core::Vec2 transform_pivot(const core::WorldContext& world, core::Entity entity, const core::Rect& bounds) {
  // A parented entity uses its own origin as pivot, whatever its bounds.
  if (world.world.has<core::Parent>(entity)) return {};
  return core::rect_center(bounds);
}

}  // namespace quillmere::plugins::line_element
