#pragma once

#include <string_view>

namespace quillmere::core {

// Marks an element that keeps its size on screen while the view zooms. Registry key "fixed_screen_size".
struct FixedScreenSize {
  static constexpr std::string_view type_path = "quillmere_core::components::fixed_screen_size::FixedScreenSize";
  static constexpr std::string_view registry_key = "fixed_screen_size";

  friend constexpr bool operator==(const FixedScreenSize&, const FixedScreenSize&) = default;
};

}  // namespace quillmere::core
