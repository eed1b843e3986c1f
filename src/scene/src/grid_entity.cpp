#include "quillmere/scene/grid_entity.hpp"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::scene {
namespace {

// The grid covers the whole reachable board, so its bounds never clip it.
constexpr double grid_extent = 10000000.0;

bool carries_grid(const core::WorldCommand& command) {
  const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
  if (spawn == nullptr) return false;
  return std::ranges::any_of(spawn->components, [](const nlohmann::json& component) {
    const std::string* type = core::json_type_name(component);
    return type != nullptr && *type == "grid";
  });
}

core::WorldCommand grid_spawn(core::Entity entity) {
  std::vector<nlohmann::json> components;
  components.push_back({{"type", "grid"}});
  components.push_back({{"type", "bounds"}, {"size", nlohmann::json::array({grid_extent, grid_extent})}});
  components.push_back({{"type", "layer.back"}});
  return core::WorldCommand::Spawn{entity, std::move(components)};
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
                        std::optional<bool> spawns_grid) {
  if (spawns_grid.has_value() ? *spawns_grid : std::ranges::any_of(commands, carries_grid)) return;
  commands.insert(commands.begin(), grid_spawn(unnamed_reserved_entity(commands, {}, world)));
}

void ensure_grid_entity(std::vector<core::WorldCommand>& commands, std::span<const core::WorldCommand> later,
                        core::WorldContext& world, std::optional<bool> spawns_grid) {
  const bool carried = spawns_grid.has_value() ? *spawns_grid : std::ranges::any_of(commands, carries_grid);
  if (carried || std::ranges::any_of(later, carries_grid)) return;
  commands.insert(commands.begin(), grid_spawn(unnamed_reserved_entity(commands, later, world)));
}

}  // namespace quillmere::scene
