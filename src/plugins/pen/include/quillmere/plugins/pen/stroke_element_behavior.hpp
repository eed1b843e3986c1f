#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::pen {

// Whether the entity is alive and carries a PenGeometry: the behaviour's matcher, the plug-in's ownership
// and the renderer's claim.
bool has_pen_geometry(const core::WorldContext& world, core::Entity entity);

// Records in the world's change tracker that the entity's PenGeometry changed.
void mark_pen_geometry_changed(core::WorldContext& world, core::Entity entity);

// The behaviour of pen and highlighter strokes. A stroke's Transform acts about the centre c of its local
// box: a local point q goes to c + position + R(rotation) · ((q − c) ⊙ scale). Picking is the coarse test
// against the world bounds; the distance to the drawn curve is the eraser's business. A resize scales the
// stroke uniformly about its centre through its Transform alone, on corner handles only.
//
// The only thing that differs between the two kinds is the list of registry keys recorded around a handle
// edit, fixed at construction; the behaviour reads nothing of the entity.
class StrokeElementBehavior final : public core::ElementBehavior {
 public:
  // `component_keys`: constant texts, e.g. {"pen.element.geometry"} for pens, none for highlighters.
  explicit StrokeElementBehavior(std::span<const std::string_view> component_keys = {})
      : component_keys_(component_keys) {}

  // The box around the four corners, each turned at any angle (no small-angle shortcut).
  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  // Inside the world bounds, edges included.
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  // c + position: rotation and scale act about c and so do not move it.
  core::Vec2 center(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  // The corners scaled about c and moved by the position, not re-ordered (a negative scale gives min >
  // max on that axis), turned by the rotation about the box's own centre.
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  // Both factors become sign(sx·sy) · √|sx·sy|; the flags play no part.
  core::Vec2 adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const override;
  bool resize_scales_extent() const override { return false; }
  bool keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const override;
  // Corner handles only.
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
  std::vector<std::string> snapshot_component_types() const override;

 private:
  std::span<const std::string_view> component_keys_;
};

}  // namespace quillmere::plugins::pen
