#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::core {
struct WorldContext;
}

// The grid model of tables: which entities are tables and cells, the geometry of the tracks, laying a whole
// table out at a new size, fitting a cell's text box before editing and the cell an arrow key leads to. A
// table keeps no layout of its own: every operation measures the grid from the cells (measure_table_grid,
// commands.hpp) and writes the cells' geometry back directly, marking what changed.
namespace quillmere::plugins::table {

// The entity's kind is "table".
bool is_table(const core::WorldContext& world, core::Entity entity);
// The entity's kind is "table-cell"; an entity of another kind (or none) counts as a cell when it is a
// member of a table's group.
bool is_table_cell(const core::WorldContext& world, core::Entity entity);

// A table's size along one axis: its tracks plus the one stroke the outer cells reach past them.
float table_extent(std::span<const float> tracks);
// The centre of track `index` (below the track count) of a grid starting at `origin`.
float table_track_centre(float origin, std::span<const float> tracks, std::size_t index);

// The corners of the rectangle a table is dragged to.
struct TableTarget {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
};

// Lays the whole table out at the target size (each track scaled, at least 40): scales are folded into the
// cells first, then every cell and the table itself are placed from the measured origin or, with a target
// rectangle, from the edge the user did not drag. Writes the world directly and marks what changed; false
// without a TableMeta, cells or a measurable grid.
bool resize_table(core::WorldContext& world, core::Entity table, float width, float height,
                  std::optional<TableTarget> target = std::nullopt);

// Brings a cell's text box to the cell's rect inside its outline, fixed in size, clipped and multi-line,
// before text editing starts; the scroll goes back to the top when the cell is not being edited. Marks
// the text box changed only when something differed.
void fit_cell_text_box(core::WorldContext& world, core::Entity cell);

// The cell the arrow key leads to from `cell`: the one on the neighbouring slot (leaving a merged cell
// rightward or downward past its span), or the merged cell covering that slot; none at the table's edge,
// for keys other than the four arrows, and for a cell without a slot or a table.
std::optional<core::Entity> neighbour_cell(const core::WorldContext& world, core::Entity cell,
                                           std::string_view arrow_key);

// The cell after `cell` in reading order (row by row, each row left to right; a merged cell at its top-left
// slot), or the one before it with `backwards`; none past the last or the first cell and for a cell without
// a table.
std::optional<core::Entity> tab_order_cell(const core::WorldContext& world, core::Entity cell, bool backwards);

}  // namespace quillmere::plugins::table
