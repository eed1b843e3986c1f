#pragma once

#include <optional>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::core {

// The behaviour of a click area fixed on an element (a card's button or label area): its box is placed by
// the Transform's position and scale with the rotation left out, its frame is never turned, and it is never
// dragged, resized or counted in a selection's common bounds. Picking is `Base`'s: ElementBehavior's turns
// the point back past its small-angle shortcut, RectElementBehavior's for every rotation.
template <typename Base>
class FixedTargetBehavior : public Base {
 public:
  Rect world_bounds(const Transform& transform, const BoundingBox& bounds) const override {
    return placed_bounds(bounds, transform);
  }
  OrientedRect outline_bounds(const Transform& transform, const BoundingBox& bounds) const override {
    return OrientedRect{placed_bounds(bounds, transform), 0.0f};
  }
  OrientedRect oriented_bounds(const Transform& transform, const BoundingBox& bounds, const WorldContext& world,
                               Entity entity) const override {
    (void)world, (void)entity;
    return outline_bounds(transform, bounds);
  }
  std::optional<bool> can_move(const WorldContext& world, Entity entity) const override {
    (void)world, (void)entity;
    return false;
  }
  std::optional<bool> can_resize(const WorldContext& world, Entity entity) const override {
    (void)world, (void)entity;
    return false;
  }
  std::optional<bool> joins_selection_bounds(const WorldContext& world, Entity entity) const override {
    (void)world, (void)entity;
    return false;
  }
  bool selection_answers_uniform() const override { return true; }
};

}  // namespace quillmere::core
