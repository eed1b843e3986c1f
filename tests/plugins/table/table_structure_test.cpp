/*
 * Checks how a table's cells are read back from the entity store and where a cell's rectangle
 * falls in the grid. The fixture spawns a table first, because a cell names its table and joins
 * that table's member list. `collect` then passes the stored grid size to `collect_table_cells`,
 * and the entries are compared with a hand-built list. When the cell count equals rows × cols,
 * entries come sorted by row and column, renumbered by screen position if the stored slots are
 * unusable. Otherwise the placed cells come in the order found.
 */
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quillmere/core/components/entity_type.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/components.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;

// A table entity and its cells, written straight into the world as the codecs would leave them.
class TableStructure : public ::testing::Test {
 protected:
  // Starts with an empty member list, since `add_cell` appends to that list through an unchecked
  // pointer.
  Entity make_table(std::uint64_t rows, std::uint64_t cols) {
    const Entity table = world.spawn();
    (void)world.insert_component(table, core::EntityType{std::string(table_kind)});
    (void)world.insert_component(table, TableMeta{rows, cols});
    (void)world.insert_component(table, core::GroupMembers{});
    return table;
  }
  // Defaults describe a cell with no slot record, at the screen origin, that the table's member
  // list names.
  struct CellSpec {
    std::optional<TableCellMeta> slot;
    float x = 0.0f;
    float y = 0.0f;
    // False leaves the cell out of the table's member list; its own link to the table is written
    // either way.
    bool listed = true;
  };
  Entity add_cell(Entity table, const CellSpec& spec) {
    const Entity cell = world.spawn();
    (void)world.insert_component(cell, core::EntityType{std::string(cell_kind)});
    (void)world.insert_component(cell, core::GroupMember{table});
    core::Transform transform;
    transform.position = {spec.x, spec.y};
    (void)world.insert_component(cell, transform);
    if (spec.slot) (void)world.insert_component(cell, *spec.slot);
    if (spec.listed) world.get_mut<core::GroupMembers>(table)->members.push_back(cell);
    return cell;
  }
  // A cell at its slot, placed on screen where a 220 × 120 grid puts it.
  Entity add_grid_cell(Entity table, std::uint64_t row, std::uint64_t col) {
    // Slot (1, 2) lands at x 440, y 120: columns run along x and rows along y.
    return add_cell(table, {TableCellMeta{row, col}, 220.0f * static_cast<float>(col), 120.0f * static_cast<float>(row)});
  }
  // The table must carry its size record, because the result of the lookup is dereferenced
  // unchecked.
  std::vector<TableCellEntry> collect(Entity table) {
    const auto meta = world_get_table_meta(world, table);
    const TableMeta size = *meta;
    return collect_table_cells(world, table, size.rows, size.cols);
  }

  core::WorldContext world;
};

// A cell and a table each lack the other's record, so asking the wrong one must give an empty
// answer, not a default value.
TEST_F(TableStructure, AccessorsAnswerOnlyForTheLiveEntityThatCarriesTheRecord) {
  const Entity table = make_table(2, 3);
  const Entity cell = add_cell(table, {TableCellMeta{1, 2}});
  (void)world.insert_component(cell, TableCellSpan{2, 1});
  EXPECT_EQ(*world_get_table_meta(world, table), (TableMeta{2, 3}));
  EXPECT_EQ(*world_get_table_cell_meta(world, cell), (TableCellMeta{1, 2}));
  EXPECT_EQ(*world_get_table_cell_span(world, cell), (TableCellSpan{2, 1}));
  EXPECT_FALSE(world_get_table_meta(world, cell));
  EXPECT_FALSE(world_get_table_cell_meta(world, table));
  EXPECT_FALSE(world_get_table_cell_span(world, table));

  ASSERT_TRUE(world.despawn(table));
  const Entity successor = world.spawn();
  // The rest of the test depends on this: the old and new entities share an index, so only the
  // remainder of the identifier can tell them apart.
  ASSERT_EQ(successor.index, table.index) << "the freed slot is taken again";
  (void)world.insert_component(successor, TableMeta{5, 5});
  EXPECT_FALSE(world_get_table_meta(world, table));
  EXPECT_FALSE(borrow_table_meta_column(world.world, table)) << "a stale identifier reads nothing of the new entity";
  EXPECT_EQ(*borrow_table_meta_column(world.world, successor), (TableMeta{5, 5}));

  core::WorldContext bare;
  EXPECT_FALSE(borrow_table_meta_column(bare.world, bare.spawn())) << "a store without the column";
}

TEST_F(TableStructure, AWellFormedTableComesBackSortedByRowThenColumn) {
  const Entity table = make_table(3, 3);
  std::vector<TableCellEntry> expected;
  // Slot 7 is row 2, column 1. The shuffled order keeps plain member order from passing as sorted
  // order.
  for (const int slot : {7, 2, 4, 0, 8, 5, 1, 6, 3}) {
    const auto row = static_cast<std::uint64_t>(slot / 3);
    const auto col = static_cast<std::uint64_t>(slot % 3);
    // Screen positions disagree with the slots, so a renumbering would show.
    expected.push_back({add_cell(table, {TableCellMeta{row, col}, -10.0f * slot, -10.0f * slot}), row, col});
  }
  // With three columns, row * 3 + col gives back the slot number, so the expected list runs from 0
  // to 8.
  std::sort(expected.begin(), expected.end(),
            [](const TableCellEntry& a, const TableCellEntry& b) { return a.row * 3 + a.col < b.row * 3 + b.col; });
  EXPECT_EQ(collect(table), expected);
}

// Each case has exactly rows × cols cells (9, 4 and 2) but one unusable slot, which is what brings
// in the screen positions. In the second case two cells store (1, 1); the one shown at x 0, y 120
// must come back as (1, 0).
TEST_F(TableStructure, UnusableSlotsAreRenumberedByScreenPositionAndNotWrittenBack) {
  const struct {
    const char* name;
    std::uint64_t rows, cols;
    // Stored slot (none: the record was removed) and the slot the cell's screen position gives.
    std::vector<std::pair<std::optional<TableCellMeta>, TableCellMeta>> cells;
  } cases[] = {
      {"one slot record removed",
       3,
       3,
       {{TableCellMeta{2, 2}, {2, 2}}, {TableCellMeta{0, 1}, {0, 1}}, {std::nullopt, {1, 0}}, {TableCellMeta{0, 0}, {0, 0}},
        {TableCellMeta{1, 1}, {1, 1}}, {TableCellMeta{2, 0}, {2, 0}}, {TableCellMeta{0, 2}, {0, 2}},
        {TableCellMeta{1, 2}, {1, 2}}, {TableCellMeta{2, 1}, {2, 1}}}},
      {"two cells claim one slot",
       2,
       2,
       {{TableCellMeta{0, 0}, {0, 0}}, {TableCellMeta{1, 1}, {1, 0}}, {TableCellMeta{0, 1}, {0, 1}},
        {TableCellMeta{1, 1}, {1, 1}}}},
      {"slot outside the grid",
       1,
       2,
       {{TableCellMeta{0, 7}, {0, 1}}, {TableCellMeta{0, 0}, {0, 0}}}},
  };
  for (const auto& c : cases) {
    core::WorldContext fresh;
    // Gives each case an empty world, so no cells carry over from the case before.
    world = std::move(fresh);
    const Entity table = make_table(c.rows, c.cols);
    std::vector<TableCellEntry> expected;
    for (const auto& [stored, shown] : c.cells) {
      // The cell keeps the stored slot, wrong or absent, while its position is computed from the
      // slot it should be given.
      const Entity cell = add_cell(table, {stored, 220.0f * static_cast<float>(shown.col), 120.0f * static_cast<float>(shown.row)});
      expected.push_back({cell, shown.row, shown.col});
    }
    std::sort(expected.begin(), expected.end(), [](const TableCellEntry& a, const TableCellEntry& b) {
      return a.row != b.row ? a.row < b.row : a.col < b.col;
    });
    EXPECT_EQ(collect(table), expected) << c.name;
    // Reading must not repair the data: each cell still has the slot it was stored with, or still
    // has none. Member i is case cell i because `add_cell` appends in order.
    for (std::size_t i = 0; i < c.cells.size(); ++i) {
      const Entity cell = world.get<core::GroupMembers>(table)->members[i];
      const auto meta = world_get_table_cell_meta(world, cell);
      EXPECT_EQ(meta ? std::optional<TableCellMeta>(*meta) : std::nullopt, c.cells[i].first) << c.name << " cell " << i;
    }
  }
}

// The span leaves three cells in a 2 × 2 grid. Three is not four, so the entries are neither
// sorted nor renumbered, and the bottom right cell stays first.
TEST_F(TableStructure, AMergedTableGivesItsPlacedCellsInMemberOrder) {
  const Entity table = make_table(2, 2);
  const Entity right_bottom = add_grid_cell(table, 1, 1);
  const Entity merged = add_grid_cell(table, 0, 0);
  (void)world.insert_component(merged, TableCellSpan{2, 1});
  const Entity right_top = add_grid_cell(table, 0, 1);
  EXPECT_EQ(collect(table), (std::vector<TableCellEntry>{{right_bottom, 1, 1}, {merged, 0, 0}, {right_top, 0, 1}}));
}

// Membership is decided by the cell's own link to its table. The member list supplies the order,
// but can neither add a foreign cell nor hide one it omits.
TEST_F(TableStructure, CellsAreFoundByTheirGroupAndOnlyForTheirOwnTable) {
  const Entity table = make_table(1, 3);
  const Entity other = make_table(1, 1);
  const Entity listed = add_grid_cell(table, 0, 0);
  const Entity unlisted = add_cell(table, {TableCellMeta{0, 1}, 220.0f, 0.0f, false});
  // Its slot (0, 2) is the one still free in the first table, so accepting it by mistake would
  // look like a complete row of three.
  const Entity foreign = add_cell(other, {TableCellMeta{0, 2}, 440.0f, 0.0f, false});
  world.get_mut<core::GroupMembers>(table)->members.push_back(foreign);
  // A listed member that is neither typed as a cell nor carries a slot: some other element of the group.
  const Entity label = world.spawn();
  (void)world.insert_component(label, core::GroupMember{table});
  (void)world.insert_component(label, core::Transform{});
  world.get_mut<core::GroupMembers>(table)->members.push_back(label);
  world.get_mut<core::GroupMembers>(table)->members.push_back(listed);  // listed twice
  EXPECT_EQ(collect(table), (std::vector<TableCellEntry>{{listed, 0, 0}, {unlisted, 0, 1}}));

  (void)world.remove_component<core::GroupMembers>(table);
  EXPECT_EQ(collect(table), (std::vector<TableCellEntry>{{listed, 0, 0}, {unlisted, 0, 1}}))
      << "without a member list, the cells naming the table";
}

// With zero rows and columns even slot (0, 0) lies outside the grid, and a cell without a slot has
// none to be given.
TEST_F(TableStructure, AnEmptyGridHasNoCells) {
  const Entity table = make_table(0, 0);
  add_grid_cell(table, 0, 0);
  add_cell(table, {std::nullopt});
  EXPECT_TRUE(collect(table).empty());
}

TEST_F(TableStructure, AHugeClaimedGridAnswersWithItsActualCells) {
  // The shift starts from a 64-bit one because a plain int is too narrow for it. The product of
  // the two sizes, 2^80, does not fit in 64 bits either, so cells have to be counted without
  // relying on it.
  const std::uint64_t huge = std::uint64_t{1} << 40;
  const Entity table = make_table(huge, huge);
  std::vector<TableCellEntry> expected;
  for (std::uint64_t row = 0; row < 3; ++row) {
    for (std::uint64_t col = 0; col < 3; ++col) expected.push_back({add_grid_cell(table, row, col), row, col});
  }
  EXPECT_EQ(collect(table), expected);
  EXPECT_EQ(measure_table_grid(world, huge, huge, expected), std::nullopt) << "tracks are never sized by the claim";
}

TEST_F(TableStructure, AGridSizeWhoseProductWrapsToTheCellCountIsNoMatch) {
  // 5 × 3689348814741910325 is 2^64 + 9: wrapped, it would claim nine slots for these nine cells and
  // renumber them along one endless row.
  const Entity table = make_table(5, 3689348814741910325u);
  std::vector<TableCellEntry> expected;
  for (std::uint64_t i = 0; i < 9; ++i) {
    // The clash makes the stored slots unusable, so a false match of the counts would set off the
    // renumbering and change the result. Both claims on (0, 0) are expected back.
    const std::uint64_t row = i == 8 ? 0 : i / 3;  // the last one shares the first one's slot
    const std::uint64_t col = i == 8 ? 0 : i % 3;
    expected.push_back({add_grid_cell(table, row, col), row, col});
  }
  EXPECT_EQ(collect(table), expected) << "the placed cells as found";
}

// Three cells fill the 1 × 3 grid but have no slots, so positions should decide. NaN compares
// false both ways and gives no order, which leaves the found order to number them.
TEST_F(TableStructure, NotANumberPositionsKeepTheirFoundOrder) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Entity table = make_table(1, 3);
  const Entity a = add_cell(table, {std::nullopt, nan, nan});
  const Entity b = add_cell(table, {std::nullopt, nan, nan});
  const Entity c = add_cell(table, {std::nullopt, nan, nan});
  EXPECT_EQ(collect(table), (std::vector<TableCellEntry>{{a, 0, 0}, {b, 0, 1}, {c, 0, 2}}));
}

// A rectangle is centre x, centre y, width, height. Column 1 starts at 220, so its centre is 220 +
// 110 + 0.75 = 330.75 and its width 220 + 1.5 = 221.5. The values are all quarters, which floats
// hold exactly, so plain equality works.
TEST(TableCellRect, CoversItsTracksPlusTheStroke) {
  const std::vector<float> widths{220, 220, 220};
  const std::vector<float> heights{120, 120};
  const struct {
    const char* name;
    // Column comes before row here and in `table_cell_rect`, the reverse of the row-first slot
    // records.
    std::uint64_t col, row, col_span, row_span;
    CellRect expected;
  } cases[] = {
      {"one slot", 1, 0, 1, 1, {330.75f, 60.75f, 221.5f, 121.5f}},
      {"two columns", 1, 0, 2, 1, {440.75f, 60.75f, 441.5f, 121.5f}},
      {"span past the edge is cut", 2, 0, 5, 1, {550.75f, 60.75f, 221.5f, 121.5f}},
      {"span of 0 counts as 1", 0, 1, 0, 0, {110.75f, 180.75f, 221.5f, 121.5f}},
      {"both rows", 0, 0, 1, 2, {110.75f, 120.75f, 221.5f, 241.5f}},
      {"largest span does not wrap", 1, 0, std::numeric_limits<std::uint64_t>::max(), 1, {440.75f, 60.75f, 441.5f, 121.5f}},
  };
  for (const auto& c : cases) {
    // For the largest span, 1 + (2^64 − 1) would wrap to 0; the span must instead be cut to the
    // two columns left, 440 + 1.5 wide.
    EXPECT_EQ(table_cell_rect(0, 0, widths, heights, c.col, c.row, c.col_span, c.row_span), c.expected) << c.name;
  }
  EXPECT_EQ(table_cell_rect(10, -5, widths, heights, 0, 0, 1, 1), (CellRect{120.75f, 55.75f, 221.5f, 121.5f}))
      << "measured from the origin";
}

}  // namespace
}  // namespace quillmere::plugins::table
