/*
 * Narrows picking and the selection frame of an animation element from its box to the rectangle
 * its composition fills. Both overrides first ask content_of, which joins the element's component
 * with the size recorded for its document, and an empty answer sends them to the ElementBehavior
 * default.
 */
#include "animation_behavior.hpp"

#include "geometry/animation_content.hpp"
#include "model/animation_size_cache.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/animation/components.hpp"

namespace quillmere::plugins::animation {

AnimationBehavior::AnimationBehavior(const AnimationSizeCache& sizes) : sizes_(&sizes) {}

std::optional<core::Rect> AnimationBehavior::content_of(const core::Transform& transform,
                                                        const core::BoundingBox& bounds,
                                                        const core::WorldContext& world, core::Entity entity) const {
  const auto animation = world.get<Animation>(entity);
  if (!animation) return std::nullopt;
  // The component's path is looked up afresh on each call and nothing is kept here, so a changed
  // path or a newly recorded size takes effect at the next pick or frame.
  const auto composition = sizes_->find(animation->file_path);
  if (!composition) return std::nullopt;
  return animation_content_rect(transform, bounds, *composition);
}

bool AnimationBehavior::hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                                 const core::WorldContext& world, core::Entity entity, float tolerance) const {
  const auto content = content_of(transform, bounds, world, entity);
  if (!content) return ElementBehavior::hit_test(point, transform, bounds, world, entity, tolerance);
  // The tolerance reaches only the default test above; the content test takes none.
  return animation_content_contains(*content, transform, point);
}

core::OrientedRect AnimationBehavior::oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                                      const core::WorldContext& world, core::Entity entity) const {
  const auto content = content_of(transform, bounds, world, entity);
  if (!content) return ElementBehavior::oriented_bounds(transform, bounds, world, entity);
  return core::OrientedRect{*content, transform.rotation};
}

}  // namespace quillmere::plugins::animation
