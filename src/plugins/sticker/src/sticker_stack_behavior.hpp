#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace quillmere::plugins::sticker {

// A stack of sticky notes: picked and framed by its whole frame (card, margins and title band), resized by
// its card size with the title label moved and refitted, and edited through its title label. Points of the
// editing hooks are card coordinates (from the card's top-left corner). Holds no data.
class StickerStackElementBehavior final : public text::OwnSizeTextBoxBehavior {
 public:
  core::Rect world_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  core::Vec2 center(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;

  bool keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const override;
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
  // A stack holds text even while its title label is missing.
  bool has_text(const core::WorldContext& world, core::Entity entity) const override;

 protected:
  // The text box is the title label's; a point outside the label (or not finite) is dropped.
  std::optional<core::Entity> text_box_entity(const core::WorldContext& world, core::Entity entity) const override;
  std::optional<core::Vec2> caret_point(const core::WorldContext& world, core::Entity entity,
                                        core::Vec2 point) const override;
  std::optional<core::Vec2> drag_point(const core::WorldContext& world, core::Entity entity,
                                       core::Vec2 point) const override;
  // resize_sticker_stack.
  bool resize_to_size(core::WorldContext& world, core::Entity entity, float width, float height) const override;
  // The stack's own record.
  std::string_view sized_component_key() const override;
};

// The stack's title label, when its visual link names one that is still alive.
std::optional<core::Entity> stack_title_entity(const core::WorldContext& world, core::Entity stack);

// A point in card coordinates in the title label's frame; none without a point (a non-finite one counts as
// none), without a StickerStack, or outside the label.
std::optional<core::Vec2> map_point_to_stack_title(const core::WorldContext& world, core::Entity stack,
                                                   std::optional<core::Vec2> point);

// Sets the card size (each side at least 32), the stack's bounds and the title label's place, bounds and
// text box. False, with nothing changed, without a StickerStack or when a side is not a finite number.
bool resize_sticker_stack(core::WorldContext& world, core::Entity stack, float width, float height);

}  // namespace quillmere::plugins::sticker
