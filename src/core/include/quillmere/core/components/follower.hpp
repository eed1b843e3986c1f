#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// The leader an element follows: it moves together with that entity. No registry key.
struct Follower {
  static constexpr std::string_view type_path = "quillmere_core::components::follower::Follower";

  Entity leader;

  friend constexpr bool operator==(const Follower&, const Follower&) = default;
};

}  // namespace quillmere::core
