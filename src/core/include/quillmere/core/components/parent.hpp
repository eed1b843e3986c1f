#pragma once

#include <string_view>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// The entity this element hangs under; its Transform is relative to that entity. Registry key "parent".
struct Parent {
  static constexpr std::string_view type_path = "quillmere_core::components::parent::Parent";
  static constexpr std::string_view registry_key = "parent";

  Entity entity;

  friend constexpr bool operator==(const Parent&, const Parent&) = default;
};

}  // namespace quillmere::core
