#include "video_behaviors.hpp"

#include "quillmere/core/spatial/world_transform.hpp"

namespace quillmere::plugins::video_element {

bool VideoElementBehavior::keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return true;
}

std::uint8_t VideoElementBehavior::handle_mode(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return 1;
}

core::Rect VideoHitTargetBehavior::world_bounds(const core::Transform& transform,
                                                const core::BoundingBox& bounds) const {
  return core::placed_bounds(bounds, transform);
}

core::OrientedRect VideoHitTargetBehavior::outline_bounds(const core::Transform& transform,
                                                          const core::BoundingBox& bounds) const {
  return core::OrientedRect{core::placed_bounds(bounds, transform), 0.0f};
}

core::OrientedRect VideoHitTargetBehavior::oriented_bounds(const core::Transform& transform,
                                                           const core::BoundingBox& bounds,
                                                           const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return outline_bounds(transform, bounds);
}

std::optional<bool> VideoHitTargetBehavior::can_move(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return false;
}

std::optional<bool> VideoHitTargetBehavior::can_resize(const core::WorldContext& world, core::Entity entity) const {
  (void)world, (void)entity;
  return false;
}

std::optional<bool> VideoHitTargetBehavior::joins_selection_bounds(const core::WorldContext& world,
                                                                   core::Entity entity) const {
  (void)world, (void)entity;
  return false;
}

}  // namespace quillmere::plugins::video_element
