#pragma once

// Dragging a table's column and row borders, as the cells' behaviour answers the select tool: the border
// under the pointer, the live preview of each drag step (transform overrides of the cells and the table, and
// of the elements attached to the cells), and the finish that writes the new layout into the world. Every
// step measures the grid from the cells again; nothing of a drag is stored in the table until the finish.

#include <cstdint>
#include <optional>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/spatial/vec2.hpp"

namespace quillmere::core {
struct InteractionState;
struct WorldContext;
}  // namespace quillmere::core

namespace quillmere::plugins::table {

// The border of the cell's table nearest the pointer within 6 screen pixels; none for a cell without a
// table, a TableMeta, cells or a measurable grid.
std::optional<core::ElementHandle> table_border_handle(const core::WorldContext& world, core::Entity cell,
                                                       core::Vec2 pointer, float zoom);

// One drag step: measures the grid, drags the border to the point and, when that changed the grid, stores
// the "table.resize.preview" tool state and shows every cell (and the table) at its new place and size
// through transform overrides. The components stay as they are.
void preview_border_drag(const core::WorldContext& world, core::Entity cell, std::uint32_t handle_id,
                         core::Vec2 point, core::InteractionState& interaction);

// The elements attached to the table's cells (through Parent), each with the transform that keeps it where
// it sits in its cell (by the cell text's alignment) while the cells are previewed at the dragged layout.
// The grid is measured the simple way here: a track that only merged cells cover counts as 40.
std::vector<core::HandleFollower> border_drag_followers(const core::WorldContext& world, core::Entity cell,
                                                        std::uint32_t handle_id, core::Vec2 point);

// The end of a drag at the point: with every cell previewed, the previewed places and sizes become the
// cells' own and the table is fitted around them; without a preview the border is dragged to the point
// and every cell and the table are placed afresh. Writes the world directly, marks what changed and sets
// the structure-changed flag; false (nothing written) when the drag has no effect or the table cannot be
// measured.
bool finish_border_drag(core::WorldContext& world, core::Entity cell, std::uint32_t handle_id, core::Vec2 point,
                        const core::InteractionState& interaction);

}  // namespace quillmere::plugins::table
