#pragma once

#include <expected>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::scene {

// A board snapshot ({"entities": [{"id": ..., "components": [...]}, ...]}) as spawn commands in the order
// the world needs them: free-standing elements first, connectors after the elements they bind, children
// after every entity without a parent; inside an entity its type and transform first, its parent last.
// Connector geometry that the connector's own data replaces is left out. When the world command reader
// rejects one spawn, the whole snapshot gives no command, only "snapshot → commands: " and the reader's
// message, so that the board does not open half-built.
std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(const nlohmann::json& snapshot);
// The same from a snapshot the caller gives up: its components are moved into the commands, not copied.
std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot);

// What the ordering read on its way that a later step would otherwise look for in every component again.
struct SnapshotFacts {
  bool spawns_grid = false;  // some spawn carries a "grid" component
};
std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot,
                                                                                 SnapshotFacts& facts);

// 2 for an entity with a parent, 1 for a connector, 0 for anything else (also without "components").
int entity_load_rank(const nlohmann::json& entity);

// Where a component goes inside its entity's spawn; unknown and missing types share rank 10.
int component_load_rank(const nlohmann::json& component);

}  // namespace quillmere::scene
