#pragma once

#include <cstdint>

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::freedraw {

// The behaviour of brush strokes. The Transform acts about the centre of the local box (the box of the
// outline's points); a stroke is picked by its filled outline, with a margin of a few screen pixels around
// its edges. A resize scales the stroke through its Transform, on every handle.
class FreedrawBehavior final : public core::ElementBehavior {
 public:
  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  // Inside the rotated box, edges included.
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  // `tolerance` is the camera zoom the core hands in: the margin is max(5 / zoom, 5) local units. Without
  // a geometry, the box test.
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  // c + position: rotation and scale act about c and so do not move it.
  core::Vec2 center(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  // The corners scaled about c and moved by the position, turned by the rotation.
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  bool resize_scales_extent() const override { return false; }
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
};

}  // namespace quillmere::plugins::freedraw
