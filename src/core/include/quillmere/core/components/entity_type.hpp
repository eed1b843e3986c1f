#pragma once

#include <string>
#include <string_view>

namespace quillmere::core {

// The element kind ("shape", "line", "text", ...): the name under which plug-ins, behaviours and
// kinds are found, always compared byte for byte. Registry key "entity_type".
struct EntityType {
  static constexpr std::string_view type_path = "quillmere_core::components::entity_type::EntityType";
  static constexpr std::string_view registry_key = "entity_type";

  std::string name;

  friend bool operator==(const EntityType&, const EntityType&) = default;
};

}  // namespace quillmere::core
