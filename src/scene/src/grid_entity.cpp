#include "quillmere/scene/grid_entity.hpp"

#include <algorithm>
#include <unordered_set>
#include <variant>

#include <nlohmann/json.hpp>

#include "quillmere/core/world_context.hpp"

namespace quillmere::scene {
namespace {

// The grid covers the whole reachable board, so its bounds never clip it.
constexpr double grid_extent = 10000000.0;

bool spawns_grid(const core::WorldCommand& command) {
  const auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind);
  if (spawn == nullptr) return false;
  return std::ranges::any_of(spawn->components, [](const nlohmann::json& component) {
    if (!component.is_object()) return false;
    const auto type = component.find("type");
    return type != component.end() && type->is_string() && type->get_ref<const std::string&>() == "grid";
  });
}

core::WorldCommand grid_spawn(core::Entity entity) {
  std::vector<nlohmann::json> components;
  components.push_back({{"type", "grid"}});
  components.push_back({{"type", "bounds"}, {"size", nlohmann::json::array({grid_extent, grid_extent})}});
  components.push_back({{"type", "layer.back"}});
  return core::WorldCommand::Spawn{entity, std::move(components)};
}

}  // namespace

void ensure_grid_entity(std::vector<core::WorldCommand>& commands, core::WorldContext& world) {
  if (std::ranges::any_of(commands, spawns_grid)) return;
  std::unordered_set<core::Entity> named;
  for (const core::WorldCommand& command : commands) named.insert(command.entity());
  core::Entity entity = world.reserve_entity_id();
  while (named.contains(entity)) entity = world.reserve_entity_id();
  commands.insert(commands.begin(), grid_spawn(entity));
}

}  // namespace quillmere::scene
