#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::core {
class ComponentRegistry;
}

namespace quillmere::scene {

// A board snapshot ({"entities": [{"id": ..., "components": [...]}, ...]}) as spawn commands in the order
// the world needs them: free-standing elements first, connectors after the elements they bind, children
// after every entity without a parent; inside an entity its type and transform first, its parent last.
// Components that another component of the entity supersedes (connector geometry that the connector's own
// data replaces) are left out. Every rule is the answer of the component's factory in `registry`
// (ComponentFactory::load_rank, superseded_on_load), each type asked once. When the world command reader
// rejects one spawn, the whole snapshot gives no command, only "snapshot → commands: " and the reader's
// message, so that the board does not open half-built.
std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(const nlohmann::json& snapshot,
                                                                                 const core::ComponentRegistry& registry);
// The same from a snapshot the caller gives up: its components are moved into the commands, not copied.
std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot,
                                                                                 const core::ComponentRegistry& registry);

// What the ordering read on its way that a later step would otherwise look for in every component again.
struct SnapshotFacts {
  bool spawns_grid = false;  // some spawn carries the board's background (ComponentFactory::board_background)
  // How many components of each "type" the spawns carry, in the order the types first appear; filled by
  // snapshot_text_to_commands when it reads the text itself (empty otherwise), for sizing the storages.
  std::vector<core::ComponentTypeCount> component_types;
};
std::expected<std::vector<core::WorldCommand>, std::string> snapshot_to_commands(nlohmann::json&& snapshot,
                                                                                 const core::ComponentRegistry& registry,
                                                                                 SnapshotFacts& facts);

// What snapshot_text_to_commands reports: the text is no JSON (`parse`: parse_nested_json's message), or
// its spawns are refused (the ordering's message, as snapshot_to_commands gives it).
struct SnapshotTextError {
  bool parse = false;
  std::string message;
};
// The same commands as parse_nested_json and snapshot_to_commands of the result, read from the text entity
// by entity: each entity's components go into its spawn as they are read, without the document's tree
// being built first. Text that the direct reader refuses is handed to that pair whole, so that faults,
// the nesting limit and their messages are theirs.
std::expected<std::vector<core::WorldCommand>, SnapshotTextError> snapshot_text_to_commands(
    std::string_view text, const core::ComponentRegistry& registry, SnapshotFacts& facts);

// The highest LoadRank::entity of the entity's components: 2 for an entity with a parent, 1 for a
// connector, 0 for anything else (also without "components").
int entity_load_rank(const nlohmann::json& entity, const core::ComponentRegistry& registry);

// Where a component goes inside its entity's spawn (LoadRank::snapshot); unknown and missing types share the
// plain rank 10.
int component_load_rank(const nlohmann::json& component, const core::ComponentRegistry& registry);

}  // namespace quillmere::scene
