#pragma once

#include <string_view>

#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/element_plugin.hpp"

namespace quillmere::plugins::text_element {

// Builds a text element's TextContent from its element JSON, with a first estimate of its bounds and its
// z index. The component is never written back, and cannot be removed or updated by a command.
class TextContentFactory final : public core::ComponentFactory {
 public:
  std::string_view name() const override;
  core::ComponentResult create(core::WorldContext& world, core::Entity entity,
                               const nlohmann::json& component) const override;
  core::ComponentResult remove(core::WorldContext& world, core::Entity entity) const override;
  core::ComponentResult replace(core::WorldContext& world, core::Entity entity,
                                const nlohmann::json& component) const override;
  // Rich text only means something as a whole.
  bool synced_whole() const override;
};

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

// The "text-element" element plug-in: the TextContent factory and the text element's behaviour, matched
// last so that kinds registered before it keep their own.
class TextElementPlugin final : public core::ElementPlugin {
 public:
  static constexpr std::string_view kind_name = "text-element";

  std::string_view kind() const override { return kind_name; }
  void register_components(core::ComponentRegistry& components) const override;
  void register_behaviors(core::ElementBehaviors& behaviors) const override;
};

}  // namespace quillmere::plugins::text_element
