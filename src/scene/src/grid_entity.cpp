#include "quillmere/scene/grid_entity.hpp"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::scene {
namespace {

// The factory of the board's background, the first in registration order that gives one, and its entity.
struct Background {
  const core::ComponentFactory* factory = nullptr;
  std::vector<nlohmann::json> components;
};

Background background_of(const core::ComponentRegistry& registry) {
  for (const auto& factory : registry.factories()) {
    if (auto components = factory->board_background(); !components.empty()) return {factory.get(), std::move(components)};
  }
  return {};
}

bool carries(const core::WorldCommand& command, std::string_view key) {
  const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
  if (spawn == nullptr) return false;
  return std::ranges::any_of(spawn->components, [&](const nlohmann::json& component) {
    const std::string* type = core::json_type_name(component);
    return type != nullptr && *type == key;
  });
}

// The reserved identifier almost never meets an entity of the lists, so one scan settles it. Only after a
// meeting is the set of named entities built, so that a list naming many reserved identifiers costs one
// pass and a lookup per try, not a pass per try.
core::Entity unnamed_reserved_entity(std::span<const core::WorldCommand> commands,
                                     std::span<const core::WorldCommand> later, core::WorldContext& world) {
  core::Entity entity = world.reserve_entity_id();
  const auto names = [&](core::Entity candidate) {
    const auto named = [&](const core::WorldCommand& c) { return c.entity() == candidate; };
    return std::ranges::any_of(commands, named) || std::ranges::any_of(later, named);
  };
  if (!names(entity)) return entity;
  std::unordered_set<core::Entity> named;
  named.reserve(commands.size() + later.size());
  for (const core::WorldCommand& command : commands) named.insert(command.entity());
  for (const core::WorldCommand& command : later) named.insert(command.entity());
  while (named.contains(entity)) entity = world.reserve_entity_id();
  return entity;
}

}  // namespace

void ensure_grid_entity(std::vector<core::WorldCommand>& commands, core::WorldContext& world,
                        const core::ComponentRegistry& registry, std::optional<bool> spawns_grid) {
  ensure_grid_entity(commands, {}, world, registry, spawns_grid);
}

void ensure_grid_entity(std::vector<core::WorldCommand>& commands, std::span<const core::WorldCommand> later,
                        core::WorldContext& world, const core::ComponentRegistry& registry,
                        std::optional<bool> spawns_grid) {
  if (spawns_grid == true) return;
  Background background = background_of(registry);
  if (background.factory == nullptr) return;
  const auto carried = [&](const core::WorldCommand& command) { return carries(command, background.factory->name()); };
  if (!spawns_grid.has_value() && std::ranges::any_of(commands, carried)) return;
  if (std::ranges::any_of(later, carried)) return;
  const core::Entity entity = unnamed_reserved_entity(commands, later, world);
  commands.insert(commands.begin(), core::WorldCommand::Spawn{entity, std::move(background.components)});
}

}  // namespace quillmere::scene
