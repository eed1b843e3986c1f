#pragma once

#include <string_view>

namespace quillmere::core {

// Makes an element clip its children to its own area: it writes its stencil before they are drawn. No
// registry key.
struct ClipChildren {
  static constexpr std::string_view type_path = "quillmere_core::components::clip_children::ClipChildren";

  friend constexpr bool operator==(const ClipChildren&, const ClipChildren&) = default;
};

}  // namespace quillmere::core
