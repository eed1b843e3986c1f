#pragma once

#include <string_view>

namespace quillmere::core {

// Marks a shape that has no text box. Registry key "disable-shape-text".
struct DisableShapeText {
  static constexpr std::string_view type_path = "quillmere_core::components::disable_shape_text::DisableShapeText";
  static constexpr std::string_view registry_key = "disable-shape-text";

  friend constexpr bool operator==(const DisableShapeText&, const DisableShapeText&) = default;
};

}  // namespace quillmere::core
