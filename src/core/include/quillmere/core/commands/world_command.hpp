#pragma once

#include <array>
#include <concepts>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Commands carry component JSON by value, so this header needs the whole JSON type.
#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::core {

// One edit of the world. Tools and plug-ins answer input with commands, the engine host applies them and
// keeps them for undo, and they travel to and from the service as JSON objects tagged by "type". A command
// carries whatever identifier its producer put in (a local entity or a wire id); the codec does not tell
// them apart. Component values are JSON objects whose "type" names a registry key by convention; the
// command carries any JSON value unchanged.
struct WorldCommand {
  // Create the entity (under exactly this identifier) with these components, in this order.
  struct Spawn {
    Entity entity;
    std::vector<nlohmann::json> components;
    friend bool operator==(const Spawn&, const Spawn&) = default;
  };
  struct Despawn {
    Entity entity;
    friend bool operator==(const Despawn&, const Despawn&) = default;
  };
  struct AddComponent {
    Entity entity;
    nlohmann::json component;
    friend bool operator==(const AddComponent&, const AddComponent&) = default;
  };
  struct RemoveComponent {
    Entity entity;
    std::string component_type;  // the component's registry key
    friend bool operator==(const RemoveComponent&, const RemoveComponent&) = default;
  };
  // Replace the component of the value's "type".
  struct SetComponent {
    Entity entity;
    nlohmann::json component;
    friend bool operator==(const SetComponent&, const SetComponent&) = default;
  };

  // The order is fixed: it is the order of the kind names in the unknown-kind message.
  using Kind = std::variant<Spawn, Despawn, AddComponent, RemoveComponent, SetComponent>;
  static constexpr std::array<std::string_view, 5> kind_names = {"spawn", "despawn", "add_component",
                                                                 "remove_component", "set_component"};

  Kind kind;

  template <typename K>
    requires std::constructible_from<Kind, K&&> && (!std::same_as<std::remove_cvref_t<K>, WorldCommand>)
  WorldCommand(K&& k) : kind(std::forward<K>(k)) {}  // NOLINT: each kind converts implicitly

  // The entity the command edits.
  Entity entity() const;
  // Its JSON "type": "spawn", "despawn", ...
  std::string_view kind_name() const;

  friend bool operator==(const WorldCommand&, const WorldCommand&) = default;
};

// The object form of one command; members are written in ascending name order.
nlohmann::json world_command_to_json(const WorldCommand& command);
// The same, moving the command's components and names into the object instead of copying them.
nlohmann::json world_command_to_json(WorldCommand&& command);

// A JSON array of the commands' object forms, in list order.
nlohmann::json world_commands_to_json(std::span<const WorldCommand> commands);
// The same, consuming the commands.
nlohmann::json world_commands_to_json(std::vector<WorldCommand>&& commands);

// Decodes one command, consuming the value (strings and component values are moved out of it). Accepts the
// object form and an array form [kind, fields...]. The error is the message text of the failed read.
std::expected<WorldCommand, std::string> world_command_from_json(nlohmann::json value);

// Decodes an array of commands in order; the first bad element fails the whole read with its message.
std::expected<std::vector<WorldCommand>, std::string> world_commands_from_json(nlohmann::json value);

}  // namespace quillmere::core
