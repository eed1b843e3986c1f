#pragma once

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::text_element {

// A text element scales uniformly: its geometry uses the transform's vertical scale on both axes, turns
// about the centre of its box, and a resize drag's two factors become one.
class TextElementBehavior final : public core::ElementBehavior {
 public:
  // Below this rotation (radians) the box counts as unrotated.
  static constexpr float rotation_epsilon = 0.001f;

  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  core::Vec2 center(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  core::Vec2 adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const override;
};

// Whether the entity carries a TextContent.
bool has_text_content(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::text_element
