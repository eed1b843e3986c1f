// A table's element data: the input read as each of "table.meta", "table.cell" and "table.cell.span",
// written, and read again to the same JSON; then, read onto a table with one cell, the structure queries
// must answer without sizing anything by the claimed grid.
#include <memory>
#include <string>

#include "element_round_trip.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace {

namespace table = quillmere::plugins::table;
using quillmere::core::ComponentRegistry;
using quillmere::core::Entity;
using quillmere::core::WorldContext;

// The value is taken by copy, so the "type" written here does not reach the next key's turn.
// Stamping it on lets one input object be tried as each kind of record; a value that is no object
// goes to the reader as it came.
void check_round_trip(const ComponentRegistry& registry, nlohmann::json value, std::string_view key) {
  if (value.is_object()) value["type"] = std::string(key);
  const auto first = kavelo::fuzz::read_and_write(registry, value, key);
  if (!first) return;
  // The record passes through its text before each new read. The first writing may differ from the
  // input and from the second; what must hold still is the second against the third.
  const auto second = kavelo::fuzz::read_and_write(registry, nlohmann::json::parse(first->dump()), key);
  if (!second) kavelo::fuzz::fail("a written table record no longer reads");
  const auto third = kavelo::fuzz::read_and_write(registry, nlohmann::json::parse(second->dump()), key);
  if (!third || *third != *second) kavelo::fuzz::fail("writing and reading again changed the table record");
}

// One object serves as both the grid's meta and the cell's slot, so a single input sets the
// claimed size and the cell's place in it.
void check_queries(const ComponentRegistry& registry, const nlohmann::json& value) {
  if (!value.is_object()) return;
  WorldContext world;
  const Entity grid = world.spawn();
  const Entity cell = world.spawn();
  nlohmann::json meta = value;
  meta["type"] = std::string(table::meta_key);
  nlohmann::json slot = value;
  slot["type"] = std::string(table::cell_key);
  // Both components must have been accepted: the meta is dereferenced below without a check.
  if (!registry.create_component(world, grid, meta) || !registry.create_component(world, cell, slot)) return;
  (void)world.insert_component(cell, quillmere::core::GroupMember{grid});
  (void)world.insert_component(cell, quillmere::core::Transform{});
  const table::TableMeta size = *table::world_get_table_meta(world, grid);
  const auto cells = table::collect_table_cells(world, grid, size.rows, size.cols);
  if (cells.size() > 1) kavelo::fuzz::fail("one cell was collected twice");
  for (const table::TableCellEntry& entry : cells) {
    // Rows and columns count from 0, so with 2 rows a cell at row 2 is already outside.
    if (entry.row >= size.rows || entry.col >= size.cols) kavelo::fuzz::fail("a collected slot lies outside the grid");
  }
  (void)table::measure_table_grid(world, size.rows, size.cols, cells);
  // The same cell twice, to put a duplicate through the rectangle query.
  const std::vector<Entity> pair{cell, cell};
  (void)table::cells_fill_rectangle(world, pair);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = quillmere::core::json_decode::parse_outside_json(kavelo::fuzz::as_text(data, size));
  if (!value) return 0;
  auto registry = ComponentRegistry::with_core_factories();
  table::register_table_factories(registry);
  for (const std::string_view key : {table::meta_key, table::cell_key, table::cell_span_key}) {
    check_round_trip(registry, *value, key);
  }
  check_queries(registry, *value);
  return 0;
}
