#pragma once

#include <iosfwd>
#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// The error of the world context's typed component operations and of despawning.
struct WorldError {
  // The entity asked for, exactly as passed in (index and generation).
  struct EntityNotFound {
    Entity entity;
    friend bool operator==(const EntityNotFound&, const EntityNotFound&) = default;
  };
  // The name of a component type. Kept for callers that report a missing component by type; the world
  // context's own operations never produce it.
  struct ComponentNotFound {
    std::string_view type_name;
    friend bool operator==(const ComponentNotFound&, const ComponentNotFound&) = default;
  };

  std::variant<EntityNotFound, ComponentNotFound> value;

  static WorldError entity_not_found(Entity entity) { return WorldError{EntityNotFound{entity}}; }
  static WorldError component_not_found(std::string_view type_name) {
    return WorldError{ComponentNotFound{type_name}};
  }

  // The missing entity, or null when this is another variant.
  const EntityNotFound* as_entity_not_found() const { return std::get_if<EntityNotFound>(&value); }
  const ComponentNotFound* as_component_not_found() const { return std::get_if<ComponentNotFound>(&value); }

  friend bool operator==(const WorldError&, const WorldError&) = default;
};

// "EntityNotFound(Entity(12v1))", "ComponentNotFound(\"a::B\")": the variant name with the carried value,
// a text written as a quoted, escaped literal.
std::string to_string(const WorldError& error);
std::ostream& operator<<(std::ostream& out, const WorldError& error);

}  // namespace quillmere::core

template <>
struct fmt::formatter<quillmere::core::WorldError> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const quillmere::core::WorldError& error, Context& context) const {
    return fmt::formatter<std::string_view>::format(quillmere::core::to_string(error), context);
  }
};
