/*
 * Answers where a brush stroke lies in the world and whether a point touches it. Points arrive in
 * world coordinates and are first taken back into the element's own space, where the bounding box
 * is axis-aligned and the outline's points are stored. contains_point stops at the box, while
 * hit_test goes on to the outline itself. The rectangles and the centre come from the transform
 * and the box alone, so they depend on the stored box matching the points.
 */
#include "quillmere/plugins/freedraw/components.hpp"
#include "quillmere/plugins/freedraw/freedraw_behavior.hpp"

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/stroke_shape.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/freedraw/geometry/freedraw_shape.hpp"

namespace quillmere::plugins::freedraw {

namespace {

// All four edges count as inside, so a box of zero width or height still contains the points on
// it.
bool in_box(core::Vec2 point, const core::BoundingBox& bounds) {
  return point.x >= bounds.min.x && point.x <= bounds.max.x && point.y >= bounds.min.y && point.y <= bounds.max.y;
}

}  // namespace

core::Rect FreedrawBehavior::world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const {
  return freedraw_bounds(transform, bounds);
}

bool FreedrawBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                      const core::BoundingBox& bounds) const {
  return in_box(core::world_point_to_element(point, transform, bounds), bounds);
}

bool FreedrawBehavior::hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                                const core::WorldContext& world, core::Entity entity, float tolerance) const {
  const core::Vec2 local = core::world_point_to_element(point, transform, bounds);
  const auto geometry = world.get<freedraw::FreedrawGeometry>(entity);
  // Without geometry there is no outline to test, so the box decides and the tolerance plays no
  // part.
  if (!geometry) return in_box(local, bounds);
  return outline_hit(geometry->points, local, tolerance);
}

core::Vec2 FreedrawBehavior::center(const core::Transform& transform, const core::BoundingBox& bounds) const {
  return core::element_center(transform, bounds);
}

core::OrientedRect FreedrawBehavior::outline_bounds(const core::Transform& transform,
                                                    const core::BoundingBox& bounds) const {
  return core::element_outline(transform, bounds);
}

core::OrientedRect FreedrawBehavior::oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                                     const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  // The box and transform are enough here, so the result equals outline_bounds whatever the entity
  // holds.
  return outline_bounds(transform, bounds);
}

std::uint8_t FreedrawBehavior::handle_mode(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return 0;
}

}  // namespace quillmere::plugins::freedraw
