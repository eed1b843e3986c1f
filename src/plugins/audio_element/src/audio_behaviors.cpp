#include "audio_behaviors.hpp"

#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::plugins::audio_element {

core::Vec2 AudioElementBehavior::adjust_resize_scale(float scale_x, float scale_y, bool corner,
                                                     bool horizontal) const {
  float factor = scale_y;
  if (corner) {
    factor = scale_y < scale_x ? scale_y : scale_x;
  } else if (horizontal) {
    factor = scale_x;
  }
  return {factor, factor};
}

core::Rect AudioHitTargetBehavior::world_bounds(const core::Transform& transform,
                                                const core::BoundingBox& bounds) const {
  return core::placed_bounds(bounds, transform);
}

core::OrientedRect AudioHitTargetBehavior::outline_bounds(const core::Transform& transform,
                                                          const core::BoundingBox& bounds) const {
  return core::OrientedRect{core::placed_bounds(bounds, transform), 0.0f};
}

core::OrientedRect AudioHitTargetBehavior::oriented_bounds(const core::Transform& transform,
                                                           const core::BoundingBox& bounds,
                                                           const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return outline_bounds(transform, bounds);
}

std::optional<bool> AudioHitTargetBehavior::can_move(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return false;
}

std::optional<bool> AudioHitTargetBehavior::can_resize(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return false;
}

std::optional<bool> AudioHitTargetBehavior::joins_selection_bounds(const core::WorldContext& world,
                                                                   core::Entity entity) const {
  (void)world, (void)entity;
  return false;
}

}  // namespace quillmere::plugins::audio_element
