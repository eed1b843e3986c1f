#pragma once

#include <string>
#include <string_view>
#include <variant>

#include <fmt/format.h>

#include "quillmere/core/components/component_error.hpp"
#include "quillmere/core/ecs/world_error.hpp"

namespace quillmere::core {

// The failure of applying one world command: a failure of the world context or of the component registry.
struct CommandError {
  std::variant<WorldError, ComponentError> value;

  static CommandError world(WorldError error) { return CommandError{std::move(error)}; }
  static CommandError component(ComponentError error) { return CommandError{std::move(error)}; }

  const WorldError* as_world() const { return std::get_if<WorldError>(&value); }
  const ComponentError* as_component() const { return std::get_if<ComponentError>(&value); }

  friend bool operator==(const CommandError&, const CommandError&) = default;
};

// The debug form that callers put into their log lines: the variant name with the carried error's own
// form, Component(UnknownType("shape")) or World(EntityNotFound(Entity(3v1))).
std::string to_string(const CommandError& error);

}  // namespace quillmere::core

template <>
struct fmt::formatter<quillmere::core::CommandError> : fmt::formatter<std::string_view> {
  template <typename Context>
  auto format(const quillmere::core::CommandError& error, Context& context) const {
    return fmt::formatter<std::string_view>::format(quillmere::core::to_string(error), context);
  }
};
