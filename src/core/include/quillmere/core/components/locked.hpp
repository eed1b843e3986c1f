#pragma once

#include <string_view>

namespace quillmere::core {

// Marks an element locked against editing. Registry key "locked".
struct Locked {
  static constexpr std::string_view type_path = "quillmere_core::components::locked::Locked";
  static constexpr std::string_view registry_key = "locked";

  friend constexpr bool operator==(const Locked&, const Locked&) = default;
};

}  // namespace quillmere::core
