#pragma once

#include <string_view>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// Where an element is: its position (world units, or relative to its Parent), scale factors and rotation
// in radians. Registry key "transform".
struct Transform {
  static constexpr std::string_view type_path = "quillmere_core::components::transform::Transform";
  static constexpr std::string_view registry_key = "transform";

  Vec2 position;
  Vec2 scale{1.0f, 1.0f};
  float rotation = 0.0f;
  // Carried along when a transform is copied but never read from or written to JSON; 0 on creation and
  // in a composed world transform.
  float extra = 0.0f;

  friend constexpr bool operator==(const Transform&, const Transform&) = default;
};

}  // namespace quillmere::core
