/*
 * Checks how an animation is baked into shared arrays of points, path records, frames and grid
 * words, and how damaged records are mended. A frame's grid is a table of 1024 offsets followed by
 * cell lists, and an offset counts from the end of that table. The tests bake small documents,
 * encode grids from hand-made records, or spoil a bake and pass it through check_baked_records
 * before shading it.
 */
#include "render/frame_bake.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "render/sdf_coverage.hpp"
#include "render_test_support.hpp"

namespace quillmere::plugins::animation {
namespace {

using test::document_with;
using test::model_of;
using test::square_layer;

lottie::ParsedAnimation empty_document(float in_point, float out_point) {
  lottie::ParsedAnimation document;
  document.in_point = in_point;
  document.out_point = out_point;
  document.width = 100;
  document.height = 100;
  return document;
}

// The cells of an encoded frame grid that list `path`.
std::vector<std::uint32_t> cells_listing(const std::vector<std::uint32_t>& grid, std::uint32_t path,
                                         std::size_t table = 0) {
  std::vector<std::uint32_t> cells;
  for (std::uint32_t c = 0; c < GRID_CELLS; ++c) {
    // A list is its length followed by that many path numbers. An offset of 0 therefore points at
    // the first word after the table.
    const std::size_t list = table + GRID_CELLS + grid[table + c];
    for (std::uint32_t i = 0; i < grid[list]; ++i) {
      if (grid[list + 1 + i] == path) cells.push_back(c);
    }
  }
  return cells;
}

// Start and count are in curves, three points each: start 1 with count 1 covers points 3 to 5.
PathGpu curves_record(std::int32_t start, std::int32_t count, float width = 0.0f) {
  PathGpu path;
  path.curve_start = start;
  path.curve_count = count;
  path.stroke_width = width;
  return path;
}

TEST(FrameBaking, FrameRangeTable) {
  struct Case {
    std::string name;
    float in_point, out_point;
    std::uint32_t frames;
  };
  // A length of 60.4 still gives 60 frames, since part of a frame adds none. A reversed or NaN
  // range gives no frames, and a huge one is cut to max_baked_frames.
  const std::vector<Case> cases = {
      {"0 to 60", 0, 60, 60},         {"0.5 to 60.9", 0.5f, 60.9f, 60}, {"negative range", 60, 0, 0},
      {"a billion frames", 0, 1e9f, max_baked_frames}, {"NaN out point", 0, std::nanf(""), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const BakedFrames baked = bake_frames(empty_document(c.in_point, c.out_point), {});
    EXPECT_EQ(baked.frame_count, c.frames);
    EXPECT_EQ(baked.frames.size(), c.frames);
    // Without frames the grid is the 1024 zeros of the fallback.
    EXPECT_EQ(baked.grid.size(), c.frames == 0 ? GRID_CELLS : c.frames * 2 * GRID_CELLS);
  }
  EXPECT_TRUE(bake_frames(empty_document(0, 1e9f), {}).hit_limit);
  EXPECT_FALSE(bake_frames(empty_document(0, 60), {}).hit_limit);
}

TEST(FrameBaking, EmptyFrameGridAndFallbacks) {
  const BakedFrames baked = bake_frames(empty_document(0, 2), {});
  ASSERT_EQ(baked.grid.size(), 2u * 2048u);
  // Without paths each list is a single zero, so the list of cell c sits c words past the table
  // and a frame takes 2048 words. That is why the second frame's grid starts at 2048.
  for (std::uint32_t c = 0; c < GRID_CELLS; ++c) {
    EXPECT_EQ(baked.grid[c], c);
    EXPECT_EQ(baked.grid[GRID_CELLS + c], 0u);
  }
  EXPECT_EQ(baked.frames[1], (FrameGpu{0, 0, 2048, 0}));
  ASSERT_EQ(baked.points.size(), 1u);
  ASSERT_EQ(baked.paths.size(), 1u);
  // A bake that draws nothing still holds one point and one path. Flags of 0 keep that path from
  // being drawn, and a matte start of -1 names no matte.
  PathGpu nothing{};
  nothing.flags = 0;
  nothing.matte_path_start = -1;
  EXPECT_EQ(baked.paths[0], nothing);
}

TEST(FrameBaking, GridCellsOfPaths) {
  // Curve 0 spans the whole composition, curve 1 sits at its centre.
  const std::vector<Vec2> points = {{0, 0}, {0.5f, 0.5f}, {1, 1}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
  std::vector<std::uint32_t> grid;
  encode_frame_grid(points, std::vector{curves_record(0, 1), curves_record(1, 1, 0.1f), curves_record(0, 0)}, grid);
  EXPECT_EQ(cells_listing(grid, 0).size(), 1024u);
  // Half the width, 0.05, widens the centre point to 0.45 … 0.55, which is 14.4 … 17.6 in cells.
  // The band runs from the low edge rounded down to the high edge rounded up, 14 to 18.
  std::vector<std::uint32_t> band;
  for (std::uint32_t y = 14; y <= 18; ++y) {
    for (std::uint32_t x = 14; x <= 18; ++x) band.push_back(y * 32 + x);
  }
  EXPECT_EQ(cells_listing(grid, 1), band);
  EXPECT_TRUE(cells_listing(grid, 2).empty()) << "no curves, no cell";

  std::vector<std::uint32_t> outside;
  encode_frame_grid(points, std::vector{curves_record(5, 1)}, outside);
  EXPECT_TRUE(cells_listing(outside, 0).empty()) << "curves beyond the points enter no cell";
}

TEST(FrameBaking, SixtyFifthPathDropsTheOldest) {
  const std::vector<Vec2> points = {{0.01f, 0.01f}, {0.01f, 0.01f}, {0.02f, 0.02f}};
  std::vector<std::uint32_t> grid;
  encode_frame_grid(points, std::vector<PathGpu>(65, curves_record(0, 1)), grid);
  const std::size_t list = GRID_CELLS + grid[0];
  ASSERT_EQ(grid[list], 64u);
  // Path 0 is gone and paths 1 to 64 keep their order, so the one lost is the one the others would
  // be drawn over.
  for (std::uint32_t i = 0; i < 64; ++i) EXPECT_EQ(grid[list + 1 + i], i + 1);
}

TEST(FrameBaking, LaterFramesAreRebased) {
  // Layer 2 is a matte source for layer 1; both squares draw on both frames.
  const auto document = model_of(document_with(square_layer(2, R"("td": 1)") + "," + square_layer(1, R"("tt": 1)")));
  BakedFrames baked = bake_frames(document, {});
  ASSERT_GE(baked.frame_count, 2u);
  const FrameGpu& first = baked.frames[0];
  const FrameGpu& second = baked.frames[1];
  EXPECT_EQ(first.path_start, 0);
  EXPECT_EQ(second.path_start, first.path_count);
  // Each square spans 0.05 … 0.15: 5 × 5 cells, each listing both paths.
  const auto first_grid_words = static_cast<std::int32_t>(GRID_CELLS + GRID_CELLS + 25 * 2);
  // That is 1024 offsets, 1024 list lengths and 50 entries, 2098 words.
  EXPECT_EQ(second.grid_offset, first_grid_words);
  // The source comes first within the frame, so the masked path is the second record. Its curve
  // and matte starts count from the beginning of the whole bake, not of the frame.
  const PathGpu& masked = baked.paths[static_cast<std::size_t>(second.path_start) + 1];
  EXPECT_EQ(masked.curve_start, 8 + 4);  // the first frame's 8 curves, then the source's 4
  EXPECT_EQ(masked.matte_path_start, second.path_start);
  EXPECT_EQ(baked.corrupt_records, 0u);
}

TEST(FrameBaking, ListsStopBeforeTheyOutgrowTheirPlace) {
  const auto document = model_of(document_with(square_layer(1)));
  BakeLimits limits;
  // The square adds 25 entries, so one frame's grid takes 2048 + 25 = 2073 words and at most nine
  // of them fit in 20480.
  limits.max_grid_words = 10 * 2 * GRID_CELLS;  // ten frames of grids
  const BakedFrames baked = bake_frames(document, limits);
  EXPECT_LT(baked.frame_count, 10u);
  EXPECT_GT(baked.frame_count, 0u);
  EXPECT_TRUE(baked.hit_limit);
  EXPECT_LE(baked.grid.size(), limits.max_grid_words);

  BakeLimits tiny_bytes;
  // These 24576 bytes hold two grids of 2073 four-byte words (16584) but not three (24876).
  tiny_bytes.max_total_bytes = 3 * 2 * GRID_CELLS * 4;
  EXPECT_EQ(bake_frames(document, tiny_bytes).frame_count, 2u);

  const BakeLimits textures = data_texture_bake_limits(4);
  EXPECT_EQ(textures.max_points, 8192u);
  EXPECT_EQ(textures.max_paths, 2730u);
}

TEST(FrameBakingMends, CorruptRecordsDrawNothing) {
  BakedFrames baked;
  baked.points = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.9f, 0.9f}};
  baked.paths = {curves_record(0, 1), curves_record(0, 1), curves_record(0, 1)};
  baked.paths[0].curve_count = 2;          // a curve past the points
  baked.paths[1].matte_path_start = 1;     // a matte past its frame
  baked.paths[1].matte_path_count = 5;
  baked.paths[2].curve_start = -4;
  baked.frames = {{0, 3, 0, 0}};
  encode_frame_grid(baked.points, std::vector{curves_record(0, 1), curves_record(0, 1)}, baked.grid);
  const std::size_t list = GRID_CELLS + baked.grid[get_grid_cell({0.5f, 0.1f})];
  baked.grid.push_back(0);
  baked.grid[list + 1] = 7;  // an entry beyond the frame's paths

  // Three is returned although four places change: the three path records and one cell list.
  EXPECT_EQ(check_baked_records(baked), 3u);
  EXPECT_EQ(baked.paths[0].curve_count, 0);
  // A bad matte range costs the path its matte alone; its curve stays.
  EXPECT_EQ(baked.paths[1].curve_count, 1);
  EXPECT_EQ(baked.paths[1].matte_path_count, 0);
  EXPECT_EQ(baked.paths[1].matte_path_start, -1);
  EXPECT_EQ(baked.paths[2].curve_count, 0);
  EXPECT_EQ(baked.grid[list], 0u) << "the list is cut before its bad entry";
  const SdfGeometryView view{baked.points, baked.paths, baked.frames, baked.grid};
  EXPECT_TRUE(shade_fragment(view, 0, {0.5f, 0.1f}, 0.001f).discarded);
}

}  // namespace
}  // namespace quillmere::plugins::animation
