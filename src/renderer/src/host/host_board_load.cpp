#include <algorithm>
#include <utility>
#include <variant>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::renderer {

namespace {

// Room in each storage for the counted components, asked once per type, so that the spawns relocate no
// stored values; what a type does not use is dropped after the batch.
void reserve_counted_storage(core::WorldContext& world, const core::ComponentRegistry& registry,
                             std::span<const core::WorldCommand> commands,
                             std::span<const core::ComponentTypeCount> counts) {
  const auto spawns = static_cast<std::size_t>(std::ranges::count_if(commands, [](const core::WorldCommand& command) {
    return std::holds_alternative<core::WorldCommand::Spawn>(command.kind);
  }));
  world.world.begin_reserve_requests(spawns);
  for (const core::ComponentTypeCount& counted : counts) {
    if (const core::ComponentFactory* factory = registry.factory_for_name(counted.type)) {
      factory->reserve_storage(world, counted.count);
    }
  }
}

}  // namespace

void Host::apply_loaded_commands(std::vector<core::WorldCommand>& commands, bool consume,
                                 std::span<const core::ComponentTypeCount> counts) {
  // The board's own log, where opening a board reports what it could not read.
  spdlog::logger& log = utils::logger("kavelo::board");
  const core::ComponentRegistry& registry = *component_registry;
  core::reserve_spawn_entities(world, commands);
  if (!counts.empty()) reserve_counted_storage(world, registry, commands, counts);
  for (core::WorldCommand& command : commands) {
    if (auto* spawn = std::get_if<core::WorldCommand::Spawn>(&command.kind); consume && spawn != nullptr) {
      if (auto applied = core::apply_wire_spawn(world, registry, *spawn); !applied) {
        log.warn("apply_command failed: {}", core::to_string(applied.error()));
      }
      // The factories keep nothing of the JSON; freed now, between the storages' allocations, it costs
      // less than freed with the whole list afterwards.
      spawn->components = {};
      continue;
    }
    auto local = consume ? core::remap_command_entities(world, registry, std::move(command))
                         : core::remap_command_entities(world, registry, std::as_const(command));
    if (!local) continue;  // it names an entity this board does not have
    if (const auto* despawn = std::get_if<core::WorldCommand::Despawn>(&local->kind)) {
      core::delete_entity_tree(world, registry, despawn->entity);
      continue;
    }
    if (auto applied = core::apply_world_command(world, registry, *local); !applied) {
      log.warn("apply_command failed: {}", core::to_string(applied.error()));
    }
  }
  if (!counts.empty()) core::forget_spawn_storage(world);
  // The first frame runs every renderer's world update.
  world.changes.structure_changed = true;
}

}  // namespace quillmere::renderer
