#pragma once

#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/plugins/element_behavior.hpp"

namespace quillmere::plugins::button {

// The behaviour of whatever carries the button marker: the defaults (the bounding box placed by the
// transform) but for what a resize captures.
class ButtonBehavior final : public core::ElementBehavior {
 public:
  // ["button"] for a resize, so the select tool keeps the button's JSON as it was when the resize began;
  // nothing for a move or a rotation.
  std::optional<std::vector<std::string>> resized_component_types(bool is_resize) const override;
};

}  // namespace quillmere::plugins::button
