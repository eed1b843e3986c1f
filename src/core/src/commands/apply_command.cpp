#include "quillmere/core/commands/apply_command.hpp"

#include <algorithm>
#include <type_traits>

#include "quillmere/core/commands/entity_hierarchy.hpp"
#include "quillmere/core/commands/entity_ref_remap.hpp"
#include "quillmere/core/components/component_factory.hpp"
#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/utils/log.hpp"

namespace quillmere::core {

namespace {

CommandResult as_command_result(ComponentResult result) {
  if (!result) return std::unexpected(CommandError::component(std::move(result.error())));
  return {};
}

// remap_component_entities without the copy, for a component the caller gives up.
void localize_entity_refs_in_place(const ComponentRegistry& registry, nlohmann::json& component, WorldContext& world) {
  const nlohmann::json* type = json_type_member(component);
  if (type == nullptr || !type->is_string()) return;
  for (const std::string_view path : registry.entity_ref_fields(type->get_ref<const std::string&>())) {
    remap_entity_ref_to_local(component, path, world);
  }
}

// The factory of each component of a spawn, found once by the component's "type" and used for localising
// its references, creating it and the after-command notification, which would each look it up again.
// Localising never rewrites a text "type" (only integers are references), so the factory stays the same.
using SpawnFactories = std::vector<const ComponentFactory*>;

void find_spawn_factories(const ComponentRegistry& registry, std::span<const nlohmann::json> components,
                          SpawnFactories& factories) {
  factories.clear();
  factories.reserve(components.size());
  for (const auto& component : components) factories.push_back(registry.factory_for_type_of(component));
}

void localize_spawn_refs(std::vector<nlohmann::json>& components, const SpawnFactories& factories,
                         WorldContext& world) {
  for (std::size_t index = 0; index < components.size(); ++index) {
    if (factories[index] == nullptr) continue;
    for (const std::string_view path : factories[index]->entity_ref_fields()) {
      remap_entity_ref_to_local(components[index], path, world);
    }
  }
}

// A received spawn carried out as remap_command_entities, apply_world_command and notify_command_applied
// would, with its factories looked up once. `take` hands the spawn's components over for localising:
// copied from a batch the caller keeps, moved from one it gives up.
// `known`: the factories of the spawn's components when the batch's sizing already found them, else null.
template <typename Take>
CommandResult apply_received_spawn(WorldContext& world, const ComponentRegistry& registry, Entity wire_entity,
                                   Take take, SpawnFactories& factories, const ComponentFactory* const* known) {
  const Entity entity = world.local_entity_for_wire_id(wire_entity.to_bits());
  std::vector<nlohmann::json> components = take();
  if (known != nullptr) {
    factories.assign(known, known + components.size());
  } else {
    find_spawn_factories(registry, components, factories);
  }
  localize_spawn_refs(components, factories, world);
  auto applied = as_command_result(registry.apply_components(world, entity, components, factories));
  for (const ComponentFactory* factory : factories) {
    if (factory != nullptr) factory->after_command(world, entity);
  }
  return applied;
}

// The application loop of a received batch whose spawns have their entities; `remap` gives each command
// its local form, or none when its entity is unknown here; `take_components` a spawn's components.
// `spawn_factories`, when given, lists the factory of every spawn component of the batch in order.
template <typename Commands, typename Remap, typename TakeComponents>
RemoteApplyReport apply_remapped_batch(WorldContext& world, const ComponentRegistry& registry, Commands& commands,
                                       Remap remap, TakeComponents take_components, bool sweep_orphans = true,
                                       const SpawnFactories* spawn_factories = nullptr) {
  std::size_t next_factory = 0;
  RemoteApplyReport report;
  bool despawned = false;
  SpawnFactories factories;
  // The deletions of a run share one gathering of who names whom: gathered once per deletion it would cost
  // the size of the world each time, which a batch of many deletions turns into the square of its size.
  EntityTreeDeletions deletions(world, registry);
  for (auto& command : commands) {
    if (!std::holds_alternative<WorldCommand::Despawn>(command.kind)) deletions.forget();
    if (auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) {
      const ComponentFactory* const* known = nullptr;
      if (spawn_factories != nullptr) {
        known = spawn_factories->data() + next_factory;
        next_factory += spawn->components.size();
      }
      count_remote_result(report, apply_received_spawn(
                                     world, registry, spawn->entity, [&] { return take_components(*spawn); },
                                     factories, known));
      continue;
    }
    auto local = remap(command);
    if (!local) {
      ++report.skipped;
      continue;
    }
    if (const auto* despawn = std::get_if<WorldCommand::Despawn>(&local->kind)) {
      deletions.delete_tree(despawn->entity);
      despawned = true;
      ++report.applied;
    } else {
      count_remote_result(report, apply_world_command(world, registry, *local));
    }
    registry.notify_command_applied(world, *local);
  }
  if (despawned && sweep_orphans) despawn_orphans(world);
  report.despawned = despawned;
  return report;
}

}  // namespace

void count_remote_result(RemoteApplyReport& report, const CommandResult& applied) {
  if (applied) {
    ++report.applied;
  } else {
    ++report.failed;
    utils::logger("kavelo::board").warn("remote apply_command failed: {}", applied.error());
  }
}

CommandResult apply_world_command(WorldContext& world, const ComponentRegistry& registry, const WorldCommand& command) {
  return std::visit(
      [&](const auto& kind) -> CommandResult {
        using K = std::remove_cvref_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WorldCommand::Spawn>) {
          return as_command_result(registry.apply_components(world, kind.entity, kind.components));
        } else if constexpr (std::is_same_v<K, WorldCommand::Despawn>) {
          (void)world.despawn(kind.entity);
          return {};
        } else if constexpr (std::is_same_v<K, WorldCommand::AddComponent>) {
          return as_command_result(registry.create_component(world, kind.entity, kind.component));
        } else if constexpr (std::is_same_v<K, WorldCommand::RemoveComponent>) {
          return as_command_result(registry.remove_component(world, kind.entity, kind.component_type));
        } else {
          return as_command_result(registry.replace_component(world, kind.entity, kind.component));
        }
      },
      command.kind);
}

std::optional<WorldCommand> remap_command_entities(WorldContext& world, const ComponentRegistry& registry,
                                                   const WorldCommand& command) {
  const std::uint64_t wire_id = command.entity().to_bits();
  if (const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) {
    WorldCommand::Spawn local{world.local_entity_for_wire_id(wire_id), {}};
    local.components.reserve(spawn->components.size());
    for (const auto& component : spawn->components) {
      local.components.push_back(remap_component_entities(registry, component, world));
    }
    return WorldCommand(std::move(local));
  }
  const auto entity = world.entity_for_wire_id(wire_id);
  if (!entity) return std::nullopt;
  return std::visit(
      [&](const auto& kind) -> WorldCommand {
        using K = std::remove_cvref_t<decltype(kind)>;
        if constexpr (std::is_same_v<K, WorldCommand::Spawn>) {
          return K{*entity, {}};  // handled above; kept so that every kind has a branch
        } else if constexpr (std::is_same_v<K, WorldCommand::Despawn>) {
          return K{*entity};
        } else if constexpr (std::is_same_v<K, WorldCommand::RemoveComponent>) {
          return WorldCommand::RemoveComponent{*entity, kind.component_type};
        } else {
          return K{*entity, remap_component_entities(registry, kind.component, world)};
        }
      },
      command.kind);
}

CommandResult apply_wire_spawn(WorldContext& world, const ComponentRegistry& registry, WorldCommand::Spawn& spawn,
                               const ComponentFactory* const* known) {
  spawn.entity = world.local_entity_for_wire_id(spawn.entity.to_bits());
  // A thread's buffer of factories: a board's initial content applies tens of thousands of spawns.
  thread_local SpawnFactories factories;
  if (known != nullptr) {
    factories.assign(known, known + spawn.components.size());
  } else {
    find_spawn_factories(registry, spawn.components, factories);
  }
  localize_spawn_refs(spawn.components, factories, world);
  return as_command_result(registry.apply_components(world, spawn.entity, spawn.components, factories));
}

std::optional<WorldCommand> remap_command_entities(WorldContext& world, const ComponentRegistry& registry,
                                                   WorldCommand&& command) {
  const std::uint64_t wire_id = command.entity().to_bits();
  if (auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) {
    spawn->entity = world.local_entity_for_wire_id(wire_id);
    for (auto& component : spawn->components) localize_entity_refs_in_place(registry, component, world);
    return std::move(command);
  }
  const auto entity = world.entity_for_wire_id(wire_id);
  if (!entity) return std::nullopt;
  std::visit(
      [&](auto& kind) {
        using K = std::remove_cvref_t<decltype(kind)>;
        kind.entity = *entity;
        if constexpr (std::is_same_v<K, WorldCommand::AddComponent> || std::is_same_v<K, WorldCommand::SetComponent>) {
          localize_entity_refs_in_place(registry, kind.component, world);
        }
      },
      command.kind);
  return std::move(command);
}

namespace {

std::size_t count_spawns(std::span<const WorldCommand> commands) {
  return static_cast<std::size_t>(std::ranges::count_if(
      commands, [](const WorldCommand& command) { return std::holds_alternative<WorldCommand::Spawn>(command.kind); }));
}

}  // namespace

void reserve_spawn_entities(WorldContext& world, std::span<const WorldCommand> commands) {
  // A board's initial content maps tens of thousands of wire ids at once: room for all of them up front
  // spares the maps their rehashing on the way.
  const std::size_t spawns = count_spawns(commands);
  world.entity_by_wire_id.reserve(world.entity_by_wire_id.size() + spawns);
  world.wire_id_by_entity.reserve(world.wire_id_by_entity.size() + spawns);
  // The same for the tracker's sets that every new entity enters (the per-type sets depend on the
  // components, and their order of iteration is read by consumers, so they grow as they do).
  world.changes.spawned.reserve(world.changes.spawned.size() + spawns);
  world.changes.changed.reserve(world.changes.changed.size() + spawns);
  for (const auto& command : commands) {
    if (const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind)) {
      world.local_entity_for_wire_id(spawn->entity.to_bits());
    }
  }
}

namespace {

// reserve_spawn_storage, keeping the factory found for every spawn component (null ones included) in
// `found` when it is given.
void reserve_spawn_storage_with(WorldContext& world, const ComponentRegistry& registry,
                                std::span<const WorldCommand> commands, SpawnFactories* found) {
  // A batch's spawns share a handful of factories: a short list searched in order serves.
  std::vector<std::pair<const ComponentFactory*, std::size_t>> counts;
  std::size_t spawns = 0;
  for (const auto& command : commands) {
    const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind);
    if (spawn == nullptr) continue;
    ++spawns;
    for (const auto& component : spawn->components) {
      const ComponentFactory* factory = registry.factory_for_type_of(component);
      if (found != nullptr) found->push_back(factory);
      if (factory == nullptr) continue;
      auto found = std::ranges::find(counts, factory, &std::pair<const ComponentFactory*, std::size_t>::first);
      if (found == counts.end()) {
        counts.emplace_back(factory, 1);
      } else {
        ++found->second;
      }
    }
  }
  world.world.begin_reserve_requests(spawns);
  for (const auto& [factory, count] : counts) factory->reserve_storage(world, count);
}

}  // namespace

std::vector<const ComponentFactory*> reserve_spawn_storage(WorldContext& world, const ComponentRegistry& registry,
                                                           std::span<const WorldCommand> commands) {
  SpawnFactories found;
  reserve_spawn_storage_with(world, registry, commands, &found);
  return found;
}

void forget_spawn_storage(WorldContext& world) { world.world.forget_reserve_requests(); }

void spawn_missing_command_entities(WorldContext& world, std::span<const WorldCommand> commands) {
  bool flushed = false;
  for (const auto& command : commands) {
    const auto* spawn = std::get_if<WorldCommand::Spawn>(&command.kind);
    if (spawn == nullptr) continue;
    if (!flushed) {
      // Reserved identifiers count as contained: place them before asking.
      world.world.flush();
      flushed = true;
    }
    if (world.world.contains(spawn->entity)) continue;
    if (!world.can_spawn_at(spawn->entity)) {
      utils::logger("quillmere_core::apply")
          .error("spawn of {} refused: entity index out of range", spawn->entity);
      continue;
    }
    world.spawn_at(spawn->entity);
  }
}

Entity reserve_entity(WorldContext& world) { return world.world.reserve_entity(); }

RemoteApplyReport apply_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                        std::span<const WorldCommand> commands) {
  reserve_spawn_entities(world, commands);
  SpawnFactories spawn_factories;
  reserve_spawn_storage_with(world, registry, commands, &spawn_factories);
  auto report = apply_remapped_batch(
      world, registry, commands,
      [&](const WorldCommand& command) { return remap_command_entities(world, registry, command); },
      [](const WorldCommand::Spawn& spawn) { return spawn.components; }, true, &spawn_factories);
  forget_spawn_storage(world);
  return report;
}

RemoteApplyReport apply_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                        std::vector<WorldCommand>&& commands) {
  if (count_spawns(commands) == 0) {
    // A commit of edits, as live editing sends them one by one: nothing to map or reserve.
    auto report = apply_remapped_batch(
        world, registry, commands,
        [&](WorldCommand& command) { return remap_command_entities(world, registry, std::move(command)); },
        [](WorldCommand::Spawn& spawn) { return std::move(spawn.components); }, true);
    return report;
  }
  reserve_spawn_entities(world, commands);
  SpawnFactories spawn_factories;
  reserve_spawn_storage_with(world, registry, commands, &spawn_factories);
  auto report = apply_remapped_batch(
      world, registry, commands,
      [&](WorldCommand& command) { return remap_command_entities(world, registry, std::move(command)); },
      [](WorldCommand::Spawn& spawn) { return std::move(spawn.components); }, true, &spawn_factories);
  forget_spawn_storage(world);
  return report;
}

RemoteApplyReport apply_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                        std::vector<WorldCommand>&& commands,
                                        std::span<const ComponentTypeCount> type_counts) {
  reserve_spawn_entities(world, commands);
  world.world.begin_reserve_requests(count_spawns(commands));
  for (const ComponentTypeCount& counted : type_counts) {
    if (const ComponentFactory* factory = registry.factory_for_name(counted.type)) {
      factory->reserve_storage(world, counted.count);
    }
  }
  // Each spawn's factories are looked up as it is applied, while its components are at hand anyway.
  auto report = apply_remapped_batch(
      world, registry, commands,
      [&](WorldCommand& command) { return remap_command_entities(world, registry, std::move(command)); },
      [](WorldCommand::Spawn& spawn) { return std::move(spawn.components); }, true);
  forget_spawn_storage(world);
  return report;
}

RemoteApplyReport apply_reserved_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                                 std::vector<WorldCommand>&& commands) {
  return apply_remapped_batch(
      world, registry, commands,
      [&](WorldCommand& command) { return remap_command_entities(world, registry, std::move(command)); },
      [](WorldCommand::Spawn& spawn) { return std::move(spawn.components); }, false);
}

}  // namespace quillmere::core
