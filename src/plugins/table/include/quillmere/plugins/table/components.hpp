#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

// The records of tables. A table is a group (kind "table") whose members are cells (kind "table-cell"),
// each a rect shape that carries its grid slot; nothing stores column widths or row heights, so every use
// measures them from the cells.
namespace quillmere::plugins::table {

inline constexpr std::string_view table_kind = "table";
inline constexpr std::string_view cell_kind = "table-cell";

// On the table entity: the size of its grid. Either count may be 0, and a count is only a claim: it is
// never used to size memory, since a "table.meta" from outside may claim 2^64 - 1 rows.
struct TableMeta {
  static constexpr std::string_view type_path = "quillmere_plugin_table::components::TableMeta";
  static constexpr std::string_view registry_key = "table.meta";
  std::uint64_t rows = 1;
  std::uint64_t cols = 1;
  friend constexpr bool operator==(const TableMeta&, const TableMeta&) = default;
};

// On every cell: the grid slot of its top-left corner, numbered from 0 (top row, left column). Nothing
// keeps it inside the table's grid; readers clip.
struct TableCellMeta {
  static constexpr std::string_view type_path = "quillmere_plugin_table::components::TableCellMeta";
  static constexpr std::string_view registry_key = "table.cell";
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  friend constexpr bool operator==(const TableCellMeta&, const TableCellMeta&) = default;
};

// On a merged cell: the tracks it covers downward and rightward from its slot. A cell without one covers
// one slot, and a span of 0 counts as 1.
struct TableCellSpan {
  static constexpr std::string_view type_path = "quillmere_plugin_table::components::TableCellSpan";
  static constexpr std::string_view registry_key = "table.cell.span";
  std::uint64_t row_span = 1;
  std::uint64_t col_span = 1;
  friend constexpr bool operator==(const TableCellSpan&, const TableCellSpan&) = default;
};

inline constexpr std::string_view meta_key = TableMeta::registry_key;
inline constexpr std::string_view cell_key = TableCellMeta::registry_key;
inline constexpr std::string_view cell_span_key = TableCellSpan::registry_key;

// Where a cell sits and how many tracks it covers, spans of 0 already counted as 1.
struct CellPlace {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  std::uint64_t row_span = 1;
  std::uint64_t col_span = 1;
  friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

// One cell of a table as collect_table_cells gives it: its slot always lies inside the grid.
struct TableCellEntry {
  core::Entity entity;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
  friend bool operator==(const TableCellEntry&, const TableCellEntry&) = default;
};

// The border drag under way, as its latest step left it: the named tool state "table.resize.preview",
// replaced at every step of the drag.
inline constexpr std::string_view table_resize_preview_state = "table.resize.preview";
struct TableResizePreview {
  core::Entity table;
  std::uint32_t handle_id = 0;
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const TableResizePreview&, const TableResizePreview&) = default;
};

struct TableGrid {
  std::vector<float> column_widths;
  std::vector<float> row_heights;
  float origin_x = 0.0f;
  float origin_y = 0.0f;
};

struct CellRect {
  float center_x = 0.0f;
  float center_y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  friend bool operator==(const CellRect&, const CellRect&) = default;
};

}  // namespace quillmere::plugins::table
