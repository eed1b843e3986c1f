#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::scene {

// Every board shows its background (the grid), also one whose snapshot never had a background entity: when
// no spawn of `commands` carries the component of the registry's background factory (the first whose
// ComponentFactory::board_background gives an entity), a spawn of that entity is put at the front, under a
// reserved identifier that no command of the list names. A registry without such a factory adds none.
// `spawns_grid` is whether some spawn carries the background, when the caller already knows it (the
// snapshot ordering does); without it every component's type is read.
void ensure_grid_entity(std::vector<core::WorldCommand>& commands, core::WorldContext& world,
                        const core::ComponentRegistry& registry, std::optional<bool> spawns_grid = std::nullopt);
// The same for `commands` that `later` follows, as if both were one list: the background goes in front of
// `commands` when neither carries one, under an identifier that neither names.
void ensure_grid_entity(std::vector<core::WorldCommand>& commands, std::span<const core::WorldCommand> later,
                        core::WorldContext& world, const core::ComponentRegistry& registry,
                        std::optional<bool> spawns_grid);

}  // namespace quillmere::scene
