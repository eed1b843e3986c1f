#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/components/component_factory.hpp"

namespace quillmere::core {

struct WorldCommand;

// The one place where component JSON and typed components meet: the factories by registry key, and the
// element kinds that factories declare. Built when the board engine starts (core factories, then each
// plug-in's in plug-in order) and only read afterwards, on the engine's thread.
//
// Walks over every factory follow registration order, so behaviour is the same on every run; a factory
// registered again under its key takes the earlier one's place in that order.
class ComponentRegistry {
 public:
  ComponentRegistry();
  ~ComponentRegistry();
  ComponentRegistry(ComponentRegistry&&) noexcept;
  ComponentRegistry& operator=(ComponentRegistry&&) noexcept;
  ComponentRegistry(const ComponentRegistry&) = delete;
  ComponentRegistry& operator=(const ComponentRegistry&) = delete;

  // A registry holding the twelve core factories.
  static ComponentRegistry with_core_factories();

  // Stores the factory under its name, destroying one stored there before; when it declares an element
  // kind, that kind now maps to its key.
  void register_factory(std::unique_ptr<ComponentFactory> factory);

  // The factory under exactly this key, or null.
  const ComponentFactory* factory_for_name(std::string_view key) const;
  // The registry key declared for an element kind, or none.
  std::optional<std::string_view> key_for_kind(std::string_view kind) const;
  // Every factory, in registration order.
  std::span<const std::unique_ptr<ComponentFactory>> factories() const { return factories_; }

  // The "add_component" path: the factory named by the JSON's "type" creates the component. A JSON that is
  // not an object with a string "type" fails with "Missing 'type' field"; an unregistered key with
  // UnknownType and the world unchanged.
  ComponentResult create_component(WorldContext& world, Entity entity, const nlohmann::json& component) const;
  // The "remove_component" path: UnknownType for an unregistered key, else the factory's remove.
  ComponentResult remove_component(WorldContext& world, Entity entity, std::string_view key) const;
  // The "set_component" path: as create_component, through the factory's replace.
  ComponentResult replace_component(WorldContext& world, Entity entity, const nlohmann::json& component) const;

  // The "spawn" path: spawns the entity under exactly its identifier when it is not alive, then creates the
  // components in list order; the first failure ends it, leaving what was created before. When the entity
  // was alive with a Parent that is still alive, every factory's after_command then runs on that parent.
  // An entity that WorldContext::can_spawn_at refuses fails with "entity index out of range: " and the
  // entity, the world unchanged.
  ComponentResult apply_components(WorldContext& world, Entity entity, std::span<const nlohmann::json> components) const;
  // The same with each component's factory already looked up (factory_for_type_of, parallel to
  // `components`), for callers that need the factories for more than creating; where one is null,
  // create_component reports why.
  ComponentResult apply_components(WorldContext& world, Entity entity, std::span<const nlohmann::json> components,
                                   std::span<const ComponentFactory* const> factories) const;

  // The factory named by a component JSON's "type", or null when it is no object with a registered text
  // "type".
  const ComponentFactory* factory_for_type_of(const nlohmann::json& component) const;

  // The factory's serialize / snapshot for the key; none for an unknown key or a missing component.
  std::optional<nlohmann::json> serialize_component(const WorldContext& world, Entity entity, std::string_view key) const;
  std::optional<nlohmann::json> snapshot_component(const WorldContext& world, Entity entity, std::string_view key) const;

  // All components of the entity through snapshot: in the order its kind's factory lists them when the
  // kind is declared, else every factory's snapshot in registration order.
  std::vector<nlohmann::json> serialize_entity(const WorldContext& world, Entity entity) const;

  // The registry keys of the entity's kind (its EntityType name, the factory declaring that kind, and that
  // factory's kind_component_types); none when any link is missing.
  std::optional<std::span<const std::string_view>> component_types_of(const WorldContext& world, Entity entity) const;

  // Runs after_command of the factory of every component type the command touched, on its entity.
  void notify_command_applied(WorldContext& world, const WorldCommand& command) const;

  // The entity-reference field paths declared for the key; empty for an unknown key.
  std::span<const std::string_view> entity_ref_fields(std::string_view key) const;

 private:
  struct KeyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view>{}(key); }
  };
  using KeyMap = std::unordered_map<std::string, std::size_t, KeyHash, std::equal_to<>>;

  // The factory and its key named by a component JSON's "type", or the error create_component reports.
  std::expected<const ComponentFactory*, ComponentError> factory_for_component(const nlohmann::json& component) const;

  // The spawn path's steps around creating the components, which `create` does one by one (index, JSON).
  template <typename Create>
  ComponentResult apply_components_with(WorldContext& world, Entity entity, std::span<const nlohmann::json> components,
                                        Create create) const;

  std::vector<std::unique_ptr<ComponentFactory>> factories_;
  KeyMap index_by_key_;  // registry key -> position in factories_
  std::unordered_map<std::string, std::string, KeyHash, std::equal_to<>> key_by_kind_;
};

}  // namespace quillmere::core
