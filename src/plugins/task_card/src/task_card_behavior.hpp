#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/plugins/text/editing/embedded_text_box_behavior.hpp"

namespace quillmere::plugins::task_card {

// The select tool's resize modes as it hands them to a behaviour.
inline constexpr std::uint8_t resize_width = 0;        // a left or right edge
inline constexpr std::uint8_t resize_height = 1;       // the top or bottom edge
inline constexpr std::uint8_t resize_proportional = 2;  // a corner

// How task cards resize and edit their title. Edge drags change the card's own width or height (a height
// below the natural one pins it); a corner drag scales the Transform, which the end of the gesture folds
// into the sizes. Keys, word selection and drags go to the title box, and every title edit is stored as a
// change of the TaskCard, the component the codec writes. Holds no data.
class TaskCardBehavior final : public text::EmbeddedTextBoxBehavior {
 public:
  bool keeps_aspect_ratio(const core::WorldContext& world, core::Entity entity) const override;
  // A layout container never changes a card's size: set_size keeps the contract's default.
  bool resizes_by_size(const core::WorldContext& world, core::Entity entity) const override;
  bool uses_own_size_resize(std::uint8_t mode) const override;
  bool resize_to_rect(const core::Rect& rect, std::uint8_t mode, core::WorldContext& world,
                      core::Entity entity) const override;
  std::optional<std::vector<std::string>> resized_component_types(bool is_resize) const override;
  void kind_hook_c(core::WorldContext& world, core::Entity entity, bool was_resize) const override;
  std::optional<std::string> text_component_type() const override;
  void begin_editing(core::WorldContext& world, core::Entity entity, std::optional<core::Vec2> point) const override;
  void end_editing(core::WorldContext& world, core::Entity entity) const override;
  bool edit_key(core::WorldContext& world, core::Entity entity, std::string_view text, std::string_view key,
                core::KeyModifiers modifiers) const override;
};

}  // namespace quillmere::plugins::task_card
