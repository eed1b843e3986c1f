/*
 * Checks how a table's cells are found by their slots: the place a cell takes, the cells of a row
 * or column, whether a set of cells can merge, and whether a selection is a single cell. The
 * fixture ties the cells to their table by group membership and reads slots and spans in as JSON
 * through the registry, whose table codecs must be registered before that. The tests then call the
 * table's functions on the world directly, with no host or tool between, and compare entities by
 * row and column.
 */
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/component_registry.hpp"
#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using nlohmann::json;

// A table of 2 rows × 3 columns whose cells carry their slots, read in through the table's codecs.
class TableSelection : public ::testing::Test {
 protected:
  TableSelection() {
    register_table_factories(registry);
    table = world.spawn();
    (void)world.insert_component(table, core::EntityType{std::string(table_kind)});
    put(table, {{"type", meta_key}, {"rows", 2}, {"cols", 3}});
    for (unsigned row = 0; row < 2; ++row) {
      for (unsigned col = 0; col < 3; ++col) {
        const Entity cell = world.spawn();
        (void)world.insert_component(cell, core::EntityType{std::string(cell_kind)});
        (void)world.insert_component(cell, core::GroupMember{table});
        put(cell, {{"type", cell_key}, {"row", row}, {"col", col}});
        cells[row][col] = cell;
      }
    }
  }
  // Fails the test if the registry does not accept the JSON. The assert returns from this helper
  // only, so the caller goes on.
  void put(Entity entity, const json& component) { ASSERT_TRUE(registry.replace_component(world, entity, component)); }
  // Keeps the order given, which matters where whole lists are compared. Rows must be 0 or 1 and
  // columns 0 to 2.
  std::vector<Entity> pick(std::vector<std::pair<int, int>> places) const {
    std::vector<Entity> chosen;
    for (auto [row, col] : places) chosen.push_back(cells[row][col]);
    return chosen;
  }

  core::WorldContext world;
  core::ComponentRegistry registry;
  Entity table;
  Entity cells[2][3];
};

TEST_F(TableSelection, ACellsPlaceTakesTheLatestSpan) {
  const struct {
    const char* name;
    json cell;
    std::optional<json> span;
    std::optional<CellPlace> expected;
  } cases[] = {
      {"slot only", {{"type", cell_key}, {"row", 1}, {"col", 2}}, std::nullopt, CellPlace{1, 2, 1, 1}},
      {"spans made with", {{"type", cell_key}, {"row", 0}, {"col", 0}, {"rowSpan", 2}, {"colSpan", 3}}, std::nullopt,
       CellPlace{0, 0, 2, 3}},
      {"merged span", {{"type", cell_key}, {"row", 0}, {"col", 0}, {"rowSpan", 2}},
       json{{"type", cell_span_key}, {"rowSpan", 1}, {"colSpan", 2}}, CellPlace{0, 0, 1, 2}},
      {"span of 0 counts as 1", {{"type", cell_key}, {"row", 0}, {"col", 0}},
       json{{"type", cell_span_key}, {"rowSpan", 0}, {"colSpan", 0}}, CellPlace{0, 0, 1, 1}},
      {"negative and text slots read as 0", {{"type", cell_key}, {"row", -4}, {"col", "2"}}, std::nullopt,
       CellPlace{0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    // A new entity without a group, as the place depends on slot and span alone. In the merged
    // case the span component replaces both counts: 2 × 1 becomes 1 × 2, not the larger of each.
    const Entity entity = world.spawn();
    put(entity, c.cell);
    if (c.span) put(entity, *c.span);
    EXPECT_EQ(cell_place(world, entity), c.expected) << c.name;
  }
  EXPECT_EQ(cell_place(world, table), std::nullopt) << "the table itself is no cell";
}

TEST_F(TableSelection, ARowOrColumnIsItsCellsInGridOrder) {
  // False asks for a column, true for a row. An index outside the grid, such as row 5 of 2, gives
  // an empty list.
  EXPECT_EQ(row_or_column_cells(world, table, false, 1), pick({{0, 1}, {1, 1}}));
  EXPECT_EQ(row_or_column_cells(world, table, true, 1), pick({{1, 0}, {1, 1}, {1, 2}}));
  EXPECT_TRUE(row_or_column_cells(world, table, true, 5).empty());
  EXPECT_TRUE(row_or_column_cells(world, cells[0][0], true, 0).empty()) << "a cell has no cells";
}

TEST_F(TableSelection, CellsMergeOnlyWhenTheyFillTheirRectangle) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> cells;
    bool fill;
  } cases[] = {
      {"2x2 block", {{0, 0}, {0, 1}, {1, 0}, {1, 1}}, true},
      {"column pair", {{0, 2}, {1, 2}}, true},
      {"L shape", {{0, 0}, {0, 1}, {1, 0}}, false},
      {"gap in a row", {{0, 0}, {0, 2}}, false},
      {"single cell", {{1, 1}}, false},
      {"nothing", {}, false},
  };
  // The L shape has 3 cells in a rectangle of 4 slots, and the gapped row has 2 in one of 3. A
  // single cell fills its own slot but leaves nothing to merge.
  for (const auto& c : cases) EXPECT_EQ(cells_fill_rectangle(world, pick(c.cells)), c.fill) << c.name;
  const Entity orphan = world.spawn();
  // Slots (1, 2) and (0, 2) are the column pair accepted above, so it is the missing group that
  // makes the answer no.
  put(orphan, {{"type", cell_key}, {"row", 1}, {"col", 2}});
  EXPECT_FALSE(cells_fill_rectangle(world, std::vector<Entity>{orphan, cells[0][2]}))
      << "the first cell must belong to a table";
}

TEST_F(TableSelection, SpansThatWouldWrapFillNoRectangle) {
  // Unchecked, 2^63 × 2 wraps to 0 and the area of the pair would look like that of one slot plus one.
  const std::uint64_t half = std::uint64_t{1} << 63;
  put(cells[0][0], {{"type", cell_span_key}, {"rowSpan", half}, {"colSpan", 2}});
  put(cells[0][2], {{"type", cell_span_key}, {"rowSpan", std::numeric_limits<std::uint64_t>::max()}, {"colSpan", 1}});
  EXPECT_FALSE(cells_fill_rectangle(world, pick({{0, 0}, {0, 2}})));
  // One huge span is enough to refuse, even beside a plain cell of one slot.
  EXPECT_FALSE(cells_fill_rectangle(world, pick({{0, 0}, {0, 1}})));
}

TEST_F(TableSelection, OneCellOrOtherMemberOfATableIsACellSelection) {
  EXPECT_TRUE(is_cell_selection(world, pick({{1, 1}})));
  EXPECT_FALSE(is_cell_selection(world, pick({{1, 1}, {1, 2}})));
  EXPECT_FALSE(is_cell_selection(world, std::vector<Entity>{table}));
  // This entity has neither a type nor a slot: being a member of the table's group is enough.
  const Entity loose = world.spawn();
  (void)world.insert_component(loose, core::GroupMember{table});
  EXPECT_TRUE(is_cell_selection(world, std::vector<Entity>{loose}));
}

}  // namespace
}  // namespace quillmere::plugins::table
