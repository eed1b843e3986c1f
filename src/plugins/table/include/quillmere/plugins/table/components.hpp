#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "quillmere/core/ecs/entity.hpp"

// The names and plain records of tables. A table is a group (kind "table") whose members are cells (kind
// "table-cell"), each a rect shape that carries its grid slot; nothing stores column widths or row heights,
// so every use measures them from the cells.
namespace quillmere::plugins::table {

inline constexpr std::string_view table_kind = "table";
inline constexpr std::string_view cell_kind = "table-cell";
// Registry keys: the table's size, a cell's slot (with the spans it was made with), a cell's later span.
inline constexpr std::string_view meta_key = "table.meta";
inline constexpr std::string_view cell_key = "table.cell";
inline constexpr std::string_view cell_span_key = "table.cell.span";

// Where a cell sits and how many tracks it covers; a missing span, or one of 0, counts as 1.
struct CellPlace {
  std::int64_t row = 0;
  std::int64_t col = 0;
  std::int64_t row_span = 1;
  std::int64_t col_span = 1;
  friend bool operator==(const CellPlace&, const CellPlace&) = default;
};

struct TableCellEntry {
  core::Entity entity;
  std::uint64_t row = 0;
  std::uint64_t col = 0;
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
