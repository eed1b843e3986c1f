#pragma once

#include <cstdint>
#include <string_view>

namespace quillmere::core {

// The drawing order of a child among its parent's children (larger above); a child without one counts as
// 0. Shape outlines and the rings of a database shape use 1, so they come over the shape's own area. No
// registry key.
struct LocalZ {
  static constexpr std::string_view type_path = "quillmere_core::components::local_z::LocalZ";

  std::int32_t value = 0;

  friend constexpr bool operator==(const LocalZ&, const LocalZ&) = default;
};

}  // namespace quillmere::core
