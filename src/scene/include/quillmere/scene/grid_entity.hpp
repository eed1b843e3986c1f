#pragma once

#include <vector>

#include "quillmere/core/commands/world_command.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::scene {

// Every board shows the background grid, also one whose snapshot never had a grid entity: when no spawn of
// `commands` carries a "grid" component, a spawn of a grid entity (grid, board-sized bounds, back layer) is
// put at the front, under a reserved identifier that no command of the list names.
void ensure_grid_entity(std::vector<core::WorldCommand>& commands, core::WorldContext& world);

}  // namespace quillmere::scene
