#pragma once

#include <optional>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct WorldContext;
}

namespace quillmere::plugins::table {

// Gives a cell the size w × h: its rect Geometry, a BoundingBox centred on its origin, scale (1, 1), a text
// box one stroke smaller with no centre offset (laid out again), and its outline rebuilt; with a centre,
// the Transform's position too. Rotation stays; components the cell lacks are skipped. Everything written
// is marked changed.
void place_cell(core::WorldContext& world, core::Entity cell, float width, float height,
                std::optional<core::Vec2> centre);

}  // namespace quillmere::plugins::table
