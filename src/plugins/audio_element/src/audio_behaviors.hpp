#pragma once

#include <optional>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/plugins/fixed_target_behavior.hpp"

namespace quillmere::plugins::audio_element {

// An audio card: the shared rectangle behaviour, except that a resize scales both axes by one factor, so
// that the card's layout (proportional to its width) never stretches.
class AudioElementBehavior final : public core::ElementBehavior {
 public:
  // A corner takes the smaller factor (the horizontal one when they do not compare, as with NaN), a left
  // or right edge the horizontal factor, a top or bottom edge the vertical one.
  core::Vec2 adjust_resize_scale(float scale_x, float scale_y, bool corner, bool horizontal) const override;
  bool selection_answers_uniform() const override { return true; }
};

// A card's click area: fixed on the card, with ElementBehavior's picking, so the point is still turned back
// by the area's rotation and the area follows a turned card.
class AudioHitTargetBehavior final : public core::FixedTargetBehavior<core::ElementBehavior> {};

}  // namespace quillmere::plugins::audio_element
