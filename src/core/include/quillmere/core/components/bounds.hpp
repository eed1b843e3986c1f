#pragma once

#include <string_view>

#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {

// An element's rectangle in its local coordinates, before rotation and scale. Registry key "bounds".
struct BoundingBox {
  static constexpr std::string_view type_path = "quillmere_core::components::bounds::BoundingBox";
  static constexpr std::string_view registry_key = "bounds";

  Vec2 min;
  Vec2 max;

  friend constexpr bool operator==(const BoundingBox&, const BoundingBox&) = default;
};

}  // namespace quillmere::core
