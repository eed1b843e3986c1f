#pragma once

#include <cstdint>
#include <optional>

#include "quillmere/core/plugins/rect_element_behavior.hpp"

namespace quillmere::plugins::file {

// A file card: its area is the card extent (the outline with the badge and the two text boxes under it)
// placed by the Transform's position and scale, its rotation ignored, so that a click on the file name
// selects the card. It shows corner handles only and is always resized by one factor in both directions.
// Constant time, no allocation, no world access.
class FileElementBehavior final : public core::RectElementBehavior {
 public:
  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  bool contains_point(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds) const override;
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  core::Vec2 center(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  // Corner: the smaller factor (fx when either is not a number); left or right side: fx; top or bottom: fy.
  core::Vec2 adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const override;
  // 1: the four corner handles; the host leaves out the rotation handle for a card with NoRotation.
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
};

}  // namespace quillmere::plugins::file
