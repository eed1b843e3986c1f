#pragma once

#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::scene {

// Every board shows the background grid, also one whose snapshot never had a grid entity: when no spawn of
// `commands` carries a "grid" component, a spawn of a grid entity (grid, board-sized bounds, back layer) is
// put at the front, under a reserved identifier that no command of the list names.
// `spawns_grid` is whether some spawn carries a grid, when the caller already knows it (the snapshot
// ordering does); without it every component's type is read.
void ensure_grid_entity(std::vector<core::WorldCommand>& commands, core::WorldContext& world,
                        std::optional<bool> spawns_grid = std::nullopt);
// The same for `commands` that `later` follows, as if both were one list: the grid goes in front of
// `commands` when neither carries one, under an identifier that neither names.
void ensure_grid_entity(std::vector<core::WorldCommand>& commands, std::span<const core::WorldCommand> later,
                        core::WorldContext& world, std::optional<bool> spawns_grid);

}  // namespace quillmere::scene
