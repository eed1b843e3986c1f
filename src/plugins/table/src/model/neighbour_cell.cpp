#include <algorithm>
#include <iterator>
#include <optional>
#include <vector>

#include "model/saturating.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"

namespace quillmere::plugins::table {

namespace {

struct Slot {
  std::uint64_t row = 0;
  std::uint64_t col = 0;
};

// The slot the key points to; none past the top or left edge and for keys other than the arrows. Leaving
// rightward or downward starts past the cell's span, so a merged cell is left as a whole.
std::optional<Slot> target_slot(const CellPlace& from, std::string_view key) {
  if (key == "ArrowLeft") {
    if (from.col == 0) return std::nullopt;
    return Slot{from.row, from.col - 1};
  }
  if (key == "ArrowRight") return Slot{from.row, add_saturating(from.col, from.col_span)};
  if (key == "ArrowUp") {
    if (from.row == 0) return std::nullopt;
    return Slot{from.row - 1, from.col};
  }
  if (key == "ArrowDown") return Slot{add_saturating(from.row, from.row_span), from.col};
  return std::nullopt;
}

bool covers(const CellPlace& place, Slot slot) {
  return place.row <= slot.row && slot.row < add_saturating(place.row, place.row_span) && place.col <= slot.col &&
         slot.col < add_saturating(place.col, place.col_span);
}

// The table a cell belongs to, with its size; none for a cell outside a table or a table without its meta.
struct OwningTable {
  core::Entity table;
  TableMeta size;
};

std::optional<OwningTable> owning_table(const core::WorldContext& world, core::Entity cell) {
  const auto member = world.get<core::GroupMember>(cell);
  if (!member) return std::nullopt;
  const auto meta = world_get_table_meta(world, member->group);
  if (!meta) return std::nullopt;
  return OwningTable{member->group, *meta};
}

}  // namespace

std::optional<core::Entity> neighbour_cell(const core::WorldContext& world, core::Entity cell,
                                           std::string_view arrow_key) {
  const auto from = cell_place(world, cell);
  if (!from) return std::nullopt;
  const auto owner = owning_table(world, cell);
  if (!owner) return std::nullopt;
  const auto& [table, size] = *owner;
  const auto target = target_slot(*from, arrow_key);
  if (!target || target->row >= size.rows || target->col >= size.cols) return std::nullopt;

  const std::vector<TableCellEntry> cells = collect_table_cells(world, table, size.rows, size.cols);
  for (const TableCellEntry& entry : cells) {
    if (entry.row == target->row && entry.col == target->col) return entry.entity;
  }
  for (const TableCellEntry& entry : cells) {
    CellPlace place = cell_place(world, entry.entity).value_or(CellPlace{});
    // The slot the collection gave the cell, which differs from the stored one when the grid was repaired.
    place.row = entry.row;
    place.col = entry.col;
    if (covers(place, *target)) return entry.entity;
  }
  return std::nullopt;
}

std::optional<core::Entity> tab_order_cell(const core::WorldContext& world, core::Entity cell, bool backwards) {
  const auto owner = owning_table(world, cell);
  if (!owner) return std::nullopt;
  const auto& [table, size] = *owner;
  std::vector<TableCellEntry> cells = collect_table_cells(world, table, size.rows, size.cols);
  std::sort(cells.begin(), cells.end(), [](const TableCellEntry& a, const TableCellEntry& b) {
    if (a.row != b.row) return a.row < b.row;
    if (a.col != b.col) return a.col < b.col;
    return a.entity.to_bits() < b.entity.to_bits();
  });
  const auto found = std::find_if(cells.begin(), cells.end(), [&](const TableCellEntry& entry) { return entry.entity == cell; });
  if (found == cells.end()) return std::nullopt;
  if (backwards) {
    if (found == cells.begin()) return std::nullopt;
    return std::prev(found)->entity;
  }
  const auto next = std::next(found);
  if (next == cells.end()) return std::nullopt;
  return next->entity;
}

}  // namespace quillmere::plugins::table
