// The cell grid of a piece: cell sizes, padding, the compressed rows and the guards against degenerate
// boxes.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quillmere/plugins/pen_element/render/sdf_stroke.hpp"

namespace quillmere::plugins::pen_element {
namespace {

// Puts the controls at 0.33 and 0.66 of the chord. They lie on the line, so the hull is the box of
// the two ends; equal ends put all four points on one spot, which gives the degenerate cases
// below.
SdfSegment line_segment(float x0, float y0, float x1, float y1) {
  SdfSegment s;
  s.p0 = {x0, y0};
  s.p1 = {x0 + (x1 - x0) * 0.33f, y0 + (y1 - y0) * 0.33f};
  s.p2 = {x0 + (x1 - x0) * 0.66f, y0 + (y1 - y0) * 0.66f};
  s.p3 = {x1, y1};
  return s;
}

// Joins the hulls of the segments into the stroke's box. It reads segments[0], so the list must
// not be empty, and it adds nothing for the thickness: build_stroke_grid does the padding itself.
StrokeInfoUniform info_for(const std::vector<SdfSegment>& segments, float thickness) {
  float min_x = segments[0].p0[0], min_y = segments[0].p0[1], max_x = min_x, max_y = min_y;
  for (const SdfSegment& s : segments) {
    const core::Rect hull = segment_hull(s);
    min_x = std::min(min_x, hull.min_x);
    min_y = std::min(min_y, hull.min_y);
    max_x = std::max(max_x, hull.max_x);
    max_y = std::max(max_y, hull.max_y);
  }
  return stroke_info({min_x, min_y, max_x, max_y}, {0, 0, 0, 1}, thickness,
                     static_cast<std::uint32_t>(segments.size()));
}

// Every entry names a real segment and every cell's range lies inside the list.
void expect_well_formed(const StrokeGrid& grid, const StrokeInfoUniform& info, std::size_t segment_count) {
  // Cell k owns the entries from cell_offsets[k] up to, not including, cell_offsets[k + 1], so the
  // list needs one offset more than there are cells. A failed ASSERT leaves only this helper and
  // the calling test goes on.
  ASSERT_EQ(grid.cell_offsets.size(), std::size_t{info.grid_width} * info.grid_height + 1);
  EXPECT_EQ(grid.cell_offsets.front(), 0u);
  for (std::size_t k = 0; k + 1 < grid.cell_offsets.size(); ++k) EXPECT_LE(grid.cell_offsets[k], grid.cell_offsets[k + 1]);
  // The last offset is the number of entries. When it is 0 the list still holds one placeholder,
  // so it is never empty.
  EXPECT_EQ(grid.cell_segments.size(), std::max<std::size_t>(grid.cell_offsets.back(), 1));
  for (const std::uint32_t index : grid.cell_segments) EXPECT_LT(index, std::max<std::size_t>(segment_count, 1));
}

// The cell size comes out as four widths at each thickness although the line's length stays at
// 100.
TEST(StrokeGrid, HorizontalLineCellsAreFourStrokeWidths) {
  for (const float thickness : {1.0f, 2.5f, 10.0f}) {
    const std::vector<SdfSegment> segments{line_segment(0, 5, 100, 5)};
    StrokeInfoUniform info = info_for(segments, thickness);
    StrokeGrid grid;
    build_stroke_grid(segments, info, grid);
    // build_stroke_grid writes the cell size, origin and grid dimensions back into info, so info
    // has to be read after the call.
    EXPECT_FLOAT_EQ(info.cell_size, 4.0f * thickness) << "thickness " << thickness;
    expect_well_formed(grid, info, 1);
  }
}

TEST(StrokeGrid, CoincidentPointsGetOneCellPaddedByNineTenthsOfTheWidth) {
  const float t = 3.0f;
  const std::vector<SdfSegment> segments{line_segment(7, -2, 7, -2)};
  StrokeInfoUniform info = info_for(segments, t);
  StrokeGrid grid;
  build_stroke_grid(segments, info, grid);
  EXPECT_FLOAT_EQ(info.cell_size, 4.0f * t);
  EXPECT_NEAR(info.grid_origin[0], 7.0f - 0.9f * t, 1e-5f);
  EXPECT_NEAR(info.grid_origin[1], -2.0f - 0.9f * t, 1e-5f);
  EXPECT_EQ(info.grid_width, 1u);
  EXPECT_EQ(info.grid_height, 1u);
  EXPECT_EQ(grid.cell_offsets, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(grid.cell_segments, (std::vector<std::uint32_t>{0}));
}

// The padded box is 10 + 2 * 0.9 = 11.8 wide and 1.8 high. With cells of 4 that makes 2.95,
// rounded up to 3 columns, and one row. The single segment is listed once in each column.
TEST(StrokeGrid, StraightStrokeOfTenUnitsFillsThreeCellsOfOneRow) {
  const std::vector<SdfSegment> segments{line_segment(0, 0, 10, 0)};
  StrokeInfoUniform info = info_for(segments, 1.0f);
  StrokeGrid grid;
  build_stroke_grid(segments, info, grid);
  EXPECT_EQ(info.grid_width, 3u);
  EXPECT_EQ(info.grid_height, 1u);
  EXPECT_EQ(grid.cell_offsets, (std::vector<std::uint32_t>{0, 1, 2, 3}));
  EXPECT_EQ(grid.cell_segments, (std::vector<std::uint32_t>{0, 0, 0}));
}

TEST(StrokeGrid, CellsListTheirSegmentsInAscendingOrderAndOnlyNearbyOnes) {
  // A long zigzag of many segments: about ten per cell, each listed only where it can reach.
  std::vector<SdfSegment> segments;
  for (int i = 0; i < 200; ++i) segments.push_back(line_segment(i * 5.0f, (i % 2) * 5.0f, (i + 1) * 5.0f, ((i + 1) % 2) * 5.0f));
  StrokeInfoUniform info = info_for(segments, 1.0f);
  StrokeGrid grid;
  build_stroke_grid(segments, info, grid);
  expect_well_formed(grid, info, segments.size());
  EXPECT_GT(info.grid_width, 1u);
  // Allows half the stroke width plus one whole cell around a hull, so a cell may list a few more
  // segments than touch it, but none from far away. It uses the cell size that the build has just
  // written.
  const double reach = info.thickness / 2.0 + info.cell_size;
  for (std::uint32_t cell = 0; cell + 1 < grid.cell_offsets.size(); ++cell) {
    // Cells are numbered row by row, so the remainder by the grid width is the column; only the x
    // direction is checked here.
    const float cell_min_x = info.grid_origin[0] + (cell % info.grid_width) * info.cell_size;
    for (std::uint32_t j = grid.cell_offsets[cell]; j < grid.cell_offsets[cell + 1]; ++j) {
      if (j > grid.cell_offsets[cell]) {
        // Strictly ascending, so a segment also cannot appear twice in one cell. The first entry
        // of a cell is skipped because the one before it belongs to another cell.
        EXPECT_LT(grid.cell_segments[j - 1], grid.cell_segments[j]);
      }
      const core::Rect hull = segment_hull(segments[grid.cell_segments[j]]);
      // The small margin absorbs float rounding in the origin and in the column's position.
      EXPECT_LE(hull.min_x - reach, cell_min_x + info.cell_size + 1e-3) << "cell " << cell;
      EXPECT_GE(hull.max_x + reach, cell_min_x - 1e-3) << "cell " << cell;
    }
  }
}

TEST(StrokeGrid, HullPastTheGridIsListedInTheInsideCellsOnly) {
  // The info box is narrower than the segment's controls: the cells past the grid do not exist.
  SdfSegment segment = line_segment(0, 0, 10, 0);
  // Stretches the hull to x = 500 while the grid covers only about 12 units, so its range of
  // columns has to be cut to the grid before entries are counted or written.
  segment.p1 = {500.0f, 0.0f};
  const std::vector<SdfSegment> segments{segment};
  // Made by hand because info_for would widen the box to the stretched hull and the case would
  // vanish.
  StrokeInfoUniform info = stroke_info({0, 0, 10, 0}, {0, 0, 0, 1}, 1.0f, 1);
  StrokeGrid grid;
  build_stroke_grid(segments, info, grid);
  expect_well_formed(grid, info, 1);
  EXPECT_EQ(info.grid_width, 3u);
  EXPECT_EQ(grid.cell_offsets.back(), 3u) << "one entry per cell of the grid, none beyond it";
}

// A width of zero would make the usual cell of four widths zero as well, and a division by it
// useless. A line of a million units would need about 250,000 columns at a cell size of 4. Both
// have to end in a finite, positive cell size and a grid within max_grid_cells.
TEST(StrokeGrid, DegenerateBoxesStillGetAPositiveCellAndABoundedGrid) {
  struct Case {
    const char* name;
    SdfSegment segment;
    float thickness;
  };
  const Case cases[] = {
      {"line of width zero", line_segment(0, 0, 100, 0), 0.0f},
      {"point of width zero", line_segment(3, 3, 3, 3), 0.0f},
      {"very long thin line", line_segment(0, 0, 1.0e6f, 0), 1.0f},
      {"very long line of width zero", line_segment(-1.0e7f, 0, 1.0e7f, 0), 0.0f},
  };
  for (const Case& c : cases) {
    const std::vector<SdfSegment> segments{c.segment};
    StrokeInfoUniform info = info_for(segments, c.thickness);
    StrokeGrid grid;
    build_stroke_grid(segments, info, grid);
    EXPECT_GT(info.cell_size, 0.0f) << c.name;
    EXPECT_TRUE(std::isfinite(info.cell_size)) << c.name;
    // One factor is widened to 64 bits first; a 32-bit product could wrap round and pass as a
    // small grid.
    EXPECT_LE(std::uint64_t{info.grid_width} * info.grid_height, max_grid_cells) << c.name;
    expect_well_formed(grid, info, 1);
    EXPECT_GE(grid.cell_offsets.back(), 1u) << c.name << ": the segment is listed somewhere";
  }
}

// In C++ a plain cast of a NaN or an out-of-range value to an unsigned integer is undefined. Here
// negatives and NaN become 0, values that are too large become 2^32 - 1, and fractions are cut
// off, 41.9 to 41.
TEST(StrokeGrid, FloatConversionsSaturate) {
  EXPECT_EQ(saturating_u32(-3.5), 0u);
  EXPECT_EQ(saturating_u32(std::nan("")), 0u);
  EXPECT_EQ(saturating_u32(1e20), 4294967295u);
  EXPECT_EQ(saturating_u32(41.9), 41u);
}

}  // namespace
}  // namespace quillmere::plugins::pen_element
