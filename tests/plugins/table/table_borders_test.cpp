// Dragging a table's column and row borders through the cells' behaviour: which border the pointer finds,
// the drag rule on a measured grid, the live preview of a drag step (the cells, the table and what is
// attached to the cells) and the finish that writes the layout. Most cases use a default 3 × 3 table made
// at (0, 0): columns 220 and rows 120 from the origin (-330.75, -180.75).

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geometry/grid_placer.hpp"
#include "geometry/table_borders.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behavior.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "table_behavior.hpp"
#include "table_grid_fixture.hpp"

namespace quillmere::plugins::table {
namespace {

using core::Entity;
using core::Vec2;

// A border is named by the track before it, so index 2 of three columns is the table's right edge.
// The ids carry the axis in the top byte and the index in the low bits: column_border(2) is
// 0x1000002, row_border(0) is 0x2000000.
constexpr std::uint32_t column_border(std::uint32_t index) { return border_handle_id(border_axis_column, index, false); }
constexpr std::uint32_t row_border(std::uint32_t index) { return border_handle_id(border_axis_row, index, false); }
// The edge before column 0 has no track in front of it, so a leading flag tells it apart from the
// border after column 0: 0x1010000.
constexpr std::uint32_t column_leading_edge = border_handle_id(border_axis_column, 0, true);

const TableBehavior cell_behavior{TableBehavior::Variant::Cell};
const TableBehavior table_behavior{TableBehavior::Variant::Table};

class DefaultTable : public ::testing::Test {
 protected:
  // With 1.5 of stroke around the tracks, the borders lie 0.75 in from the outer edge: columns at
  // -330, -110, 110 and 330, rows at -180, -60, 60 and 180. The expected values below build on
  // these.
  DefaultTable() : grid(test::make_grid_table(world, {220, 220, 220}, {120, 120, 120}, -330.75f, -180.75f)) {}

  // Asks the centre cell unless told otherwise, even for borders that cell does not touch, as the
  // search covers the whole table's grid.
  std::optional<core::ElementHandle> handle_at(Vec2 pointer, float zoom = 1.0f, std::optional<Entity> cell = {}) {
    const Entity asked = cell.value_or(grid.at(1, 1));
    return cell_behavior.handle_at_point(pointer, *world.get<core::Transform>(asked),
                                         *world.get<core::BoundingBox>(asked), world, asked, zoom);
  }

  // A drag step with its attached-element overrides, as the select tool runs it on every move.
  void drag_step(std::uint32_t handle_id, Vec2 point, Entity cell) {
    // map_point leaves the point alone and works by its side effects: it stores the resize preview
    // in the interaction and overrides the transforms of the cells and the table.
    const Vec2 mapped = cell_behavior.map_point(handle_id, point, world, cell, interaction, 1.0f);
    EXPECT_EQ(mapped, point) << "the step never moves the point";
    // kind_list_b gets no interaction, so it works out the attached elements' transforms from the
    // world, the handle and the point, and its caller has to store them.
    const auto followers = cell_behavior.kind_list_b(world, cell, handle_id, point);
    ASSERT_TRUE(followers);
    for (const core::HandleFollower& follower : *followers) {
      interaction.set_transform_override(follower.entity, follower.transform);
    }
  }

  bool finish(std::uint32_t handle_id, Vec2 point, Entity cell) {
    return cell_behavior.apply_handle_edit(handle_id, point, world, cell, interaction, 1.0f);
  }

  // Reads the layout back from the components, not from the preview. EXPECT is used since ASSERT
  // cannot stand in a function that returns a value.
  TableGrid measured() {
    auto measured = test::measure(world, grid.table);
    EXPECT_TRUE(measured);
    return measured.value_or(TableGrid{});
  }

  // Declared before grid because members are initialised in this order and the constructor builds
  // the table inside world.
  core::WorldContext world;
  core::InteractionState interaction;
  test::GridTable grid;
};

// ---- The border under the pointer ----

TEST_F(DefaultTable, TheNearestBorderWithinSixScreenPixels) {
  struct Case {
    const char* name;
    Vec2 pointer;
    float zoom;
    std::optional<core::ElementHandle> expected;
  };
  // The dragged axis snaps to the border while the other coordinate follows the pointer, so (334,
  // 10) gives (330, 10). The reach is 6 divided by the zoom: -103.9 is 6.1 from the border at -110
  // and misses. With both axes in reach the smaller distance decides: (-105, -59) is 5 from a
  // column border and 1 from a row border.
  const Case cases[] = {
      {"the border after column 0", {-110.2f, 0}, 1.0f, core::ElementHandle{{-110, 0}, 0x1000000, 13}},
      {"the leading edge", {-335, 0}, 1.0f, core::ElementHandle{{-330, 0}, 0x1010000, 13}},
      {"the last border is the right edge", {334, 10}, 1.0f, core::ElementHandle{{330, 10}, 0x1000002, 13}},
      {"the top edge", {0, -184}, 1.0f, core::ElementHandle{{0, -180}, 0x2010000, 15}},
      {"a nearer row border wins", {-105, -59}, 1.0f, core::ElementHandle{{-105, -60}, 0x2000000, 15}},
      {"a column border wins a tie with a row border", {-110, -60}, 1.0f, core::ElementHandle{{-110, -60}, 0x1000000, 13}},
      {"out of reach at zoom 1", {-103.9f, 0}, 1.0f, std::nullopt},
      {"no columns above the table", {-110, -187.5f}, 1.0f, std::nullopt},
      // Zoom 0.05 counts as 0.1: 60 world units. From (-50, 0) column border -110 and row border -60 are both
      // 60 away, and the column wins; half a unit further the row border alone is in reach.
      {"at zoom 0.05 the reach is 60", {-50, 0}, 0.05f, core::ElementHandle{{-110, 0}, 0x1000000, 13}},
      {"past 60 at zoom 0.05", {-49.5f, 0}, 0.05f, core::ElementHandle{{-49.5f, -60}, 0x2000000, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(handle_at(c.pointer, c.zoom), c.expected);
  }
}

// A border belongs to the table, so the cell asked makes no difference. The table's own variant
// stays inert throughout: no handle, an unchanged point, an empty follower list, no edit and no
// override.
TEST_F(DefaultTable, EveryCellAnswersForItsTableAndTheTableItselfForNothing) {
  EXPECT_EQ(handle_at({-110, 0}, 1.0f, grid.at(2, 2)), handle_at({-110, 0}, 1.0f, grid.at(0, 0)));
  EXPECT_FALSE(table_behavior.handle_at_point({-110, 0}, *world.get<core::Transform>(grid.table),
                                              *world.get<core::BoundingBox>(grid.table), world, grid.table, 1.0f));
  EXPECT_EQ(table_behavior.map_point(column_border(0), {-60, 0}, world, grid.table, interaction, 1.0f), (Vec2{-60, 0}));
  EXPECT_TRUE(table_behavior.kind_list_b(world, grid.table, column_border(0), {-60, 0})->empty());
  EXPECT_FALSE(table_behavior.apply_handle_edit(column_border(0), {-60, 0}, world, grid.table, interaction, 1.0f));
  EXPECT_TRUE(interaction.transform_overrides.empty());
}

TEST_F(DefaultTable, CellsWithoutBoundsOfferNoBorder) {
  for (const auto& slot : grid.slots) (void)world.remove_component<core::BoundingBox>(*slot);
  const Entity cell = grid.at(0, 0);
  EXPECT_FALSE(cell_behavior.handle_at_point({-110, 0}, *world.get<core::Transform>(cell), core::BoundingBox{}, world,
                                             cell, 1.0f));
}

// ---- The drag rule ----

TEST(BorderDragRule, TracksFollowTheDraggedBorderDownTo40) {
  struct Case {
    const char* name;
    std::uint32_t handle_id;
    Vec2 point;
    bool changed;
    std::vector<float> widths;
    std::vector<float> heights;
    float origin_x;
    float origin_y;
  };
  // A border's new place sets the size of the track before it: column 0 ends at -110, so a pointer
  // at -60 adds 50 and gives 270, while y is ignored. The leading edge moves the origin instead
  // and keeps column 0's far side at -110. Dragged to 0 it would leave a negative width, so the
  // width stops at 40 and the origin at -110 - 40 - 0.75 = -150.75. A refused drag leaves the grid
  // as it was.
  const Case cases[] = {
      {"50 right", column_border(0), {-60, 7}, true, {270, 220, 220}, {120, 120, 120}, -330.75f, -180.75f},
      {"500 left stops at 40", column_border(0), {-610, 0}, true, {40, 220, 220}, {120, 120, 120}, -330.75f, -180.75f},
      {"the right edge", column_border(2), {340, 0}, true, {220, 220, 230}, {120, 120, 120}, -330.75f, -180.75f},
      {"the leading edge 30 right", column_leading_edge, {-300, 0}, true, {190, 220, 220}, {120, 120, 120}, -300.75f,
       -180.75f},
      {"the leading edge past the far side", column_leading_edge, {0, 0}, true, {40, 220, 220}, {120, 120, 120},
       -150.75f, -180.75f},
      {"a row border", row_border(1), {0, 80}, true, {220, 220, 220}, {120, 140, 120}, -330.75f, -180.75f},
      {"an index not below cols", column_border(3), {400, 0}, false, {220, 220, 220}, {120, 120, 120}, -330.75f,
       -180.75f},
      {"an axis of neither kind", border_handle_id(3, 0, false), {-60, 0}, false, {220, 220, 220}, {120, 120, 120},
       -330.75f, -180.75f},
      {"a point that is no number", column_border(0), {NAN, 0}, false, {220, 220, 220}, {120, 120, 120}, -330.75f,
       -180.75f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh grid for each case, since the drag changes it in place.
    TableGrid grid{{220, 220, 220}, {120, 120, 120}, -330.75f, -180.75f};
    EXPECT_EQ(apply_border_drag(grid, c.handle_id, c.point), c.changed);
    EXPECT_EQ(grid.column_widths, c.widths);
    EXPECT_EQ(grid.row_heights, c.heights);
    EXPECT_EQ(grid.origin_x, c.origin_x);
    EXPECT_EQ(grid.origin_y, c.origin_y);
  }
}

// The placer must give the very same floats as table_cell_rect, not merely close ones; with
// fractional tracks, a sum taken in another order or precision could show.
TEST(GridPlacer, GivesTheRectanglesOfTableCellRect) {
  const TableGrid grid{{220.3f, 41.7f, 133.1f}, {120.9f, 77.7f}, -330.6f, 18.2f};
  const GridPlacer placer(grid);
  struct Slot {
    std::uint64_t col, row, col_span, row_span;
  };
  // Besides plain slots there are a block over several tracks, spans of 0, a span running past the
  // last column, and a slot wholly outside the three columns and two rows.
  const Slot slots[] = {{0, 0, 1, 1}, {2, 1, 1, 1}, {1, 0, 2, 2}, {0, 1, 0, 0}, {2, 0, 5, 1}, {3, 2, 1, 1}};
  for (const Slot& s : slots) {
    SCOPED_TRACE(testing::Message() << s.col << "," << s.row << " over " << s.col_span << "x" << s.row_span);
    EXPECT_EQ(placer.rect(s.col, s.row, s.col_span, s.row_span),
              table_cell_rect(grid.origin_x, grid.origin_y, grid.column_widths, grid.row_heights, s.col, s.row,
                              s.col_span, s.row_span));
  }
}

// ---- Preview and finish ----

TEST_F(DefaultTable, ADragStepPreviewsTheCellsAndTheTableAndTheFinishCommitsIt) {
  const Entity pressed = grid.at(1, 1);
  // Cleared first, so that the clean check after the step sees only what the preview did.
  world.changes.clear();
  drag_step(column_border(0), {-60, 3}, pressed);

  const auto* preview = interaction.tool_state<TableResizePreview>(table_resize_preview_state);
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(*preview, (TableResizePreview{grid.table, column_border(0), -60, 3}));
  const auto first = interaction.transform_override(grid.at(0, 0));
  ASSERT_TRUE(first);
  // Column 0 grows from 220 to 270, so the cell is 271.5 wide with its stroke and its centre goes
  // to -195. The preview does not resize the cell but stretches its stored width of 221.5 by 271.5
  // / 221.5.
  EXPECT_FLOAT_EQ(first->position.x, -330.75f + 271.5f / 2.0f);
  EXPECT_FLOAT_EQ(first->scale.x * 221.5f, 271.5f) << "drawn at the new width";
  EXPECT_FLOAT_EQ(first->scale.y, 1.0f);
  const auto moved = interaction.transform_override(grid.at(2, 1));
  ASSERT_TRUE(moved);
  EXPECT_FLOAT_EQ(moved->position.x, 50.0f) << "columns to the right move with the border";
  EXPECT_FLOAT_EQ(moved->scale.x, 1.0f);
  const auto whole = interaction.transform_override(grid.table);
  ASSERT_TRUE(whole);
  // The whole table is 3 × 220 + 50 + 1.5 = 711.5 wide from the same left edge, so its centre is
  // -330.75 + 355.75 = 25.
  EXPECT_FLOAT_EQ(whole->position.x, 25.0f);
  EXPECT_TRUE(world.changes.is_clean()) << "the preview leaves the components alone";
  EXPECT_FLOAT_EQ(measured().column_widths[0], 220.0f);

  ASSERT_TRUE(finish(column_border(0), {-60, 3}, pressed));
  const TableGrid after = measured();
  EXPECT_NEAR(after.column_widths[0], 270.0f, 1e-3);
  EXPECT_NEAR(after.column_widths[1], 220.0f, 1e-3);
  EXPECT_NEAR(after.column_widths[2], 220.0f, 1e-3);
  EXPECT_FLOAT_EQ(after.origin_x, -330.75f);
  // The finish writes real sizes in place of the preview's stretch: the stored scale is 1, the
  // geometry takes 271.5 with the stroke and the text box 270 without it. A stretch stored on top
  // of the new size would widen the cell twice.
  EXPECT_EQ(world.get<core::Transform>(grid.at(0, 0))->scale, (Vec2{1, 1}));
  EXPECT_NEAR(world.get<core::Geometry>(grid.at(0, 0))->values[0], 271.5f, 1e-3);
  EXPECT_NEAR(world.get<core::text::TextBoxContent>(grid.at(0, 0))->width, 270.0f, 1e-3);
  EXPECT_NEAR(world.get<core::BoundingBox>(grid.table)->max.x, 711.5f / 2.0f, 1e-3);
  EXPECT_NEAR(world.get<core::Transform>(grid.table)->position.x, 25.0f, 1e-3);
  EXPECT_TRUE(world.changes.structure_changed);
}

TEST_F(DefaultTable, ALeadingEdgeDragMovesTheLeftEdgeAndKeepsTheRight) {
  drag_step(column_leading_edge, {-300, 0}, grid.at(0, 0));
  ASSERT_TRUE(finish(column_leading_edge, {-300, 0}, grid.at(0, 0)));
  const TableGrid after = measured();
  EXPECT_NEAR(after.column_widths[0], 190.0f, 1e-3);
  EXPECT_NEAR(after.origin_x, -300.75f, 1e-3);
  EXPECT_NEAR(after.origin_x + table_extent(after.column_widths), 330.75f, 1e-3) << "the right edge stays";
}

TEST_F(DefaultTable, WithoutADragStepTheFinishPlacesEveryCellAfreshAtItsMeasuredSize) {
  // A cell pushed off its slot and a text box offset from its centre, as a stray edit might leave them.
  (void)world.insert_component(grid.at(1, 1), core::Transform{{3, -2}, {1, 1}, 0.0f, 0.0f});
  world.get_mut<core::text::TextBoxContent>(grid.at(2, 0))->origin = core::text::TextPoint{5, 5};
  world.changes.clear();

  // No preview is stored here and the border does not move, yet the finish succeeds and rewrites
  // the layout. The cell's offset does not count in the measured sizes, so it returns to (0, 0)
  // with every track unchanged.
  ASSERT_TRUE(finish(column_border(0), {-110, 0}, grid.at(0, 0))) << "released on the handle's own anchor";
  const TableGrid after = measured();
  EXPECT_EQ(after.column_widths, (std::vector<float>{220, 220, 220}));
  EXPECT_EQ(after.row_heights, (std::vector<float>{120, 120, 120}));
  EXPECT_EQ(world.get<core::Transform>(grid.at(1, 1))->position, (Vec2{0, 0}));
  const auto& text = *world.get<core::text::TextBoxContent>(grid.at(2, 0));
  EXPECT_EQ(text.origin.x, 0.0f);
  EXPECT_TRUE(text.layout_dirty);
  EXPECT_EQ(world.changes.changed_entities_of<core::Transform>().size(), 10u) << "nine cells and the table";
}

TEST_F(DefaultTable, AHandleBeyondTheGridChangesNothing) {
  world.changes.clear();
  // Column indexes run from 0 to 2, so 3 names no border. The step still returns its point and an
  // empty list; the refusal shows in the missing overrides and preview state.
  drag_step(column_border(3), {400, 0}, grid.at(0, 0));
  EXPECT_TRUE(interaction.transform_overrides.empty());
  EXPECT_EQ(interaction.tool_state<TableResizePreview>(table_resize_preview_state), nullptr);
  EXPECT_FALSE(finish(column_border(3), {400, 0}, grid.at(0, 0)));
  EXPECT_TRUE(world.changes.is_clean());
}

// ---- Elements attached to cells ----

// Where the attached element is drawn under the preview: its cell's override composed with its own.
Vec2 shown_at(const core::InteractionState& interaction, const core::WorldContext& world, Entity entity) {
  return core::world_transform(interaction, world, entity).value_or(core::Transform{}).position;
}

TEST_F(DefaultTable, AttachedElementsKeepTheirPlaceByTheCellsAlignment) {
  struct Case {
    const char* name;
    core::text::TextAlign alignment;
    float expected_world_x;
  };
  // Cell (0, 0) spans -330.75 … -109.25 before and -330.75 … -59.25 after a drag of 50; the element sits 100
  // right of the old centre -220, 10.75 in from the right side.
  const Case cases[] = {
      {"right-aligned: as far from the right side", core::text::TextAlign::Right, -59.25f - 10.75f},
      {"centred: as far from the centre", core::text::TextAlign::Center, -195.0f + 100.0f},
      {"left-aligned: as far from the left side", core::text::TextAlign::Left, -330.75f + 210.75f},
  };
  const Entity cell = grid.at(0, 0);
  // The element's transform is relative to its cell, so the cell's preview stretch would move and
  // widen it too; its own override has to undo that.
  const Entity attached = world.spawn();
  (void)world.insert_component(attached, core::Parent{cell});
  (void)world.insert_component(attached, core::Transform{{100, 0}, {1, 1}, 0.0f, 0.0f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    world.get_mut<core::text::TextBoxContent>(cell)->alignment = c.alignment;
    interaction.clear_transform_overrides();
    drag_step(column_border(0), {-60, 0}, cell);
    const auto shown = interaction.transform_override(attached);
    ASSERT_TRUE(shown);
    // For right alignment the element belongs at -70, which is 125 from the cell's new centre
    // -195. Under the stretch of 271.5 / 221.5 its local x must therefore be 125 × 221.5 / 271.5,
    // about 101.98.
    EXPECT_NEAR(shown_at(interaction, world, attached).x, c.expected_world_x, 1e-3);
    EXPECT_NEAR(shown->scale.x * 271.5f / 221.5f, 1.0f, 1e-5) << "drawn at its own size";
  }
}

TEST_F(DefaultTable, AGridClaimingTooManyColumnsIsNeitherPreviewedNorMeasuredForAttachedElements) {
  const Entity attached = world.spawn();
  (void)world.insert_component(attached, core::Parent{grid.at(0, 0)});
  (void)world.insert_component(attached, core::Transform{});
  // A "table.meta" from outside may claim any count; the tracks must not be sized by it.
  (void)world.insert_component(grid.table, TableMeta{3, std::uint64_t{1} << 40});
  // The empty overrides show that neither the cells nor the attached element got a preview from a
  // grid claiming 2^40 columns, and the finish below refuses the same grid.
  drag_step(column_border(0), {-60, 0}, grid.at(0, 0));
  EXPECT_TRUE(interaction.transform_overrides.empty());
  EXPECT_FALSE(finish(column_border(0), {-60, 0}, grid.at(0, 0)));
}

TEST(BorderDragFollowers, AColumnOnlyAMergedCellCoversCountsAs40ForAttachedElements) {
  core::WorldContext world;
  core::InteractionState interaction;
  // Columns 0 and 1 lie under one merged cell over both rows; column 2 has a cell per row.
  const auto grid = test::make_grid_table(world, {220, 150, 220}, {120, 120}, 0, 0, {test::MergedCell{0, 0, 2, 2}});
  // The merged cell is the only one in columns 0 and 1, so no cell of a single column tells their
  // separate widths; only the 370 of both together is known.
  const Entity merged = grid.at(0, 0);
  const Entity attached = world.spawn();
  (void)world.insert_component(attached, core::Parent{merged});
  (void)world.insert_component(attached, core::Transform{{0, 0}, {1, 1}, 0.0f, 0.0f});
  // Border 2 is the right edge, at 590.75, and only column 2 ends there. Pulling it to 600 widens
  // that column by 9.25 and leaves the merged cell's own width alone.
  const std::uint32_t right_edge = column_border(2);

  (void)cell_behavior.map_point(right_edge, {600, 0}, world, merged, interaction, 1.0f);
  EXPECT_FLOAT_EQ(interaction.transform_override(merged)->scale.x, 1.0f) << "the cells' preview measures 370 under it";
  const auto followers = cell_behavior.kind_list_b(world, merged, right_edge, {600, 0});
  ASSERT_TRUE(followers);
  ASSERT_EQ(followers->size(), 1u);
  // Measured the simple way the merged cell spans 40 + 40 + 1.5, drawn over 371.5 now: scale 81.5 / 371.5.
  EXPECT_NEAR(followers->front().transform.scale.x, 371.5f / 81.5f, 1e-4);
}

}  // namespace
}  // namespace quillmere::plugins::table
