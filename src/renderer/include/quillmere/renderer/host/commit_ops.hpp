#pragma once

#include <span>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/crdt/crdt_derive.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct WorldContext;
}  // namespace quillmere::core

// The two transformations every edit goes through on its way out of the engine: field-level operations
// derived from an action's forward commands, and local entities replaced by wire ids.
namespace quillmere::renderer {

// Derives "ops" for one action object from its "forward" commands, one fresh stamp per command, components
// of the `whole` keys written whole. An action
// whose forward list spawns or despawns travels as commands only (its "ops" and "inverse_ops" are dropped);
// one that already has "ops" is left alone; one with a command that gives no operations, or with no forward
// command, gets none. Anything but an object is left alone.
void derive_action_ops(nlohmann::json& action, const core::StampSource& next_stamp,
                       const core::WholeSyncedKeys& whole);
// The same derivation, the operations kept as their stamps only (core::derived_stamps_key) until a flush
// writes them out: what the host's own queue does, so an edit's operations are built once, where they are read.
void note_action_ops(nlohmann::json& action, const core::StampSource& next_stamp);

// Replaces the local entities inside one action object (commands, their components' entity-reference fields,
// operations and their values) by the wire ids the world knows; values below 2^32 and unmapped entities stay.
// Without a registry, component contents are left as they are.
void translate_action_entities(nlohmann::json& action, const core::WorldContext& world,
                               const core::ComponentRegistry* registry);
// The same for every action of a list (anything but a list is left alone).
void translate_actions_entities(nlohmann::json& actions, const core::WorldContext& world,
                                const core::ComponentRegistry* registry);
void translate_actions_entities(std::span<nlohmann::json> actions, const core::WorldContext& world,
                                const core::ComponentRegistry* registry);

}  // namespace quillmere::renderer
