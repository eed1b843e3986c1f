#pragma once

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::line_element {

// How the select tool treats a connector of the kind "line": it is picked on its stroke (within 8 screen
// pixels plus half its thickness), framed by the box of its four mapped corners, moved and resized unless an
// end is bound (a bound end follows its target instead), edited through its own handles, and a double click
// on it leaves a LineDoubleClickMarker for the label system to open a label there.
class LineElementBehavior final : public core::ElementBehavior {
 public:
  // The corners of the bounds mapped about the centre of the bounds, enclosed.
  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  // Inside world_bounds, borders included.
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  // The callers pass the board's zoom as the last argument.
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float zoom) const override;
  // The ends, bend, points, segment middles and label of a connector that may be selected.
  std::optional<core::ElementHandle> handle_at_point(core::Vec2 point, const core::Transform& transform,
                                                     const core::BoundingBox& bounds, const core::WorldContext& world,
                                                     core::Entity entity, float zoom) const override;
  // A dragged end snaps to connectable elements ("line.snap" and four markers); an inner point aligns.
  core::Vec2 map_point(std::uint32_t handle_id, core::Vec2 point, const core::WorldContext& world,
                       core::Entity entity, core::InteractionState& interaction, float zoom) const override;
  std::optional<bool> can_move(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<bool> can_resize(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<bool> joins_selection_bounds(const core::WorldContext& world, core::Entity entity) const override;
  // The centre of the bounds scaled and moved, not rotated.
  core::Vec2 center(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  // As world_bounds, about the connector's own pivot ((0, 0) under a parent), with the rotation attached.
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  bool is_line_like(const core::WorldContext& world, core::Entity entity) const override;
  // The label hung on a connector keeps its size while the connector is resized.
  bool counter_scales_attached(const core::WorldContext& world, core::Entity entity) const override;
  // The components compared before and after a handle edit to make its commands: both geometries (a bend
  // turns one into the other), the label, and the transform, which the edit may fold into the points.
  std::vector<std::string> snapshot_component_types() const override;
  // A double click on any connector reaches select_word_at.
  bool has_text(const core::WorldContext& world, core::Entity entity) const override;
  // The double click: `point` is the pointer in the connector's box as the select tool measures it. Stores
  // the place as a LineDoubleClickMarker in the connector's own frame, replacing an earlier one.
  void select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;
  // The label, where it would sit on the connector as the dragged handle shows it.
  std::optional<std::vector<core::HandleFollower>> kind_list_b(const core::WorldContext& world, core::Entity entity,
                                                               std::uint32_t handle_id, core::Vec2 point) const override;
  bool apply_handle_edit(std::uint32_t handle_id, core::Vec2 point, core::WorldContext& world, core::Entity entity,
                         const core::InteractionState& interaction, float zoom) const override;
};

// An entity of the kind "line" with either connector geometry.
bool is_connector(const core::WorldContext& world, core::Entity entity);

// Whether the connector may be moved, resized and framed by the select tool: not once either end is bound.
bool connector_is_movable(const core::WorldContext& world, core::Entity entity);

// The double click at `point` (a board point, or none) as the marker on the connector: the point in the
// connector's own frame when it has a Transform and a BoundingBox, else unchanged, (0, 0) without a point.
// Replaces an earlier marker; nothing happens to an entity that no longer exists.
void mark_double_click(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point);

}  // namespace quillmere::plugins::line_element
