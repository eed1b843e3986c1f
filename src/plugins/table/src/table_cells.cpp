/*
 * Answers questions about table cells: which slots a cell covers, which cells start in a given row
 * or column, whether a selection fills a rectangle, and whether it is a single cell. Cell data is
 * read as JSON through the component registry, so a missing or malformed number falls back to a
 * default instead of failing. cell_place turns that JSON into a slot with spans, and
 * cells_fill_rectangle builds its bounds and area from those places. Row and column lookup reads
 * the indices by a separate path, because it compares them exactly. The world is only read here.
 */
#include <algorithm>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/plugins/kind_traits.hpp"
#include "quillmere/plugins/table/commands.hpp"

namespace quillmere::plugins::table {

namespace {

using nlohmann::json;

// A non-negative JSON integer of a cell, saturated to 32 bits; else the default.
std::int64_t cell_count_or(const json& object, const char* key, std::int64_t fallback) {
  if (!object.is_object()) return fallback;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return fallback;
  // The sign is tested only on values held as signed: a large unsigned one could turn negative in
  // the int64 read and be refused by mistake.
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return fallback;
  const auto value = found->get<std::uint64_t>();
  // Saturating keeps a later sum such as row + row_span - 1 far inside 64 bits; 3000000000 becomes
  // 2147483647.
  return value > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())
             ? std::numeric_limits<std::int32_t>::max()
             : static_cast<std::int64_t>(value);
}

// A row or column index as stored, unsaturated, so that a slot past 2^31 still names its own line; else 0.
std::uint64_t line_index(const json& object, const char* key) {
  if (!object.is_object()) return 0;
  const auto found = object.find(key);
  if (found == object.end() || !found->is_number_integer()) return 0;
  if (!found->is_number_unsigned() && found->get<std::int64_t>() < 0) return 0;
  return found->get<std::uint64_t>();
}

// The group the entity belongs to, whatever its kind; callers check for themselves that it is a
// table.
std::optional<core::Entity> table_of(const core::WorldContext& world, core::Entity entity) {
  const auto member = world.get<core::GroupMember>(entity);
  if (!member) return std::nullopt;
  return member->group;
}

bool has_kind(const core::WorldContext& world, core::Entity entity, std::string_view kind) {
  const auto type = world.get<core::EntityType>(entity);
  return type && type->name == kind;
}

}  // namespace

void describe_table_kinds(core::KindTraits& traits) {
  for (const std::string_view kind : {table_kind, cell_kind}) traits.transform_in_json.emplace_back(kind);
  traits.grid_kinds.emplace_back(table_kind);
  traits.cell_kinds.emplace_back(cell_kind);
}

std::optional<CellPlace> cell_place(const core::ComponentRegistry& registry, const core::WorldContext& world,
                                    core::Entity entity) {
  const auto cell = registry.serialize_component(world, entity, cell_key);
  if (!cell || !cell->is_object()) return std::nullopt;
  CellPlace place;
  place.row = cell_count_or(*cell, "row", 0);
  place.col = cell_count_or(*cell, "col", 0);
  std::int64_t row_span = cell_count_or(*cell, "rowSpan", 1);
  std::int64_t col_span = cell_count_or(*cell, "colSpan", 1);
  // A merge records the span apart from the slot; it wins over the span the cell was made with.
  if (const auto span = registry.serialize_component(world, entity, cell_span_key); span && span->is_object()) {
    // The cell's own span is the fallback, so a record that names one direction leaves the other
    // alone: a cell with colSpan 3 and a record with only rowSpan 2 cover 2 rows by 3 columns.
    row_span = cell_count_or(*span, "rowSpan", row_span);
    col_span = cell_count_or(*span, "colSpan", col_span);
  }
  // A stored span of 0 counts as 1, so a cell covers at least its own slot.
  place.row_span = std::max<std::int64_t>(row_span, 1);
  place.col_span = std::max<std::int64_t>(col_span, 1);
  return place;
}

std::vector<core::Entity> row_or_column_cells(const core::ComponentRegistry& registry, const core::WorldContext& world,
                                              core::Entity table, bool row, std::uint64_t index) {
  struct Cell {
    core::Entity entity;
    std::uint64_t row = 0;
    std::uint64_t col = 0;
  };
  std::vector<Cell> cells;
  for (auto [entity, member] : world.query<const core::GroupMember>()) {
    if (member.group != table) continue;
    const auto meta = registry.serialize_component(world, entity, cell_key);
    if (!meta) continue;
    cells.push_back(Cell{entity, line_index(*meta, "row"), line_index(*meta, "col")});
  }
  // A chosen row comes out left to right and a chosen column top to bottom; cells that share a
  // slot keep the query's order.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const Cell& a, const Cell& b) { return a.row != b.row ? a.row < b.row : a.col < b.col; });
  std::vector<core::Entity> chosen;
  for (const Cell& cell : cells) {
    // Only the slot a cell starts in counts: one at row 1 that spans 2 rows is found for row 1,
    // not for row 2.
    if ((row ? cell.row : cell.col) == index) chosen.push_back(cell.entity);
  }
  return chosen;
}

bool cells_fill_rectangle(const core::ComponentRegistry& registry, const core::WorldContext& world,
                          std::span<const core::Entity> selection) {
  if (selection.size() < 2) return false;
  const auto table = table_of(world, selection.front());
  if (!table || !registry.serialize_component(world, *table, meta_key)) return false;
  std::int64_t first_row = std::numeric_limits<std::int64_t>::max();
  std::int64_t first_col = std::numeric_limits<std::int64_t>::max();
  std::int64_t last_row = std::numeric_limits<std::int64_t>::min();
  std::int64_t last_col = std::numeric_limits<std::int64_t>::min();
  std::int64_t area = 0;
  for (const core::Entity entity : selection) {
    const auto place = cell_place(registry, world, entity);
    // One entity without cell data refuses the whole selection; it is not skipped.
    if (!place) return false;
    first_row = std::min(first_row, place->row);
    first_col = std::min(first_col, place->col);
    last_row = std::max(last_row, place->row + place->row_span - 1);
    last_col = std::max(last_col, place->col + place->col_span - 1);
    area += place->row_span * place->col_span;
  }
  // Compares the summed slots with the bounding rectangle. Cells at (0,0) and (1,1) sum to 2
  // against 2 * 2 = 4 and fail; (0,0) beside a two-column cell at (0,1) gives 3 against 1 * 3.
  return area == (last_row - first_row + 1) * (last_col - first_col + 1);
}

// A direct member of a table counts even when its own kind is not the cell kind.
bool is_cell_selection(const core::WorldContext& world, std::span<const core::Entity> selection) {
  if (selection.size() != 1) return false;
  if (has_kind(world, selection.front(), cell_kind)) return true;
  const auto parent = table_of(world, selection.front());
  return parent && has_kind(world, *parent, table_kind);
}

}  // namespace quillmere::plugins::table
