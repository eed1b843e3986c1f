#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/borrow.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::core {
class ComponentRegistry;
class EntityStore;
struct KindTraits;
struct WorldContext;
}  // namespace quillmere::core
namespace quillmere::renderer {
struct Host;
}

// What the rest of the system asks of tables. Every query only reads the world; the table components are
// read as the records themselves, never through their JSON.
namespace quillmere::plugins::table {

// Registers the "table.meta", "table.cell" and "table.cell.span" codecs, in that order.
void register_table_factories(core::ComponentRegistry& registry);

// Tables and their cells keep their transforms in their JSON; a table is a grid whose members are cells.
void describe_table_kinds(core::KindTraits& traits);

// Shared reads of one table record; empty when the entity is gone or lacks it. Release the guard before
// borrowing the same record for writing.
core::Ref<TableMeta> world_get_table_meta(const core::WorldContext& world, core::Entity entity);
core::Ref<TableCellMeta> world_get_table_cell_meta(const core::WorldContext& world, core::Entity entity);
core::Ref<TableCellSpan> world_get_table_cell_span(const core::WorldContext& world, core::Entity entity);
// The TableMeta stored for the entity in the store's TableMeta column; empty when the store has no such
// column (no entity ever carried one) or this entity, under this generation, has no value in it.
core::Ref<TableMeta> borrow_table_meta_column(const core::EntityStore& store, core::Entity entity);

// The slot and spans of a cell; none for an entity without a TableCellMeta.
std::optional<CellPlace> cell_place(const core::WorldContext& world, core::Entity entity);

// The table's cells with their grid slots: the stored slots sorted row by row when they cover the
// rows × cols grid exactly once; else, when there are exactly rows × cols cells, slots given by on-screen
// order (top row first, left to right) without writing them back; else the cells whose stored slot lies in
// the grid, in the order they were found. Cells come from the table's member list first, then from every
// element with a transform that names the table as its group.
std::vector<TableCellEntry> collect_table_cells(const core::WorldContext& world, core::Entity table,
                                                std::uint64_t rows, std::uint64_t cols);

// The area of a cell: the covered tracks (a span of 0 counts as 1, one past the grid is cut) plus the 1.5
// of the cells' stroke, from 0.75 past the tracks before it. Needs col ≤ the column count and row ≤ the
// row count.
CellRect table_cell_rect(float origin_x, float origin_y, std::span<const float> column_widths,
                         std::span<const float> row_heights, std::uint64_t col, std::uint64_t row,
                         std::uint64_t col_span, std::uint64_t row_span);

// Column widths and row heights (each at least 40) averaged over the single-span cells, the tracks only
// spanning cells reach sized from them; none when no cell has both bounds and a transform, and none for a
// grid claiming more than 1,024 rows or columns or more than 65,536 slots, since the tracks are sized by
// rows and cols: such a table is neither resized nor edited.
std::optional<TableGrid> measure_table_grid(const core::WorldContext& world, std::uint64_t rows, std::uint64_t cols,
                                            std::span<const TableCellEntry> cells);

// The cells of the table's row (or column) `index`, in row-major grid order; empty when it has none.
std::vector<core::Entity> row_or_column_cells(const core::WorldContext& world, core::Entity table, bool row,
                                              std::uint64_t index);

// At least two cells, the first a member of a table, that together fill a whole rectangle of the grid.
bool cells_fill_rectangle(const core::WorldContext& world, std::span<const core::Entity> selection);

// One selected entity that is a cell or any other member of a table.
bool is_cell_selection(const core::WorldContext& world, std::span<const core::Entity> selection);

// Merges the selected cells of one table into the top-left one when together they cover a whole rectangle
// of the grid, as one undoable command list; the other cells are removed. Refused (nothing changes) for
// fewer than two live cells, cells of different tables, an L shape, a gap or a top-left slot that no
// selected cell starts on. True when merged.
bool merge_selected_table_cells(renderer::Host& host, std::span<const std::uint64_t> element_ids);

}  // namespace quillmere::plugins::table
