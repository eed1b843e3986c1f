#pragma once

#include <cstdint>
#include <optional>

#include "quillmere/core/plugins/rect_element_behavior.hpp"

namespace quillmere::plugins::video_element {

// A video card: a plain turned rectangle that keeps its width-to-height ratio when resized, so the poster
// is never stretched, and that shows its corner handles (and the rotation handle) but no side handles.
class VideoElementBehavior final : public core::RectElementBehavior {
 public:
  bool keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const override;
  // 1: corners and the rotation handle; the host leaves the latter out for a card with NoRotation.
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
};

// A fixed target on the board: its box is placed by the Transform's position and scale with the rotation
// ignored, and it is never dragged, resized or counted in a selection's common bounds.
class VideoHitTargetBehavior final : public core::RectElementBehavior {
 public:
  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  std::optional<bool> can_move(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<bool> can_resize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<bool> joins_selection_bounds(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
};

}  // namespace quillmere::plugins::video_element
