// The grid measured from the cells, a whole table laid out at a new size, and a cell's text box fitted to
// the cell before editing.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/table/commands.hpp"
#include "quillmere/plugins/table/grid_model.hpp"
#include "table_grid_fixture.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using test::make_grid_table;
using test::MergedCell;

// The rect is 1.5 wider than the column it stands in, so a column of 40 reads as 41.5 here. The
// cell must have a Geometry.
float cell_width(const core::WorldContext& world, Entity cell) { return world.get<core::Geometry>(cell)->values[0]; }

struct PlacedGridCase {
  std::string name;
  std::vector<float> widths;
  std::vector<float> heights;
  // The outer left edge of the table, outline included. Three columns of 220 make an extent of
  // 661.5, so -330.75 centres the table on 0.
  float origin_x;
  float origin_y;
};

TEST(TableGridMeasure, APlacedGridMeasuresBackTheTracksItWasPlacedWith) {
  const std::vector<PlacedGridCase> cases = {
      {"the tool's 3 × 3", {220, 220, 220}, {120, 120, 120}, -330.75f, -180.75f},
      {"uneven tracks", {40, 95.5f, 300}, {41, 200}, 12.0f, -7.0f},
      {"one cell", {40}, {40}, 0.0f, 0.0f},
  };
  for (const PlacedGridCase& c : cases) {
    SCOPED_TRACE(c.name);
    core::WorldContext world;
    const auto table = make_grid_table(world, c.widths, c.heights, c.origin_x, c.origin_y);
    const auto grid = test::measure(world, table.table);
    ASSERT_TRUE(grid);
    ASSERT_EQ(grid->column_widths.size(), c.widths.size());
    ASSERT_EQ(grid->row_heights.size(), c.heights.size());
    // The tracks are worked back from the cells in floats, hence a tolerance instead of equality.
    for (std::size_t k = 0; k < c.widths.size(); ++k) EXPECT_NEAR(grid->column_widths[k], c.widths[k], 1e-3) << k;
    for (std::size_t k = 0; k < c.heights.size(); ++k) EXPECT_NEAR(grid->row_heights[k], c.heights[k], 1e-3) << k;
    EXPECT_NEAR(grid->origin_x, c.origin_x, 1e-3);
    EXPECT_NEAR(grid->origin_y, c.origin_y, 1e-3);
  }
}

TEST(TableGridMeasure, AColumnReachedOnlyByASpanningCellGetsWhatTheCellLeavesOver) {
  // Row 0: a cell spanning columns 0 and 1, then column 2. Row 1: columns 0 and 2 alone, so column 1 is
  // reached only by the spanning cell, which is 300 + 1.5 wide: column 1 gets 300 - 100.
  core::WorldContext world;
  auto table = make_grid_table(world, {100, 200, 80}, {60, 60}, 0, 0, {MergedCell{0, 0, 1, 2}});
  const Entity lone = table.at(1, 1);
  // With this cell gone, column 1 has no cell of its own left, while row 1 still has one each for
  // columns 0 and 2.
  world.despawn(lone);
  (void)world.insert_component(table.at(0, 0), core::Geometry{core::Geometry::rect, {301.5f, 61.5f, 0.0f}});
  const auto grid = test::measure(world, table.table);
  ASSERT_TRUE(grid);
  EXPECT_NEAR(grid->column_widths[0], 100.0f, 1e-3);
  EXPECT_NEAR(grid->column_widths[1], 200.0f, 1e-3);
  EXPECT_NEAR(grid->column_widths[2], 80.0f, 1e-3);

  // Narrower than the measured column beside it: the uncounted column still gets 40.
  (void)world.insert_component(table.at(0, 0), core::Geometry{core::Geometry::rect, {101.5f, 61.5f, 0.0f}});
  // The spanning cell now covers 101.5 - 1.5 = 100, and column 0 takes all of it. The 0 left over
  // is raised to 40, a constant, so the check can be exact.
  const auto narrow = test::measure(world, table.table);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(narrow->column_widths[1], 40.0f);
}

TEST(TableGridMeasure, AColumnNoCellCoversMeasuresForty) {
  core::WorldContext world;
  auto table = make_grid_table(world, {100, 150}, {60});
  // Only the cell goes. The measured grid must still have an entry for column 1, which then gets
  // the fallback of 40 and not 0.
  world.despawn(table.at(0, 1));
  const auto grid = test::measure(world, table.table);
  ASSERT_TRUE(grid);
  EXPECT_NEAR(grid->column_widths[0], 100.0f, 1e-3);
  EXPECT_EQ(grid->column_widths[1], 40.0f);
}

TEST(TableGridMeasure, AColSpanOfZeroIsMeasuredAsOneColumn) {
  core::WorldContext world;
  auto table = make_grid_table(world, {100, 150}, {60});
  (void)world.insert_component(table.at(0, 0), TableCellSpan{1, 0});
  // Read literally, a span of 0 would have the cell cover no column, and column 0 would come out
  // as an uncovered 40. Counted as 1, the cell still gives its own 100.
  const auto grid = test::measure(world, table.table);
  ASSERT_TRUE(grid);
  EXPECT_NEAR(grid->column_widths[0], 100.0f, 1e-3);
}

TEST(TableGridMeasure, AHugeClaimedGridMeasuresAsNoneWithoutSizingAnything) {
  struct Claim {
    std::string name;
    std::uint64_t rows;
    std::uint64_t cols;
  };
  // Each claim breaks a limit in its own way: 1,025 rows are few slots but too long a side, and
  // 257 × 256 = 65,792 slots are too many though neither side is long. The counts stand in the
  // table's component alone; there is just one real cell.
  const std::vector<Claim> claims = {
      {"2^40 columns", 1, std::uint64_t{1} << 40},
      {"1,025 rows", 1025, 1},
      {"more than 65,536 slots", 257, 256},
      {"2^64 - 1 both", ~std::uint64_t{0}, ~std::uint64_t{0}},
  };
  for (const Claim& claim : claims) {
    SCOPED_TRACE(claim.name);
    core::WorldContext world;
    auto table = make_grid_table(world, {100}, {60});
    (void)world.insert_component(table.table, TableMeta{claim.rows, claim.cols});
    EXPECT_FALSE(test::measure(world, table.table));
    const core::Transform before = *world.get<core::Transform>(table.at(0, 0));
    // A grid that gives no measurement cannot be resized either, so the call returns false and the
    // cell stays where it was.
    EXPECT_FALSE(resize_table(world, table.table, 500, 500));
    EXPECT_EQ(*world.get<core::Transform>(table.at(0, 0)), before);
  }
  // The largest grids still measure.
  core::WorldContext world;
  // 64 × 1,024 is exactly 65,536 slots, so the limit is reached without being passed. That one
  // real cell covers one slot of them does not hinder measuring.
  auto table = make_grid_table(world, {100}, {60});
  (void)world.insert_component(table.table, TableMeta{64, 1024});
  EXPECT_TRUE(test::measure(world, table.table));
}

TEST(TableTracks, ExtentAndCentresCountTheOuterStroke) {
  const std::vector<float> tracks{220, 100, 40};
  // 220 + 100 + 40 = 360, and half a stroke of 0.75 on each side adds 1.5, which is also all that
  // remains when there are no tracks.
  EXPECT_FLOAT_EQ(table_extent(tracks), 361.5f);
  EXPECT_FLOAT_EQ(table_extent({}), 1.5f);
  EXPECT_FLOAT_EQ(table_track_centre(10.0f, tracks, 0), 10.0f + 0.75f + 110.0f);
  EXPECT_FLOAT_EQ(table_track_centre(10.0f, tracks, 2), 10.0f + 0.75f + 320.0f + 20.0f);
}

TEST(TableResize, ThreeColumnsToSixtyWideBecomeFortyEachAndTheTableOneTwentyOneAndAHalf) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220, 220}, {120}, 0, 0);
  // Sixty less the 1.5 of stroke leaves 58.5, or 19.5 a column, which is under the minimum of 40.
  // Each column is raised to 40, so the table ends at 3 × 40 + 1.5 = 121.5, wider than asked. The
  // height asked for is the one it already has.
  ASSERT_TRUE(resize_table(world, table.table, 60, 121.5f));
  const auto grid = test::measure(world, table.table);
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->column_widths, (std::vector<float>{40, 40, 40}));
  const auto box = world.get<core::BoundingBox>(table.table);
  EXPECT_FLOAT_EQ(box->max.x - box->min.x, 121.5f);
  // The position is the table's centre, so holding the left edge at 0 moves it from 330.75 to
  // 60.75. Without a target the left edge is the one that stays.
  EXPECT_FLOAT_EQ(world.get<core::Transform>(table.table)->position.x, 121.5f / 2.0f) << "kept its left edge";
  for (std::uint64_t c = 0; c < 3; ++c) {
    EXPECT_FLOAT_EQ(cell_width(world, table.at(0, c)), 41.5f);
    const auto content = world.get<core::text::TextBoxContent>(table.at(0, c));
    EXPECT_FLOAT_EQ(content->width, 40.0f);
    EXPECT_TRUE(content->layout_dirty);
  }
  EXPECT_TRUE(world.changes.structure_changed);
}

// The target shows which edges moved. Where only the right or bottom edge differs from the table's
// present box, the left or top edge stays; where both edges of a direction moved, or neither did,
// the right or bottom edge stays.
TEST(TableResize, TheEdgeTheUserDidNotDragStays) {
  struct Drag {
    std::string name;
    TableTarget target;
    // When true, the right edge must end at the target's max_x, otherwise the left edge at its
    // min_x. The next flag does the same for bottom and top.
    bool keeps_right;
    bool keeps_bottom;
  };
  // The table spans 0 … 661.5 by 0 … 241.5.
  const std::vector<Drag> drags = {
      {"left edge dragged right, past the minimum", {600, 0, 661.5f, 241.5f}, true, true},
      {"right edge dragged left", {0, 0, 300, 241.5f}, false, true},
      {"both edges moved alike: right and bottom stay", {10, 10, 651.5f, 231.5f}, true, true},
      {"bottom edge dragged up", {0, 0, 661.5f, 150}, true, false},
  };
  for (const Drag& drag : drags) {
    SCOPED_TRACE(drag.name);
    core::WorldContext world;
    const auto table = make_grid_table(world, {220, 220, 220}, {120, 120}, 0, 0);
    // The first case asks for 661.5 - 600 = 61.5, too little for three columns of 40, so the table
    // comes out 121.5 wide. The target goes along with the size because a size alone does not tell
    // which edge to hold.
    const float width = std::max(drag.target.max_x - drag.target.min_x, 40.0f);
    const float height = std::max(drag.target.max_y - drag.target.min_y, 40.0f);
    ASSERT_TRUE(resize_table(world, table.table, width, height, drag.target));
    const auto grid = test::measure(world, table.table);
    ASSERT_TRUE(grid);
    const float right = grid->origin_x + table_extent(grid->column_widths);
    const float bottom = grid->origin_y + table_extent(grid->row_heights);
    if (drag.keeps_right) {
      EXPECT_NEAR(right, drag.target.max_x, 1e-2);
    } else {
      EXPECT_NEAR(grid->origin_x, drag.target.min_x, 1e-2);
    }
    if (drag.keeps_bottom) {
      EXPECT_NEAR(bottom, drag.target.max_y, 1e-2);
    } else {
      EXPECT_NEAR(grid->origin_y, drag.target.min_y, 1e-2);
    }
  }
  // Past the minimum the table is larger than asked, and grows away from the edge that stayed.
  core::WorldContext world;
  const auto table = make_grid_table(world, {220, 220, 220}, {120, 120}, 0, 0);
  ASSERT_TRUE(resize_table(world, table.table, 61.5f, 241.5f, TableTarget{600, 0, 661.5f, 241.5f}));
  const auto grid = test::measure(world, table.table);
  ASSERT_TRUE(grid);
  // The right edge holds at 661.5, so the surplus goes to the left: the origin is 540, not the 600
  // asked for.
  EXPECT_NEAR(grid->origin_x, 661.5f - 121.5f, 1e-3);
}

TEST(TableResize, AScaleFarFromOneIsFoldedIntoTheCellBeforeMeasuringANearOneIsNot) {
  struct ScaleCase {
    std::string name;
    core::Vec2 scale;
    float measured_width;  // of the column, before the resize scales it
  };
  // The scale applies to the whole rect of 101.5, and the 1.5 comes off afterwards: 203 - 1.5 =
  // 201.5 in the first case, about 101.551 - 1.5 = 100.051 in the second.
  const std::vector<ScaleCase> cases = {
      {"(2, 1) doubles the rect", {2.0f, 1.0f}, 2.0f * 101.5f - 1.5f},
      {"(1.0005, 1) is measured with its scale", {1.0005f, 1.0f}, 1.0005f * 101.5f - 1.5f},
  };
  for (const ScaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    core::WorldContext world;
    const auto table = make_grid_table(world, {100}, {60});
    const Entity cell = table.at(0, 0);
    world.get_mut<core::Transform>(cell)->scale = c.scale;
    // Resizing to the measured size leaves the tracks as measured.
    const float extent = c.measured_width + 1.5f;
    ASSERT_TRUE(resize_table(world, table.table, extent, 61.5f));
    // In both cases the scale ends at one and the rect carries the full size. A scale left beside
    // the enlarged rect would count twice.
    EXPECT_EQ(world.get<core::Transform>(cell)->scale, (core::Vec2{1.0f, 1.0f}));
    EXPECT_NEAR(cell_width(world, cell), extent, 1e-2);
  }
}

TEST(TableResize, ATableWithoutMetaOrCellsIsLeftAlone) {
  core::WorldContext world;
  const Entity bare = world.spawn();
  EXPECT_FALSE(resize_table(world, bare, 100, 100));
  const auto table = make_grid_table(world, {100}, {60});
  // The table keeps its meta but loses its one cell, so there is nothing to measure or to scale.
  world.despawn(table.at(0, 0));
  const core::Transform before = *world.get<core::Transform>(table.table);
  EXPECT_FALSE(resize_table(world, table.table, 300, 300));
  EXPECT_EQ(*world.get<core::Transform>(table.table), before);
}

TEST(CellTextFit, TheBoxFillsTheCellInsideItsOutline) {
  core::WorldContext world;
  const auto table = make_grid_table(world, {220}, {120});
  const Entity cell = table.at(0, 0);
  {
    // Each field set here differs from what the fit writes, so the matching checks below prove a
    // write. The block ends the mutable access before the fit runs.
    auto content = world.get_mut<core::text::TextBoxContent>(cell);
    content->width = 10;
    content->height.reset();
    content->origin = {3, 4};
    content->auto_fit = core::text::AutoFit::ShrinkToFit;
    content->single_line = true;
    content->layout_dirty = false;
  }
  // Cleared so that the change found at the end can only come from the fit.
  world.changes.clear();
  fit_cell_text_box(world, cell);
  const auto content = world.get<core::text::TextBoxContent>(cell);
  EXPECT_FLOAT_EQ(content->width, 220.0f);
  EXPECT_EQ(content->height, std::optional<float>(120.0f));
  EXPECT_EQ(content->origin, (core::text::TextPoint{0, 0}));
  EXPECT_EQ(content->auto_fit, core::text::AutoFit::None);
  EXPECT_EQ(content->resize_mode, core::text::ResizeMode::FixedFont);
  EXPECT_TRUE(content->overflow_clip);
  EXPECT_FALSE(content->single_line);
  EXPECT_TRUE(content->layout_dirty);
  EXPECT_TRUE(world.changes.changed_entities_of<core::text::TextBoxContent>().contains(cell));
}

TEST(CellTextFit, TheScrollGoesBackToTheTopOnlyWhenTheCellIsNotEdited) {
  for (const bool editing : {false, true}) {
    SCOPED_TRACE(editing ? "edited" : "not edited");
    core::WorldContext world;
    const auto table = make_grid_table(world, {220}, {120});
    const Entity cell = table.at(0, 0);
    // This first call brings the other fields to their fitted values, so the second can differ in
    // the scroll alone.
    fit_cell_text_box(world, cell);
    {
      auto content = world.get_mut<core::text::TextBoxContent>(cell);
      content->scroll_y = 30.0f;
      content->is_editing = editing;
      content->layout_dirty = false;
    }
    fit_cell_text_box(world, cell);
    const auto content = world.get<core::text::TextBoxContent>(cell);
    // An edited cell keeps its 30, so the text does not jump while someone types. The layout is
    // marked dirty only on a real change: here the scroll going from 30 to 0 in the cell that is
    // not edited.
    EXPECT_EQ(content->scroll_y, editing ? 30.0f : 0.0f);
    EXPECT_EQ(content->layout_dirty, !editing) << "nothing else differed";
  }
}

}  // namespace
}  // namespace quillmere::plugins::table
