#pragma once

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::line_element {

// How the select tool treats a connector of the kind "line": it is picked on its stroke (within the
// tolerance plus half its thickness), moved whole and never resized by a frame, which a line does not have.
class LineElementBehavior final : public core::ElementBehavior {
 public:
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  // The ends, bend, points, segment middles and label of a connector that may be selected.
  std::optional<core::ElementHandle> handle_at_point(core::Vec2 point, const core::Transform& transform,
                                                     const core::BoundingBox& bounds, const core::WorldContext& world,
                                                     core::Entity entity, float zoom) const override;
  // A dragged end snaps to connectable elements ("line.snap" and four markers); an inner point aligns.
  core::Vec2 map_point(std::uint32_t handle_id, core::Vec2 point, const core::WorldContext& world,
                       core::Entity entity, core::InteractionState& interaction, float zoom) const override;
  std::optional<bool> can_resize(const core::WorldContext& world, core::Entity entity) const override;
  // The components compared before and after a handle edit to make its commands: both geometries (a bend
  // turns one into the other), the label, and the transform, which the edit may move or fold into the points.
  std::vector<std::string> snapshot_component_types() const override;
  // The label, where it would sit on the connector as the dragged handle shows it.
  std::optional<std::vector<core::HandleFollower>> kind_list_b(const core::WorldContext& world, core::Entity entity,
                                                               std::uint32_t handle_id, core::Vec2 point) const override;
  bool apply_handle_edit(std::uint32_t handle_id, core::Vec2 point, core::WorldContext& world, core::Entity entity,
                         const core::InteractionState& interaction, float zoom) const override;
  bool is_line_like(const core::WorldContext& world, core::Entity entity) const override;
};

// An entity of the kind "line" with either connector geometry.
bool is_connector(const core::WorldContext& world, core::Entity entity);

}  // namespace quillmere::plugins::line_element
