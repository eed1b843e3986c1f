#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

namespace quillmere::renderer {
struct Host;
}

// The grid of a table as its cells' own geometry gives it, read through the table components' codecs, and
// the merge of selected cells into one. A table is a group whose members are cells; nothing stores column
// widths or row heights, so every use measures them from the cells.
namespace kavelo::app {

struct TableCellEntry {
  quillmere::core::Entity entity;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
};

// The table's cells with their grid slots: the stored slots when they cover the grid exactly once, else
// (when the count fits) slots by on-screen order, else the cells whose stored slot lies in the grid.
std::vector<TableCellEntry> collect_table_cells(const quillmere::renderer::Host& host, quillmere::core::Entity table,
                                                std::uint64_t rows, std::uint64_t cols);

struct TableGrid {
  std::vector<float> column_widths;
  std::vector<float> row_heights;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
};

// Column widths and row heights (each at least 40) averaged over the single-span cells, the tracks only
// spanning cells reach sized from them; none when no cell has both bounds and a transform.
std::optional<TableGrid> measure_table_grid(const quillmere::renderer::Host& host, std::uint64_t rows,
                                            std::uint64_t cols, std::span<const TableCellEntry> cells);

struct CellRect {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

// The area of a cell: the covered tracks (a span of 0 counts as 1, one past the grid is cut) plus the 1.5
// of the cells' stroke, from 0.75 past the tracks before it.
CellRect table_cell_rect(const TableGrid& grid, std::uint64_t col, std::uint64_t row, std::uint64_t col_span,
                         std::uint64_t row_span);

// Merges the selected cells of one table into the top-left one when together they cover a whole rectangle
// of the grid, as one undoable command list; the other cells are removed. Refused (nothing changes) for
// fewer than two live cells, cells of different tables, an L shape, a gap or a top-left slot that no
// selected cell starts on. True when merged.
bool merge_selected_table_cells(quillmere::renderer::Host& host, std::span<const std::uint64_t> element_ids);

}  // namespace kavelo::app
