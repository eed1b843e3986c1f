#pragma once

#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// Marks a group entity. Registry key "group".
struct Group {
  static constexpr std::string_view type_path = "quillmere_core::components::group::Group";
  static constexpr std::string_view registry_key = "group";

  friend constexpr bool operator==(const Group&, const Group&) = default;
};

// The group an element belongs to. Registry key "group.member".
struct GroupMember {
  static constexpr std::string_view type_path = "quillmere_core::components::group::GroupMember";
  static constexpr std::string_view registry_key = "group.member";

  Entity group;

  friend constexpr bool operator==(const GroupMember&, const GroupMember&) = default;
};

// A group's members, in the order its JSON lists them. Registry key "group.members".
struct GroupMembers {
  static constexpr std::string_view type_path = "quillmere_core::components::group::GroupMembers";
  static constexpr std::string_view registry_key = "group.members";

  std::vector<Entity> members;

  friend bool operator==(const GroupMembers&, const GroupMembers&) = default;
};

}  // namespace quillmere::core
