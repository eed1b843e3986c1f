#pragma once

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::line_element {

// How the select tool treats a connector of the kind "line": it is picked on its stroke (within the
// tolerance plus half its thickness), moved whole and never resized by a frame, which a line does not have.
class LineElementBehavior final : public core::ElementBehavior {
 public:
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  std::optional<bool> can_resize(const core::WorldContext& world, core::Entity entity) const override;
  bool is_line_like(const core::WorldContext& world, core::Entity entity) const override;
};

// An entity of the kind "line" with either connector geometry.
bool is_connector(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::line_element
