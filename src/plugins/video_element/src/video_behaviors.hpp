#pragma once

#include <cstdint>
#include <optional>

#include "quillmere/core/plugins/fixed_target_behavior.hpp"
#include "quillmere/core/plugins/rect_element_behavior.hpp"

namespace quillmere::plugins::video_element {

// A video card: a plain turned rectangle that keeps its width-to-height ratio when resized, so the poster
// is never stretched, and that shows its corner handles (and the rotation handle) but no side handles.
class VideoElementBehavior final : public core::RectElementBehavior {
 public:
  bool keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const override;
  // 1: corners and the rotation handle; the host leaves the latter out for a card with NoRotation.
  std::uint8_t handle_mode(const core::WorldContext& world, core::Entity entity) const override;
  bool selection_answers_uniform() const override { return true; }
};

// A fixed target on the card, picked as a turned rectangle.
class VideoHitTargetBehavior final : public core::FixedTargetBehavior<core::RectElementBehavior> {};

}  // namespace quillmere::plugins::video_element
