#pragma once

#include <string_view>

namespace quillmere::core {

// Marks an element that connector ends may bind to. No registry key.
struct Connectable {
  static constexpr std::string_view type_path = "quillmere_core::components::connectable::Connectable";

  friend constexpr bool operator==(const Connectable&, const Connectable&) = default;
};

}  // namespace quillmere::core
