#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::frame {

// The geometry of a frame element: bounds that ignore rotation (frames never turn), a hit area that adds the
// title band of fixed screen height above the top edge, proportional corner resizes for page-sized presets,
// and resizes that change the frame's own size rather than its scale. Stateless.
class FrameBehavior final : public core::ElementBehavior {
 public:
  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  // This interface carries no zoom: the band is the one at zoom 1.
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  // The last argument is the camera zoom (the host and the select tool pass the clamped zoom).
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float zoom) const override;
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;
  // A frame made from a page preset keeps its page's proportions; a custom one does not.
  bool ratio_lock(const core::WorldContext& world, core::Entity entity) const override;
  bool resizes_by_size(const core::WorldContext& world, core::Entity entity) const override;
  bool uses_own_size_resize(std::uint8_t mode) const override;
  // The rectangle Geometry and the BoundingBox (centred on the origin) take the size; both are recorded as
  // changed. The Transform, the border and the title stay: the frame's upkeep brings those in line.
  void set_size(float width, float height, bool flag, core::WorldContext& world, core::Entity entity) const override;
  // set_size with each side at least 1 (an undefined side counts as 1); always true.
  bool set_size_from_rect(const core::Rect& rect, bool flag, core::WorldContext& world,
                          core::Entity entity) const override;
  // As set_size_from_rect; the handle mode plays no part.
  bool resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                      core::Entity entity) const override;
  // The "frame" JSON carries the size, so it is what a resize changes.
  std::optional<std::vector<std::string>> resized_component_types(bool flag) const override;
};

}  // namespace quillmere::plugins::frame
