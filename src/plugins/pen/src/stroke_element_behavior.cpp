/*
 * Gives pen strokes their geometry for selection, hit testing and resizing. Scale and rotation act
 * about the centre of the local bounds, and the position is added afterwards. Hit tests go through
 * contains_point to the axis-aligned box of world_bounds, so they do not look at the stroke's
 * points. Outline and centre come from shared core helpers instead, and resizing is held to a
 * uniform scale.
 */
#include "quillmere/plugins/pen/components.hpp"
#include "quillmere/plugins/pen/stroke_element_behavior.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "quillmere/core/components/stroke_geometry.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::plugins::pen {

namespace {

core::Vec2 box_center(const core::BoundingBox& bounds) {
  return {(bounds.min.x + bounds.max.x) * 0.5f, (bounds.min.y + bounds.max.y) * 0.5f};
}

}  // namespace

bool has_pen_geometry(const core::WorldContext& world, core::Entity entity) {
  return world.world.has<pen::PenGeometry>(entity);
}

// Records a change without inserting a component, which is the other way a change gets recorded.
void mark_pen_geometry_changed(core::WorldContext& world, core::Entity entity) {
  world.changes.mark_changed<pen::PenGeometry>(entity);
}

// Transforms the four corners and takes their extremes, because a rotated box needs a larger
// upright one. A box from (0, 0) to (10, 20) turned a quarter has its centre at (5, 10) and spans
// x from -5 to 15 and y from 5 to 15.
core::Rect StrokeElementBehavior::world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const {
  const core::Vec2 center = box_center(bounds);
  const float cos_angle = std::cos(transform.rotation);
  const float sin_angle = std::sin(transform.rotation);
  const std::array<core::Vec2, 4> corners{{{bounds.min.x, bounds.min.y},
                                           {bounds.max.x, bounds.min.y},
                                           {bounds.max.x, bounds.max.y},
                                           {bounds.min.x, bounds.max.y}}};
  // Starts inside out, with minima at the largest float and maxima at the lowest, so the first
  // corner replaces all four.
  core::Rect out{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                 std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()};
  for (const core::Vec2 corner : corners) {
    const float dx = (corner.x - center.x) * transform.scale.x;
    const float dy = (corner.y - center.y) * transform.scale.y;
    // The order matters: scale is applied to the offset from the centre first, then rotation, then
    // the centre and position are added back. Rotating before scaling would skew the box when the
    // two scales differ.
    const float x = dx * cos_angle - dy * sin_angle + center.x + transform.position.x;
    const float y = dx * sin_angle + dy * cos_angle + center.y + transform.position.y;
    out.min_x = std::min(out.min_x, x);
    out.min_y = std::min(out.min_y, y);
    out.max_x = std::max(out.max_x, x);
    out.max_y = std::max(out.max_y, y);
  }
  return out;
}

bool StrokeElementBehavior::contains_point(core::Vec2 point, const core::Transform& transform,
                                           const core::BoundingBox& bounds) const {
  const core::Rect box = world_bounds(transform, bounds);
  // The edges count as inside, so a box with no width or height can still be hit.
  return point.x >= box.min_x && point.x <= box.max_x && point.y >= box.min_y && point.y <= box.max_y;
}

bool StrokeElementBehavior::hit_test(core::Vec2 point, const core::Transform& transform,
                                     const core::BoundingBox& bounds, const core::WorldContext& world,
                                     core::Entity entity, float tolerance) const {
  (void)world, (void)entity, (void)tolerance;
  return contains_point(point, transform, bounds);
}

core::Vec2 StrokeElementBehavior::center(const core::Transform& transform, const core::BoundingBox& bounds) const {
  return core::element_center(transform, bounds);
}

core::OrientedRect StrokeElementBehavior::outline_bounds(const core::Transform& transform,
                                                         const core::BoundingBox& bounds) const {
  return core::element_outline(transform, bounds);
}

core::OrientedRect StrokeElementBehavior::oriented_bounds(const core::Transform& transform,
                                                          const core::BoundingBox& bounds,
                                                          const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return outline_bounds(transform, bounds);
}

core::Vec2 StrokeElementBehavior::adjust_resize_scale(float scale_x, float scale_y, bool corner,
                                                      bool horizontal) const {
  (void)corner, (void)horizontal;
  // Both axes get the geometric mean of the two factors, which keeps the scaled area: 4 and 1 give
  // 2 and 2. A negative product, from one flipped axis, gives a negative factor on both: -4 and 1
  // give -2 and -2. Two flipped axes cancel out, so -4 and -1 give 2.
  const float product = scale_x * scale_y;
  const float magnitude = std::sqrt(std::abs(product));
  const float factor = product < 0.0f ? -magnitude : magnitude;
  return {factor, factor};
}

bool StrokeElementBehavior::keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return true;
}

std::uint8_t StrokeElementBehavior::handle_mode(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return 1;
}

std::vector<std::string> StrokeElementBehavior::snapshot_component_types() const {
  return {component_keys_.begin(), component_keys_.end()};
}

}  // namespace quillmere::plugins::pen
