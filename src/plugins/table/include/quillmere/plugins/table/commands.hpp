#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::core {
class ComponentRegistry;
struct KindTraits;
struct WorldContext;
}  // namespace quillmere::core
namespace quillmere::renderer {
struct Host;
}

// What the application asks of tables: the cells of a row or column, whether a selection of cells can be
// merged, and the merge itself. Every table component is read through its codec in the registry, so a
// field that is missing or of the wrong type gives its default and never fails.
namespace quillmere::plugins::table {

// Tables and their cells keep their transforms in their JSON; a table is a grid whose members are cells.
void describe_table_kinds(core::KindTraits& traits);

// The slot and spans of a cell; none for an entity without a cell component.
std::optional<CellPlace> cell_place(const core::ComponentRegistry& registry, const core::WorldContext& world,
                                    core::Entity entity);

// The cells of the table's row (or column) `index`, in row-major grid order; empty when it has none.
std::vector<core::Entity> row_or_column_cells(const core::ComponentRegistry& registry, const core::WorldContext& world,
                                              core::Entity table, bool row, std::uint64_t index);

// At least two cells, the first a member of a table, that together fill a whole rectangle of the grid.
bool cells_fill_rectangle(const core::ComponentRegistry& registry, const core::WorldContext& world,
                          std::span<const core::Entity> selection);

// One selected entity that is a cell or any other member of a table.
bool is_cell_selection(const core::WorldContext& world, std::span<const core::Entity> selection);

// The table's cells with their grid slots: the stored slots when they cover the grid exactly once, else
// (when the count fits) slots by on-screen order, else the cells whose stored slot lies in the grid.
std::vector<TableCellEntry> collect_table_cells(const renderer::Host& host, core::Entity table, std::uint64_t rows,
                                                std::uint64_t cols);

// Column widths and row heights (each at least 40) averaged over the single-span cells, the tracks only
// spanning cells reach sized from them; none when no cell has both bounds and a transform.
std::optional<TableGrid> measure_table_grid(const renderer::Host& host, std::uint64_t rows, std::uint64_t cols,
                                            std::span<const TableCellEntry> cells);

// The area of a cell: the covered tracks (a span of 0 counts as 1, one past the grid is cut) plus the 1.5
// of the cells' stroke, from 0.75 past the tracks before it.
CellRect table_cell_rect(const TableGrid& grid, std::uint64_t col, std::uint64_t row, std::uint64_t col_span,
                         std::uint64_t row_span);

// Merges the selected cells of one table into the top-left one when together they cover a whole rectangle
// of the grid, as one undoable command list; the other cells are removed. Refused (nothing changes) for
// fewer than two live cells, cells of different tables, an L shape, a gap or a top-left slot that no
// selected cell starts on. True when merged.
bool merge_selected_table_cells(renderer::Host& host, std::span<const std::uint64_t> element_ids);

}  // namespace quillmere::plugins::table
