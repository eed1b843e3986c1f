/*
 * Answers questions about selected cells: where a cell sits, which cells a row or column holds,
 * and whether a selection is a full rectangle or a single cell. Slots and spans are read from the
 * components at each call and nothing is kept between calls. The rectangle test uses saturating
 * sums, because the figures may be as large as 64 bits allow.
 */
#include <algorithm>
#include <limits>

#include "model/saturating.hpp"
#include "model/table_kinds.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/plugins/table/commands.hpp"

namespace quillmere::plugins::table {

namespace {

std::optional<core::Entity> group_of(const core::WorldContext& world, core::Entity entity) {
  const auto member = world.get<core::GroupMember>(entity);
  if (!member) return std::nullopt;
  return member->group;
}

}  // namespace

void describe_table_kinds(core::KindTraits& traits) {
  for (const std::string_view kind : {table_kind, cell_kind}) traits.transform_in_json.emplace_back(kind);
  traits.grid_kinds.emplace_back(table_kind);
  traits.cell_kinds.emplace_back(cell_kind);
}

// An entity without a slot has no place, even when it carries a span.
std::optional<CellPlace> cell_place(const core::WorldContext& world, core::Entity entity) {
  CellPlace place;
  {
    const auto meta = world_get_table_cell_meta(world, entity);
    if (!meta) return std::nullopt;
    place.row = meta->row;
    place.col = meta->col;
  }
  if (const auto span = world_get_table_cell_span(world, entity)) {
    // A stored span of 0 counts as 1, so callers may subtract 1 from a span without wrapping below
    // zero.
    place.row_span = std::max<std::uint64_t>(span->row_span, 1);
    place.col_span = std::max<std::uint64_t>(span->col_span, 1);
  }
  return place;
}

std::vector<core::Entity> row_or_column_cells(const core::WorldContext& world, core::Entity table, bool row,
                                              std::uint64_t index) {
  std::vector<TableCellEntry> cells;
  for (auto [entity, member, meta] : world.query<const core::GroupMember, const TableCellMeta>()) {
    if (member.group == table) cells.push_back(TableCellEntry{entity, meta.row, meta.col});
  }
  // The query gives no slot order, so the cells are put in row order, then column order. Being
  // stable, the sort leaves cells that claim the same slot in the order the query met them.
  std::stable_sort(cells.begin(), cells.end(), [](const TableCellEntry& a, const TableCellEntry& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  std::vector<core::Entity> chosen;
  std::size_t cursor = 0;
  const TableAxis axis = row ? TableAxis::row : TableAxis::column;
  while (const auto cell = next_cell_in_row_or_column(cells, cursor, axis, index)) chosen.push_back(*cell);
  return chosen;
}

// Compares the area the cells cover with the area of the box around them. A cell at (0, 0)
// spanning two columns plus cells at (1, 0) and (1, 1) cover 2 + 1 + 1 = 4, and the box is 2 by 2,
// so they fill it; without the last cell it is 3 against 4.
bool cells_fill_rectangle(const core::WorldContext& world, std::span<const core::Entity> selection) {
  if (selection.size() < 2) return false;
  const auto table = group_of(world, selection.front());
  if (!table || !world_get_table_meta(world, *table)) return false;
  std::uint64_t first_row = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t first_col = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t last_row = 0;
  std::uint64_t last_col = 0;
  std::uint64_t area = 0;
  for (const core::Entity entity : selection) {
    const auto place = cell_place(world, entity);
    if (!place) return false;
    first_row = std::min(first_row, place->row);
    first_col = std::min(first_col, place->col);
    // The last row is inclusive: a cell at row 2 spanning 3 rows ends at 2 + 3 - 1 = 4.
    last_row = std::max(last_row, add_saturating(place->row, place->row_span - 1));
    last_col = std::max(last_col, add_saturating(place->col, place->col_span - 1));
    area = add_saturating(area, multiply_saturating(place->row_span, place->col_span));
  }
  // A saturated figure cannot describe a real rectangle of cells.
  if (last_row == saturated || last_col == saturated || area == saturated) {
    return false;
  }
  // Both ends are below 2^64 - 1 here, so adding 1 cannot wrap, and a product that saturates
  // cannot equal the area.
  return area == multiply_saturating(last_row - first_row + 1, last_col - first_col + 1);
}

bool is_cell_selection(const core::WorldContext& world, std::span<const core::Entity> selection) {
  if (selection.size() != 1) return false;
  if (has_entity_kind(world, selection.front(), cell_kind)) return true;
  const auto parent = group_of(world, selection.front());
  return parent && has_entity_kind(world, *parent, table_kind);
}

}  // namespace quillmere::plugins::table
