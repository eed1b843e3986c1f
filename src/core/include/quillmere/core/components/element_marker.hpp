#pragma once

#include <string_view>

namespace quillmere::core {

// Marks a top-level board element (as opposed to the helper entities elements own). No registry key.
struct ElementMarker {
  static constexpr std::string_view type_path = "quillmere_core::components::element_marker::ElementMarker";

  friend constexpr bool operator==(const ElementMarker&, const ElementMarker&) = default;
};

}  // namespace quillmere::core
