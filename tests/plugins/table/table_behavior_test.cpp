// How tables and cells answer the select tool and containers: capabilities, hit tests, resizing a cell
// alone or the table as a whole, and the neighbouring cell the arrow keys lead to.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"
#include "table_behavior.hpp"
#include "table_grid_fixture.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using core::Vec2;
using test::make_grid_table;
using test::MergedCell;

// One class answers for both kinds of element, and the variant chosen here decides which. The
// tests can share these constants because the world and the entity are passed in with each call
// that needs them.
const TableBehavior table_variant{TableBehavior::Variant::Table};
const TableBehavior cell_variant{TableBehavior::Variant::Cell};

TEST(TableBehaviorAnswers, TheTableIsOneRigidElementACellHasNoHandlesAndStaysPut) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220}, {120});
  const Entity cell = table.at(0, 0);
  struct Row {
    std::string name;
    const TableBehavior* behavior;
    Entity entity;
    // One flag drives several checks: moving, resizing and joining the selection bounds go
    // together, and has_text is expected to be its opposite. A kind of element that breaks this
    // pairing needs a field of its own.
    bool capable;
    std::uint8_t handles;
    std::optional<std::string> text_key;
  };
  const std::vector<Row> rows = {
      {"table", &table_variant, table.table, true, 0, std::nullopt},
      {"cell", &cell_variant, cell, false, 3, "shape"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const TableBehavior& b = *row.behavior;
    EXPECT_EQ(b.can_move(world, row.entity), row.capable);
    EXPECT_EQ(b.can_resize(world, row.entity), row.capable);
    EXPECT_EQ(b.joins_selection_bounds(world, row.entity), row.capable);
    EXPECT_EQ(b.handle_mode(world, row.entity), row.handles);
    EXPECT_TRUE(b.resizes_by_size(world, row.entity));
    EXPECT_TRUE(b.uses_own_size_resize(0));
    EXPECT_EQ(b.text_component_type(), row.text_key);
    EXPECT_EQ(b.has_text(world, row.entity), !row.capable);
  }
  // The flag changes the table's answer from three component types to none. These are vector
  // comparisons, so the order of the names matters as well as the names.
  EXPECT_EQ(table_variant.resized_component_types(true),
            (std::vector<std::string>{"bounds", "table.meta", "group.members"}));
  EXPECT_EQ(table_variant.resized_component_types(false), std::vector<std::string>{});
  EXPECT_EQ(cell_variant.resized_component_types(false), std::vector<std::string>{"shape"});
  EXPECT_EQ(table_variant.snapshot_component_types(),
            (std::vector<std::string>{"transform", "bounds", "table.meta", "group.members"}));
  EXPECT_EQ(cell_variant.snapshot_component_types(),
            (std::vector<std::string>{"shape", "transform", "bounds", "table.meta"}));
}

// Tracks of 220 by 120 put the cell's edges about 110 and 60 from its centre, while the inserted
// box reaches 200 and 20. A point 50 below the centre is therefore in the rect only, and one 150
// to the right is in the box only, so each probe tells the two apart.
TEST(TableBehaviorHit, ACellIsHitByItsRectNotItsBoundingBox) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220}, {120});
  const Entity cell = table.at(0, 0);
  // A box that disagrees with the rect: wider, and not as tall.
  const core::BoundingBox box{{-200, -20}, {200, 20}};
  (void)world.insert_component(cell, box);
  // Copied out of the world, as is the position taken from it, so the probes and the hit tests
  // work from the same values.
  const core::Transform transform = *world.get<core::Transform>(cell);
  const Vec2 centre = transform.position;
  struct Probe {
    std::string name;
    Vec2 point;
    bool hit;
  };
  const std::vector<Probe> probes = {
      {"inside the rect, outside the box", {centre.x, centre.y + 50}, true},
      {"outside the rect, inside the box", {centre.x + 150, centre.y}, false},
      {"the centre", centre, true},
  };
  for (const Probe& probe : probes) {
    SCOPED_TRACE(probe.name);
    EXPECT_EQ(cell_variant.hit_test(probe.point, transform, box, world, cell, 0.0f), probe.hit);
  }
  // The table has no Geometry: its box is what is hit.
  const core::Transform table_transform = *world.get<core::Transform>(table.table);
  const core::BoundingBox table_box = *world.get<core::BoundingBox>(table.table);
  EXPECT_TRUE(table_variant.hit_test(table_transform.position, table_transform, table_box, world, table.table, 0.0f));
  EXPECT_FALSE(table_variant.hit_test({-5, -5}, table_transform, table_box, world, table.table, 0.0f));
}

// The row and col name the starting slot. An empty expected means that the key leads nowhere,
// which is different from leading back to the same cell.
struct NeighbourCase {
  std::string name;
  std::uint64_t row;
  std::uint64_t col;
  std::string key;
  std::optional<std::pair<std::uint64_t, std::uint64_t>> expected;
};

// Slot (1, 1) is the middle of the table, so it has a neighbour on all four sides. The edge rows
// show that arrows do not wrap: right from (1, 2) gives nothing, not (1, 0) or (2, 0). Enter and
// Tab give nothing even from the middle.
TEST(TableNeighbour, ArrowsMoveOneSlotInsideAThreeByThreeTable) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220, 220}, {120, 120, 120});
  using Slot = std::pair<std::uint64_t, std::uint64_t>;
  const std::vector<NeighbourCase> cases = {
      {"right", 1, 1, "ArrowRight", Slot{1, 2}},
      {"left", 1, 1, "ArrowLeft", Slot{1, 0}},
      {"up", 1, 1, "ArrowUp", Slot{0, 1}},
      {"down", 1, 1, "ArrowDown", Slot{2, 1}},
      {"right from the last column", 1, 2, "ArrowRight", std::nullopt},
      {"down from the last row", 2, 0, "ArrowDown", std::nullopt},
      {"up from row 0", 0, 1, "ArrowUp", std::nullopt},
      {"left from column 0", 1, 0, "ArrowLeft", std::nullopt},
      {"Enter", 1, 1, "Enter", std::nullopt},
      {"Tab", 1, 1, "Tab", std::nullopt},
  };
  for (const NeighbourCase& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = cell_variant.neighbour_for_key(world, table.at(c.row, c.col), c.key);
    if (!c.expected) {
      EXPECT_EQ(found, std::nullopt);
    } else {
      EXPECT_EQ(found, table.at(c.expected->first, c.expected->second));
    }
  }
  // Neighbours belong to cells; the table variant answers with none for the table entity.
  EXPECT_EQ(table_variant.neighbour_for_key(world, table.table, "ArrowRight"), std::nullopt);
}

// The merged cell starts at (0, 0) and covers rows 0 and 1 and columns 0 and 1. Leaving it adds
// the span to its first slot: right goes to column 0 + 2 in row 0, and down to row 0 + 2 in column
// 0. Entering looks up the cell that covers the target slot, not the one that starts there.
TEST(TableNeighbour, AMergedCellIsLeftPastItsSpanAndEnteredFromAnySlotItCovers) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220, 220}, {120, 120, 120}, 0, 0, {MergedCell{0, 0, 2, 2}});
  const Entity merged = table.at(0, 0);
  EXPECT_EQ(cell_variant.neighbour_for_key(world, merged, "ArrowRight"), table.at(0, 2));
  EXPECT_EQ(cell_variant.neighbour_for_key(world, merged, "ArrowDown"), table.at(2, 0));
  EXPECT_EQ(cell_variant.neighbour_for_key(world, table.at(1, 2), "ArrowLeft"), merged) << "it covers (1, 1)";
  // Up from (2, 1) targets slot (1, 1), which lies inside the merged cell although that cell
  // starts at (0, 0).
  EXPECT_EQ(cell_variant.neighbour_for_key(world, table.at(2, 1), "ArrowUp"), merged);
}

// Both spans are set to the largest 64-bit value. Added to slot 0 it gives that same value, far
// beyond the two rows and columns, so there is no neighbour. One more step would wrap to 0, a slot
// that does exist, so additions on this path must not overflow.
TEST(TableNeighbour, ASpanNearTheLimitDoesNotWrapToASmallSlot) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220}, {120, 120});
  (void)world.insert_component(table.at(0, 0), TableCellSpan{~std::uint64_t{0}, ~std::uint64_t{0}});
  EXPECT_EQ(cell_variant.neighbour_for_key(world, table.at(0, 0), "ArrowRight"), std::nullopt);
  EXPECT_EQ(cell_variant.neighbour_for_key(world, table.at(0, 0), "ArrowDown"), std::nullopt);
}

// The search needs both the cell's slot and the table's own data. The second check starts from (0,
// 1), whose slot was not removed, so its empty answer comes from the missing table data.
TEST(TableNeighbour, ACellWithoutASlotOrATableHasNone) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220}, {120});
  (void)world.remove_component<TableCellMeta>(table.at(0, 0));
  EXPECT_EQ(cell_variant.neighbour_for_key(world, table.at(0, 0), "ArrowRight"), std::nullopt);
  (void)world.remove_component<TableMeta>(table.table);
  EXPECT_EQ(cell_variant.neighbour_for_key(world, table.at(0, 1), "ArrowLeft"), std::nullopt);
}

TEST(TableBehaviorResize, ACellResizedAloneKeepsFortyByFortyAtLeastAndItsPosition) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220}, {120});
  const Entity cell = table.at(0, 0);
  const Entity other = table.at(0, 1);
  // A copy by value, so the later comparison is with the state before the resize and not with the
  // same object.
  const core::Transform other_before = *world.get<core::Transform>(other);
  // An uneven scale is set first so that its reset can be seen. If it stayed, a stored width of 40
  // would be stretched to 80.
  world.get_mut<core::Transform>(cell)->scale = {2.0f, 0.5f};
  const Vec2 position = world.get<core::Transform>(cell)->position;

  // The width of 10 is raised to 40 and the height of 300 is kept. The box is relative to the
  // cell's position, so it becomes half of each on either side: 20 and 150. The text box is 1.5
  // smaller than the cell on each axis, which gives 38.5 and 298.5.
  cell_variant.set_size(10, 300, false, world, cell);
  EXPECT_EQ(world.get<core::Geometry>(cell)->values[0], 40.0f);
  EXPECT_EQ(world.get<core::Geometry>(cell)->values[1], 300.0f);
  EXPECT_EQ(*world.get<core::BoundingBox>(cell), (core::BoundingBox{{-20, -150}, {20, 150}}));
  EXPECT_EQ(world.get<core::Transform>(cell)->scale, (Vec2{1, 1}));
  EXPECT_EQ(world.get<core::Transform>(cell)->position, position);
  EXPECT_FLOAT_EQ(world.get<core::text::TextBoxContent>(cell)->width, 38.5f);
  EXPECT_EQ(world.get<core::text::TextBoxContent>(cell)->height, std::optional<float>(298.5f));
  EXPECT_EQ(*world.get<core::Transform>(other), other_before) << "only the cell changes";

  // The rectangle is 100 by 20, so the height is raised to 40. It lies at (500, 500), far from the
  // cell, which makes any use of its place visible in the position check.
  EXPECT_TRUE(cell_variant.set_size_from_rect(core::Rect{500, 500, 600, 520}, false, world, cell));
  EXPECT_EQ(world.get<core::Geometry>(cell)->values[0], 100.0f);
  EXPECT_EQ(world.get<core::Geometry>(cell)->values[1], 40.0f);
  EXPECT_EQ(world.get<core::Transform>(cell)->position, position) << "a rectangle gives the size, not the place";
}

// The minimum of 40 applies to the column, and the table's box is 1.5 wider than its tracks: 40 +
// 1.5 = 41.5. The rectangle's height of 121.5 is likewise the row of 120 plus 1.5, so only the
// width is put to the test.
TEST(TableBehaviorResize, TheTableResizedToARectangleThirtyWideIsGivenForty) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220}, {120}, 0, 0);
  ASSERT_TRUE(table_variant.resize_to_rect(core::Rect{0, 0, 30, 121.5f}, 0, world, table.table));
  // The grid is measured again from the world after the resize, so the checks see what was stored
  // and not just what the call returned.
  const auto grid = test::measure(world, table.table);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->column_widths, std::vector<float>{40});
  // With the right edge dragged, the left one must hold still: the additional width goes to the
  // right, and the origin stays at 0.
  EXPECT_NEAR(grid->origin_x, 0.0f, 1e-3) << "the right edge was dragged";
  const auto box = world.get<core::BoundingBox>(table.table);
  EXPECT_FLOAT_EQ(box->max.x - box->min.x, 41.5f);
}

// The table variant returns false from each of the three text calls. The cell's content is copied
// beforehand, so a call that passed the edit on to the first cell would show in its blocks or its
// editing flag.
TEST(TableBehaviorEditing, EditingWithTextOnTheTableItselfIsRefusedAndTouchesNoCell) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220}, {120});
  const core::text::TextBoxContent before = *world.get<core::text::TextBoxContent>(table.at(0, 0));
  EXPECT_FALSE(table_variant.edit_with_text(world, table.table, std::string("x")));
  EXPECT_FALSE(table_variant.caret_at_edge(world, table.table, "ArrowRight"));
  EXPECT_FALSE(table_variant.replace_selection(world, table.table, "x"));
  const auto after = world.get<core::text::TextBoxContent>(table.at(0, 0));
  EXPECT_FALSE(after->is_editing);
  EXPECT_EQ(after->blocks, before.blocks);
}

TEST(TableBehaviorEditing, EditingACellFitsItsTextBoxFirst) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220}, {120});
  const Entity cell = table.at(0, 0);
  // The width is made stale on purpose. Editing has to bring it back to the column's 220 before
  // the text is laid out, or lines would break at a width of 10.
  world.get_mut<core::text::TextBoxContent>(cell)->width = 10;
  EXPECT_TRUE(cell_variant.edit_with_text(world, cell, std::string("Привет")));
  const auto content = world.get<core::text::TextBoxContent>(cell);
  EXPECT_TRUE(content->is_editing);
  EXPECT_FLOAT_EQ(content->width, 220.0f);
  // The text is read back from the blocks as plain text. Its letters take two bytes each in UTF-8,
  // so this also shows that none is cut in half on the way in.
  EXPECT_EQ(core::text::blocks_to_plain_text(content->blocks), "Привет");
}

}  // namespace
}  // namespace quillmere::plugins::table
