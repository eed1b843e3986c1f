#pragma once

#include <optional>

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::audio_element {

// An audio card: the shared rectangle behaviour, except that a resize scales both axes by one factor, so
// that the card's layout (proportional to its width) never stretches.
class AudioElementBehavior final : public core::ElementBehavior {
 public:
  // A corner takes the smaller factor (the horizontal one when they do not compare, as with NaN), a left
  // or right edge the horizontal factor, a top or bottom edge the vertical one.
  core::Vec2 adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const override;
  bool selection_answers_uniform() const override { return true; }
};

// A card's click area: its box is placed by the Transform's position and scale with the rotation left out,
// its frame is never turned, and it is never dragged, resized or counted in a selection's common bounds.
// Picking still turns the point back by the area's rotation, so the area follows a turned card.
class AudioHitTargetBehavior final : public core::ElementBehavior {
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

}  // namespace quillmere::plugins::audio_element
