#pragma once

#include <string_view>

namespace quillmere::core {

// Marks a child that drops its own transform override while its parent is previewed, so that it
// follows the parent instead (the rings of a database shape, a shape's helper entities). No registry key.
struct PreviewParentOnly {
  static constexpr std::string_view type_path = "quillmere_core::components::preview_parent_only::PreviewParentOnly";

  friend constexpr bool operator==(const PreviewParentOnly&, const PreviewParentOnly&) = default;
};

}  // namespace quillmere::core
