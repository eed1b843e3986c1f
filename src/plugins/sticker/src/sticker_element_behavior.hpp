#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace quillmere::plugins::sticker {

// A sticky note as the host and the select tool see it: its hit area reaches its reaction strip and
// badges, its frame leaves room for the reaction row, a resize refits its own geometry, text box, bounds and
// shadow, and editing opens its own text box unless the text edit guard keeps another author's note shut.
// Holds no data.
class StickerElementBehavior final : public text::OwnSizeTextBoxBehavior {
 public:
  // A note dragged over a stack changes how the stack looks (it offers to take the note).
  bool drag_redraws_board() const override { return true; }
  // At zoom 1; the host's picking goes through hit_test, which is given the zoom.
  bool contains_point(core::Vec2 point, const core::Transform& transform,
                      const core::BoundingBox& bounds) const override;
  // `tolerance` carries the view zoom.
  bool hit_test(core::Vec2 point, const core::Transform& transform, const core::BoundingBox& bounds,
                const core::WorldContext& world, core::Entity entity, float tolerance) const override;
  core::OrientedRect outline_bounds(const core::Transform& transform, const core::BoundingBox& bounds) const override;
  core::OrientedRect oriented_bounds(const core::Transform& transform, const core::BoundingBox& bounds,
                                     const core::WorldContext& world, core::Entity entity) const override;

  bool keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const override;
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }

  // A click that is not a finite point begins editing, or selects, at no point.
  void begin_editing(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point) const override;
  void select_word_at(core::WorldContext& world, core::Entity entity, core::Vec2 point) const override;

 protected:
  // resize_sticker.
  bool resize_to_size(core::WorldContext& world, core::Entity entity, float width, float height) const override;
  // The note's own record.
  std::string_view sized_component_key() const override;
};

// Gives the note its own size: the rectangle geometry, the text box inside its inset with the font scaled by
// the mean growth, the bounds and the shadow. False, with nothing changed, when the note has no rectangle
// geometry or a side is not a finite number.
bool resize_sticker(core::WorldContext& world, core::Entity entity, float width, float height);

// Whether the note may enter editing: not when the world's text edit guard is on and the note's owner is
// another, non-empty user.
bool sticker_editing_allowed(const core::WorldContext& world, core::Entity entity);

// The reaction bar scale of the note at the world's view zoom (at least 0.01; 1 without the resource), held
// to the selection frame's cap.
float sticker_reaction_bar_scale(const core::WorldContext& world, core::Entity entity, const core::Rect& note);

}  // namespace quillmere::plugins::sticker
