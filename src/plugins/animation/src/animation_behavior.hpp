#pragma once

#include <optional>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/rect.hpp"

namespace quillmere::plugins::animation {

class AnimationSizeCache;

// An animation element is picked, and framed when selected, only where its composition is drawn: the
// content rectangle of its document's size inside its box. Until the renderer has parsed the document (no
// size recorded for the path), or when the document's size is unusable, it is its whole rotated box, as for
// any element. Everything else is the shared default.
class AnimationBehavior final : public core::ElementBehavior {
 public:
  // `sizes` must outlive the behaviour.
  explicit AnimationBehavior(const AnimationSizeCache& sizes);

  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;

 private:
  std::optional<core::Rect> content_of(const core::Transform& transform, const core::BoundingBox& bounds,
                                       const core::WorldContext& world, core::Entity entity) const;

  const AnimationSizeCache* sizes_;
};

}  // namespace quillmere::plugins::animation
