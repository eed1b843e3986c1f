#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/borrow.hpp"
#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/core/ecs/world_error.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::core {
class ComponentRegistry;
class EntityStore;
struct KindTraits;
struct WorldCommand;
struct WorldContext;
}  // namespace quillmere::core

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

// The cells that name the table as their group and whose own slot lies in its row (or column) `index`, in
// row-major slot order: a merged cell counts only for the row and column of its slot, not for the other
// tracks it spans. Empty when it has none.
std::vector<core::Entity> row_or_column_cells(const core::WorldContext& world, core::Entity table, bool row,
                                              std::uint64_t index);

// At least two cells, the first a member of a table, that together fill a whole rectangle of the grid.
bool cells_fill_rectangle(const core::WorldContext& world, std::span<const core::Entity> selection);

// One selected entity that is a cell or any other member of a table.
bool is_cell_selection(const core::WorldContext& world, std::span<const core::Entity> selection);

// The commands that merge the given cells of one table into the top-left one when together they cover a
// whole rectangle of the grid: the other cells despawned, the top-left one placed over the area with its
// span, the table's member list without the removed cells. Empty (refused) for fewer than two live cells,
// cells of different tables, an L shape, a gap or a top-left slot that no given cell starts on. The world
// is left as it was in everything the commands carry, so that the host reads their inverses off it.
std::vector<core::WorldCommand> table_merge_commands(core::WorldContext& world, const core::ComponentRegistry& registry,
                                                     std::span<const core::Entity> cells);

// The two directions a track is inserted along.
enum class TableAxis : std::uint8_t { column = 0, row = 1 };

// The commands that insert a new column (or row) at `position` (none, or past the count: after the last):
// cells at or after it move on by one, cells it falls strictly inside widen, new cells fill the slots the
// widened ones leave, the table grows right (or down) from its unmoved origin. The new track is the
// axis's average size when that exceeds 40, else 220 wide (120 high). Empty without a TableMeta, cells or
// a measurable grid. Only the new cells' ids are taken from the world; everything else stays as it was, so
// that the host reads the inverses of the commands off it and one undo restores the table.
std::vector<core::WorldCommand> table_change_commands(core::WorldContext& world, core::Entity table, TableAxis axis,
                                                      std::optional<std::uint64_t> position);

// Stores the cell's span (replacing one it has) and marks it changed; the world's error for a gone entity.
std::expected<void, core::WorldError> world_insert_table_cell_span(core::WorldContext& world, core::Entity cell,
                                                                   std::uint64_t row_span, std::uint64_t col_span);

// From `cursor` on, the next cell whose own column (or row) is `index`, with `cursor` left past it; none at
// the end. A merged cell counts only for the track its slot names, not for the others it spans.
std::optional<core::Entity> next_cell_in_row_or_column(std::span<const TableCellEntry> cells, std::size_t& cursor,
                                                       TableAxis axis, std::uint64_t index);

// From `cursor` on, the next entity of `entities` that is not among `removed`, with `cursor` left past it.
std::optional<core::Entity> next_entity_not_in(std::span<const core::Entity> entities, std::size_t& cursor,
                                               std::span<const core::Entity> removed);

}  // namespace quillmere::plugins::table
