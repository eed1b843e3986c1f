#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/crdt/crdt_op.hpp"

// Turning a batch of received (or replayed) CRDT operations into world commands against the current world.
// Operations take effect in batch order: stamps are carried but never compared.
namespace quillmere::core {

class ComponentRegistry;
struct WorldContext;

// The world commands that carry out the batch, still in wire form (apply them as received commands). The
// world is only read. The result starts with one Spawn per entity the batch creates, in the order of their
// first Create, each with the components the batch wrote on it ordered by apply priority (kind and
// transform first, otherwise by name); the other commands follow in batch order. Operations on a value
// below 2^32 name no entity and are skipped. Of the SetComponent commands that a run of writes on one
// component of an existing entity yields (up to a removal of that component), only the first and the last
// are kept, each with the whole component of its moment: the commands stay linear in the batch.
std::vector<WorldCommand> crdt_ops_to_commands(const WorldContext& world, const ComponentRegistry& registry,
                                               std::span<const CrdtOp> ops);

// The batch carried out as apply_remote_commands(world, registry, crdt_ops_to_commands(world, registry, ops))
// would: the same world, change marks, after-command notifications, log lines and report. A batch of field
// writes on existing components whose factories hold field writes as typed values
// (ComponentFactory::begin_field_run), as live editing sends its commits, builds no component JSON.
RemoteApplyReport apply_remote_ops(WorldContext& world, const ComponentRegistry& registry, std::span<const CrdtOp> ops);
// The same for a batch whose creations the caller reserved beforehand: as apply_reserved_remote_commands
// of the batch's commands.
RemoteApplyReport apply_reserved_remote_ops(WorldContext& world, const ComponentRegistry& registry,
                                            std::span<const CrdtOp> ops);

// The largest hlc among the stamps of the batch, of any kind; 0 for an empty batch.
std::uint64_t max_op_hlc(std::span<const CrdtOp> ops);

}  // namespace quillmere::core
