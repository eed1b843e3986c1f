#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quillmere/core/commands/command_error.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/ecs/entity.hpp"

// Carrying world commands out on the world. Commands applied here name local entities; commands in wire
// form (other users' commits, undo and redo, the board's initial content) are first given local entities:
// reserve_spawn_entities over the whole batch, then remap_command_entities one command at a time.
namespace quillmere::core {

class ComponentFactory;
class ComponentRegistry;
struct WorldContext;

using CommandResult = std::expected<void, CommandError>;

// Applies one command in local form. "spawn" spawns the entity under exactly its identifier when it is not
// alive and creates the components in order (those made before a failure stay); "despawn" always succeeds,
// also for an entity that is gone; "add_component", "remove_component" and "set_component" go through the
// registry's factory of the component type. Failures come back as Component errors.
CommandResult apply_world_command(WorldContext& world, const ComponentRegistry& registry, const WorldCommand& command);

// The command in local form: a spawn's entity from WorldContext::local_entity_for_wire_id (claiming a
// placeholder), any other command's from WorldContext::entity_for_wire_id, none when that wire id is
// unmapped; component JSON has its entity references localised (remap_component_entities).
std::optional<WorldCommand> remap_command_entities(WorldContext& world, const ComponentRegistry& registry,
                                                   const WorldCommand& command);
// The same for a command the caller gives up: its component JSON is remapped in place, not copied.
std::optional<WorldCommand> remap_command_entities(WorldContext& world, const ComponentRegistry& registry,
                                                   WorldCommand&& command);

// A spawn in wire form that the caller gives up, remapped (as remap_command_entities) and applied (as
// apply_world_command) with the same result, each component's factory found once instead of once for the
// localising and once for the creating. The spawn keeps its localised components.
// `known`, when given, holds the factory of each of the spawn's components (as reserve_spawn_storage lists
// them), so that none is looked up again.
CommandResult apply_wire_spawn(WorldContext& world, const ComponentRegistry& registry, WorldCommand::Spawn& spawn,
                               const ComponentFactory* const* known = nullptr);

// Gives the wire id of every spawn of a batch in wire form its local entity, in list order, so that
// references between the batch's commands, whichever comes first, find their entities.
void reserve_spawn_entities(WorldContext& world, std::span<const WorldCommand> commands);

// Sizes the world's component storages for the components of a batch's spawns (each factory asked for the
// room its components take), so that applying a board's initial content relocates no stored values. Room
// asked for a type that the batch then never stores is dropped by forget_spawn_storage. Returns the factory
// of every spawn component in batch order (null where none is registered), for apply_wire_spawn.
std::vector<const ComponentFactory*> reserve_spawn_storage(WorldContext& world, const ComponentRegistry& registry,
                                                           std::span<const WorldCommand> commands);
void forget_spawn_storage(WorldContext& world);

// Spawns, under their exact identifiers, the entities of a local batch's spawn commands that the world does
// not contain yet (reserved identifiers are placed first and count as contained). An identifier whose index
// lies too far past the entity table is left out with an error logged; applying its spawn then fails.
void spawn_missing_command_entities(WorldContext& world, std::span<const WorldCommand> commands);

// An identifier for an entity that a command emitted now will spawn; it becomes a live empty entity at the
// world's next structural change.
Entity reserve_entity(WorldContext& world);

// What applying a batch from other users did.
struct RemoteApplyReport {
  std::size_t applied = 0;  // commands carried out, despawns included
  std::size_t skipped = 0;  // commands on wire ids this world does not know
  std::size_t failed = 0;   // commands whose application failed (each logged)
  bool despawned = false;   // a despawn was carried out
};

// Counts a received command's result into the report, logging a failure as apply_remote_commands does.
void count_remote_result(RemoteApplyReport& report, const CommandResult& applied);

// A batch in wire form from other users: reserve_spawn_entities, then each command remapped (unknown
// targets skipped); a despawn deletes the entity's tree, every other command goes through
// apply_world_command, each followed by the registry's after-command notification. A failure is logged
// ("remote apply_command failed: " and the error) and the next command follows. When the batch held a
// despawn, orphans are swept at the end.
RemoteApplyReport apply_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                        std::span<const WorldCommand> commands);
// The same for a batch the caller gives up (such as the commands of received CRDT operations): each
// command is remapped in place instead of copied.
RemoteApplyReport apply_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                        std::vector<WorldCommand>&& commands);

// How many components of one "type" a batch's spawns carry, as the reader of a board's text counts them
// on its way.
struct ComponentTypeCount {
  std::string type;
  std::size_t count = 0;
};
// The same for a batch whose spawns' components were counted by type beforehand: the storages are sized
// from `type_counts`, one factory lookup per type, rather than by a pass over every component of the batch
// before it is applied. Counts that differ from the batch's only size the storages differently.
RemoteApplyReport apply_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                        std::vector<WorldCommand>&& commands,
                                        std::span<const ComponentTypeCount> type_counts);

// The application loop of apply_remote_commands alone, for commands whose spawns the caller reserved
// beforehand (a batch applied one event at a time reserves once for all its events). Orphans are not swept:
// the caller sweeps once after the batch's last event.
RemoteApplyReport apply_reserved_remote_commands(WorldContext& world, const ComponentRegistry& registry,
                                                 std::vector<WorldCommand>&& commands);

}  // namespace quillmere::core
