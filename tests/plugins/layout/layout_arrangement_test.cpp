// The grid and flow arrangements as pure functions: targets from a content box and ordered members.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "layout/grid_engine.hpp"
#include "layout/layout_arrangement.hpp"

namespace quillmere::plugins::layout {
namespace {

// A member whose visible box is its world box, w × h, with the given lengths.
LayoutMemberRecord sized_member(float w, float h, LayoutLength width = {}, LayoutLength height = {}) {
  LayoutMemberRecord member;
  // Each record carries the same entity, so the tests tell members apart by their index in the
  // targets, not by identity.
  member.entity = core::Entity{1, 1};
  member.item.width = width;
  member.item.height = height;
  // World, visible and bounds sizes agree here; a test for an element whose visible part is
  // smaller has to change the visual fields and the offset afterwards, as the note test does.
  member.visual_w = member.world_w = member.bounds_w = w;
  member.visual_h = member.world_h = member.bounds_h = h;
  return member;
}

std::vector<LayoutMemberRecord> members_of(std::size_t count, float w, float h) {
  // Copies of one record with default lengths, which the grid sizes by the visible box.
  return std::vector<LayoutMemberRecord>(count, sized_member(w, h));
}

// A container without padding, so that the content box is the container's box at the origin.
LayoutContainer bare_container(std::uint32_t columns, std::uint32_t rows, float gap = 0.0f) {
  LayoutContainer container;
  container.mode = LayoutMode::grid;
  container.padding = {0.0f, 0.0f, 0.0f, 0.0f};
  container.gap_x = container.gap_y = gap;
  container.grid_columns = columns;
  container.grid_rows = rows;
  return container;
}

LayoutContentBox box_at_origin(const LayoutContainer& container, float w, float h) {
  // The box is given by its centre, so half the size puts its top-left corner at (0, 0) and
  // expected positions read as distances from that corner.
  return layout_content_box(container, {w / 2.0f, h / 2.0f}, w, h);
}

// Counts the different centre coordinates, which equals the columns (x) or rows (y) in use when
// the members have one size and one alignment. Floats are compared exactly, so members of one
// track must get bit-identical centres. Each target is dereferenced, so a placeholder among the
// members would break it.
std::size_t distinct(const MemberTargets& targets, bool x) {
  std::set<float> values;
  for (const auto& target : targets) values.insert(x ? target->centre.x : target->centre.y);
  return values.size();
}

TEST(LayoutGrid, ColumnsAndRowsFollowTheSettingsOrTheBoxProportions) {
  {
    // Zero means the count is not set. The box is 400 / 200 = 2 times as wide as tall, and sqrt(10
    // * 2) = 4.47 rounds to 4 columns; ten members then fill rows of 4, 4 and 2.
    const auto container = bare_container(0, 0);
    const auto targets = arrange_grid(container, box_at_origin(container, 400, 200), members_of(10, 10, 10));
    EXPECT_EQ(distinct(targets, true), 4u) << "round(sqrt(10 * 2)) columns";
    EXPECT_EQ(distinct(targets, false), 3u);
  }
  {
    const auto container = bare_container(3, 0);
    const auto targets = arrange_grid(container, box_at_origin(container, 300, 300), members_of(7, 10, 10));
    EXPECT_EQ(distinct(targets, true), 3u);
    EXPECT_EQ(distinct(targets, false), 3u);
    EXPECT_EQ(targets[6]->centre.x, targets[0]->centre.x) << "the seventh starts the third row";
    // Three rows share the height of 300, so the third starts at 200, and half of the member's
    // height of 10 gives the centre.
    EXPECT_EQ(targets[6]->centre.y, 200.0f + 5.0f);
  }
  {
    // Fixing the rows alone leaves the columns to the proportions: sqrt(5 * 3) = 3.87 rounds to 4.
    // The fifth member wraps to the second of two rows, each 50 high.
    const auto container = bare_container(0, 2);
    const auto targets = arrange_grid(container, box_at_origin(container, 300, 100), members_of(5, 10, 10));
    EXPECT_EQ(distinct(targets, true), 4u) << "round(sqrt(5 * 3)) template columns";
    EXPECT_EQ(targets[4]->centre.x, targets[0]->centre.x);
    EXPECT_EQ(targets[4]->centre.y, 50.0f + 5.0f) << "the fifth goes to the second row";
  }
}

TEST(LayoutGrid, LengthsBecomeLeafSizesCappedAtTheCell) {
  struct Case {
    const char* name;
    LayoutLength width;
    // The width of the second member's target; the first member is there just to occupy the other
    // column.
    float expected_width;
  };
  // Two columns of 400 with a gap of 0: cells of 200 × 100.
  const std::vector<Case> cases = {
      {"px 5000 is the content width, capped at the cell", LayoutLength::pixels(5000), 200.0f},
      {"px 0.2 is raised to 1", LayoutLength::pixels(0.2f), 1.0f},
      {"px 150 as given", LayoutLength::pixels(150), 150.0f},
      {"percent 150 is the whole area", LayoutLength::percent(150), 200.0f},
      {"percent 50 of the area", LayoutLength::percent(50), 100.0f},
      {"percent -10 is nothing", LayoutLength::percent(-10), 0.0f},
      {"auto is the visible width", LayoutLength::automatic(), 30.0f},
  };
  const auto container = bare_container(2, 0);
  const auto box = box_at_origin(container, 400, 100);
  for (const auto& c : cases) {
    // A width of percent 0 asks for no room in the first column, so the result depends on the
    // length under test. Percentages count against the 200-unit cell, not the 400-unit content,
    // which is why percent 50 gives 100.
    const std::vector<LayoutMemberRecord> members{sized_member(30, 30, LayoutLength::percent(0)),
                                                  sized_member(30, 30, c.width)};
    const auto targets = arrange_grid(container, box, members);
    EXPECT_FLOAT_EQ(targets[1]->width, c.expected_width) << c.name;
  }
}

TEST(LayoutGrid, AMemberPastTheRightEdgeIsMovedBack) {
  // The first member's 100 px leaf takes its whole column (its box then capped at the 50-unit cell), leaving
  // the second column no width: the second member would start at the content's right edge.
  const auto container = bare_container(2, 0);
  // Centred on the origin, the content runs from -50 to 50, so the expected centres are signed.
  const auto box = layout_content_box(container, {0, 0}, 100, 100);
  const std::vector<LayoutMemberRecord> members{sized_member(10, 10, LayoutLength::pixels(100)), sized_member(30, 30)};
  const auto targets = arrange_grid(container, box, members);
  // Starting at 50, the 30-wide member would lie wholly outside; it is shifted left until its
  // right edge is at 50, which puts its centre at 35.
  EXPECT_FLOAT_EQ(targets[1]->centre.x, 50.0f - 15.0f);
  // The capped box is 50 wide and starts at -50, so it ends at 0 and has its centre at -25.
  EXPECT_FLOAT_EQ(targets[0]->centre.x, -25.0f);
}

TEST(LayoutGrid, AMemberWiderThanTheContentAlignsWithItsLeftEdge) {
  // A negative gap makes the cells wider than the content, and the rounded leaf (101) is wider than the
  // 100.4 units of content: it starts at the content's left edge, 0.3.
  auto container = bare_container(2, 0, -200);
  container.padding.left = 0.3f;
  // The container spans 0 to 100.7; the left padding of 0.3 leaves 100.4 units of content. With a
  // gap of -200 the two columns are (100.4 + 200) / 2 = 150.2 wide, so the cell does not cap the
  // leaf.
  const auto box = layout_content_box(container, {50.35f, 50}, 100.7f, 100);
  const auto targets =
      arrange_grid(container, box, std::vector<LayoutMemberRecord>{sized_member(10, 10, LayoutLength::pixels(1000))});
  EXPECT_FLOAT_EQ(targets[0]->width, 101.0f);
  // The left edge is worked back from the centre in float arithmetic, hence the tolerance.
  EXPECT_NEAR(targets[0]->centre.x - targets[0]->width / 2.0f, 0.3f, 1e-4f);
}

TEST(LayoutGrid, AlignmentPlacesLeavesInTheirRows) {
  auto container = bare_container(1, 2);
  container.align = LayoutAlign::end;
  const auto box = box_at_origin(container, 100, 200);
  const auto targets = arrange_grid(container, box, members_of(2, 20, 20));
  // Both rows are 100 high. A 20-high leaf at the end of its row spans 80 to 100 in the first and
  // 180 to 200 in the second.
  EXPECT_FLOAT_EQ(targets[0]->centre.y, 90.0f);
  EXPECT_FLOAT_EQ(targets[1]->centre.y, 190.0f);
  container.align = LayoutAlign::center;
  EXPECT_FLOAT_EQ(arrange_grid(container, box, members_of(2, 20, 20))[0]->centre.y, 50.0f);
}

TEST(LayoutGrid, ANotesVisibleCardTakesTheLeafBox) {
  const auto container = bare_container(1, 0);
  const auto box = box_at_origin(container, 200, 200);
  // The element is 100 × 120 but its visible card is 80 × 80, with the card's centre 10 below the
  // element's.
  LayoutMemberRecord note = sized_member(100, 120);
  note.visual_w = 80;
  note.visual_h = 80;
  note.offset_y = 10;
  const auto targets = arrange_grid(container, box, std::vector<LayoutMemberRecord>{note});
  ASSERT_TRUE(targets[0]);
  // The leaf takes the card's 80 × 80, so the card is not scaled and the element keeps its full
  // size, although that is larger than the leaf.
  EXPECT_FLOAT_EQ(targets[0]->width, 100.0f);
  EXPECT_FLOAT_EQ(targets[0]->height, 120.0f);
  // The card's centre lands on the leaf's centre (40, 40); the element's centre lies 10 above it.
  EXPECT_FLOAT_EQ(targets[0]->centre.x, 40.0f);
  EXPECT_FLOAT_EQ(targets[0]->centre.y, 30.0f);
}

TEST(LayoutGridEngine, OverflowingTracksKeepTheirBaseAndDistributedAlignmentFallsBack) {
  GridRootStyle root;
  root.width = 100;
  root.height = 50;
  root.columns = 2;
  root.column_gap = 10;
  root.justify_content = LayoutJustify::space_between;
  // A false flag goes with a length in units; the rounding test below uses true with 1.0 to fill
  // the column.
  const std::vector<GridLeaf> leaves{{{false, 80}, {false, 10}}, {{false, 60}, {false, 10}}};
  const auto boxes = compute_grid_layout(root, leaves);
  EXPECT_EQ(boxes[0], (GridLeafBox{0, 0, 80, 10}));
  // The columns keep 80 and 60, so with the gap they need 150 of the 100 units. With no free space
  // to distribute, space_between packs from the start: 80 + 10 = 90.
  EXPECT_EQ(boxes[1], (GridLeafBox{90, 0, 60, 10}));
  root.justify_content = LayoutJustify::space_evenly;
  EXPECT_EQ(compute_grid_layout(root, leaves)[0].x, -25.0f) << "center for the 50 units of overflow";
}

TEST(LayoutGridEngine, EdgesAreRoundedToWholeUnits) {
  GridRootStyle root;
  root.width = 100;
  root.height = 10;
  root.columns = 3;
  // Three equal columns of 33.33 units. Rounding the edges 33.33 and 66.67 gives widths of 33, 34
  // and 33, which still add up to 100; rounding the widths themselves would lose a unit.
  const std::vector<GridLeaf> leaves(3, GridLeaf{{true, 1.0f}, {false, 10}});
  const auto boxes = compute_grid_layout(root, leaves);
  EXPECT_EQ(boxes[1].x, 33.0f);
  EXPECT_EQ(boxes[1].x + boxes[1].width, 67.0f);
  EXPECT_EQ(boxes[2].x + boxes[2].width, 100.0f);
}

TEST(LayoutFlow, MembersWrapAtTheContentWidth) {
  // Two members need 100 + 10 + 100 = 210 of the 250 units; a third would need 320 and so opens
  // the next row. The height is 50 + 10 + 50.
  const auto flow = flow_rows(members_of(3, 100, 50), 250, 10, 10, 1.0f);
  ASSERT_EQ(flow.rows.size(), 2u);
  EXPECT_EQ(flow.rows[0], (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(flow.rows[1], (std::vector<std::size_t>{2}));
  EXPECT_FLOAT_EQ(flow.total_height, 110.0f);
  // The oversized first member is accepted into the empty row, so no empty row precedes it, and
  // the next member wraps.
  const auto wide = flow_rows(std::vector<LayoutMemberRecord>{sized_member(300, 10), sized_member(10, 10)}, 250, 10, 10, 1.0f);
  EXPECT_EQ(wide.rows.size(), 2u) << "a member wider than the content opens a row of its own";
}

TEST(LayoutFlow, RowsTooTallShareOneScaleJustBelowTheLargestFitting) {
  // Two rows of 100 with a gap of 10 in a content height of 180: 30 too tall; 200 s + 10 fits up to 0.85.
  auto container = bare_container(0, 0, 10);
  const auto box = box_at_origin(container, 250, 180);
  const auto members = members_of(3, 100, 100);
  // Gaps are not scaled, so the limit is (180 - 10) / 200 = 0.85. At that scale three members
  // across would need 3 * 85 + 20 = 275 units, so there are still two rows.
  const float scale = flow_scale(members, box.inner_w, box.inner_h, 10, 10);
  EXPECT_LE(scale, 0.85f);
  EXPECT_GT(scale, 0.85f - 0.0005f);
  const auto targets = arrange_flow(container, box, members);
  for (const auto& target : targets) EXPECT_FLOAT_EQ(target->width, 100.0f * scale);
  // The first member's scaled width, the unscaled gap, then half of the second member's scaled
  // width.
  EXPECT_FLOAT_EQ(targets[1]->centre.x, 100.0f * scale + 10.0f + 50.0f * scale);
  EXPECT_FLOAT_EQ(targets[2]->centre.y, 100.0f * scale + 10.0f + 50.0f * scale);
}

TEST(LayoutFlow, AMemberLargerThanTheBoxFitsByHeight) {
  const auto container = bare_container(0, 0);
  const auto box = box_at_origin(container, 200, 100);
  const auto targets = arrange_flow(container, box, std::vector<LayoutMemberRecord>{sized_member(1000, 200)});
  // The height sets the scale, about 0.5. A member alone in its row may exceed the width, so it
  // stays about 500 wide in a box of 200.
  EXPECT_NEAR(targets[0]->height, 100.0f, 0.1f);
  EXPECT_LE(targets[0]->height, 100.0f);
  EXPECT_GT(targets[0]->width, 200.0f);
}

TEST(LayoutFlow, BisectionEndsAtTheSmallestScaleWhenNothingFits) {
  const std::vector<LayoutMemberRecord> members{sized_member(10, 1e9f)};
  // Even at 0.0001 the member is 100000 high against 100, so the search returns its lower bound
  // rather than zero.
  EXPECT_FLOAT_EQ(flow_scale(members, 100, 100, 0, 0), 0.0001f);
}

TEST(LayoutFlow, ThePlaceholderKeepsItsSlotAndGetsNoTarget) {
  const auto container = bare_container(0, 0, 10);
  const auto box = box_at_origin(container, 500, 500);
  const std::vector<LayoutMemberRecord> members{sized_member(50, 50), LayoutMemberRecord::placeholder({70, 40}),
                                                sized_member(50, 50)};
  const auto targets = arrange_flow(container, box, members);
  // Targets stay parallel to the members: the placeholder leaves an empty entry instead of
  // shifting later indices, so callers must check an entry before using it.
  EXPECT_FALSE(targets[1].has_value());
  // All of it fits in 500 units, so the scale is 1 and the placeholder's width of 70 counts in
  // full, along with a gap on both sides.
  EXPECT_FLOAT_EQ(targets[2]->centre.x, 50.0f + 10.0f + 70.0f + 10.0f + 25.0f);
}

TEST(LayoutContentBoxes, PaddingsAreClampedAndTheContentIsAtLeastOne) {
  LayoutContainer container;
  container.padding = {-5.0f, 30.0f, 200.0f, 10.0f};
  // The box spans 50 to 150 and the paddings are in the order top, right, bottom, left. The top of
  // -5 counts as 0, the width is 100 - 10 - 30 = 60, and the bottom of 200 would make the height
  // negative, so it is held at 1.
  const auto box = layout_content_box(container, {100, 100}, 100, 100);
  EXPECT_FLOAT_EQ(box.content_left(), 60.0f);
  EXPECT_FLOAT_EQ(box.content_top(), 50.0f);
  EXPECT_FLOAT_EQ(box.inner_w, 60.0f);
  EXPECT_FLOAT_EQ(box.inner_h, 1.0f);
}

}  // namespace
}  // namespace quillmere::plugins::layout
