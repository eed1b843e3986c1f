// Glyph cell grids: which paths each cell lists, in paint order, and where a fill covers a cell whole.
#include "render/stroke/stroke_grid.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "render/stroke/stroke_records.hpp"
#include "stroke_fixtures.hpp"

namespace quillmere::plugins::svg {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The list of cell (column, row) of a block.
std::vector<std::uint32_t> cell_list(const std::vector<std::uint32_t>& block, std::uint32_t column, std::uint32_t row) {
  // Cells are numbered row by row, and each has two header words: where its list starts, counted
  // from the beginning of the block, and how many entries it has. Cell (32, 32) is number 32 × 64
  // + 32 = 2080, so its words are 4160 and 4161.
  const std::uint32_t cell = row * GRID_SIZE + column;
  const std::uint32_t start = block.at(2 * cell);
  const std::uint32_t count = block.at(2 * cell + 1);
  return {block.begin() + start, block.begin() + start + count};
}

struct GridGlyph {
  StrokeGeometry geometry;
  std::vector<std::uint32_t> block;
};

// The builder gets the curve points of the whole atlas but only this glyph's paths. Curve numbers
// therefore count across the atlas, while the path numbers in the lists start at 0 for each glyph.
GridGlyph grid_of(const IconAtlas& atlas, std::uint32_t glyph = 0) {
  GridGlyph result;
  result.geometry = build_stroke_geometry(atlas);
  const GlyphGpu& g = result.geometry.glyphs.at(glyph);
  result.block = build_glyph_grid_block(result.geometry.curve_points,
                                        std::span(result.geometry.paths).subspan(g.path_start, g.path_count));
  return result;
}

// The flag is combined with the path number in one word, so 0u | solid means that path 0 covers
// the whole cell.
constexpr std::uint32_t solid = GRID_SOLID_FILL_FLAG;

TEST(StrokeGrid, AFilledSquareListsInnerCellsAsSolidAndItsBorderPlainly) {
  std::vector<float> curves;
  fixtures::add_square(curves, 0.25f, 0.75f);  // edges on cell lines 16 and 48
  const auto grid = grid_of(fixtures::atlas_of(curves, {{fixtures::fill_path(0, 4)}}));
  const auto& block = grid.block;
  ASSERT_GE(block.size(), GRID_HEADER_WORDS);
  EXPECT_EQ(GRID_HEADER_WORDS, block[0]) << "the first list starts after the header";
  EXPECT_THAT(cell_list(block, 32, 32), ElementsAre(0u | solid));
  // Column 17 starts 1/64 beyond the edge at 0.25, which is more than the 1/96 margin, so it is
  // the first solid column. Column 14 ends 1/64 before the edge and is left out for the same
  // reason.
  EXPECT_THAT(cell_list(block, 17, 40), ElementsAre(0u | solid));
  // Within 1/96 of an edge: the cells on both sides of line 16.
  EXPECT_THAT(cell_list(block, 15, 32), ElementsAre(0u));
  EXPECT_THAT(cell_list(block, 16, 32), ElementsAre(0u));
  EXPECT_THAT(cell_list(block, 32, 48), ElementsAre(0u));
  EXPECT_THAT(cell_list(block, 14, 32), IsEmpty());
  EXPECT_THAT(cell_list(block, 0, 0), IsEmpty());
  EXPECT_THAT(cell_list(block, 63, 63), IsEmpty());
  // Every cell is listed at most once, and the lists fill the block exactly.
  std::uint64_t listed = 0;
  for (std::uint32_t cell = 0; cell < GRID_CELLS; ++cell) {
    ASSERT_LE(block[2 * cell + 1], 1u);
    listed += block[2 * cell + 1];
  }
  EXPECT_EQ(block.size(), GRID_HEADER_WORDS + listed);
}

TEST(StrokeGrid, AStrokeIsListedOnlyWhereItsSegmentsReach) {
  std::vector<float> curves;
  fixtures::add_square(curves, 0.25f, 0.75f);
  const auto grid = grid_of(fixtures::atlas_of(curves, {{fixtures::stroke_path(0, 4, 0.125f)}}));
  // Half the width (1/16, four cells) and 1/96 around the edge at 0.25: 0.177 to 0.323, columns 11 to 20.
  EXPECT_THAT(cell_list(grid.block, 11, 32), ElementsAre(0u));
  EXPECT_THAT(cell_list(grid.block, 20, 32), ElementsAre(0u));
  EXPECT_THAT(cell_list(grid.block, 10, 32), IsEmpty());
  EXPECT_THAT(cell_list(grid.block, 21, 32), IsEmpty());
  EXPECT_THAT(cell_list(grid.block, 32, 32), IsEmpty()) << "a stroke is never solid";
}

TEST(StrokeGrid, FillRulesDecideNestedSquares) {
  struct Case {
    const char* name;
    std::uint32_t fill_rule;
    // An outside cell is expected to have no entry at all, not an entry without the solid flag.
    std::vector<std::uint32_t> centre;
  };
  const Case cases[] = {{"non-zero: winding 2 is inside", 0, {0u | solid}}, {"even-odd: winding 2 is outside", 1, {}}};
  for (const Case& c : cases) {
    std::vector<float> curves;
    fixtures::add_square(curves, 0.1f, 0.9f);
    fixtures::add_square(curves, 0.3f, 0.7f);  // the same direction
    const auto grid = grid_of(fixtures::atlas_of(curves, {{fixtures::fill_path(0, 8, 0xFF000000u, c.fill_rule)}}));
    EXPECT_EQ(c.centre, cell_list(grid.block, 32, 32)) << c.name;
    // Column 12 spans about 0.188 to 0.203, inside the outer square and clear of the inner one
    // that starts at 0.3. The winding there is 1, which both rules count as inside.
    EXPECT_THAT(cell_list(grid.block, 12, 32), ElementsAre(0u | solid)) << c.name << ": between the squares";
  }
}

// The stroke and the second fill share curves 4 to 7, so the cells along that outline must list
// both, in the order the paths were given.
TEST(StrokeGrid, ListsKeepPaintOrder) {
  std::vector<float> curves;
  fixtures::add_square(curves, 0.0f, 1.0f);
  fixtures::add_square(curves, 0.4f, 0.6f);
  const auto grid = grid_of(fixtures::atlas_of(
      curves, {{fixtures::fill_path(0, 4), fixtures::stroke_path(4, 4, 0.01f), fixtures::fill_path(4, 4)}}));
  // Column 25 spans about 0.391 to 0.406 and holds the edge at 0.4, so the stroke is listed and
  // the small fill is not solid. In the centre the stroke is out of reach and drops out, and the
  // small fill becomes solid.
  EXPECT_THAT(cell_list(grid.block, 25, 32), ElementsAre(0u | solid, 1u, 2u));
  EXPECT_THAT(cell_list(grid.block, 32, 32), ElementsAre(0u | solid, 2u | solid));
  EXPECT_THAT(cell_list(grid.block, 5, 5), ElementsAre(0u | solid));
}

TEST(StrokeGrid, CurvesWithoutTheirPointsAreLeftOut) {
  StrokeGeometry geometry;
  // A curve takes three points, so these make up curve 0 and nothing more.
  geometry.curve_points = {{0.1f, 0.1f}, {0.5f, 0.1f}, {0.9f, 0.1f}};
  PathGpu beyond;
  beyond.curve_start = 0;
  beyond.curve_count = 3;  // curves 1 and 2 have no points
  PathGpu none;
  none.curve_start = 5;
  none.curve_count = 1;
  const PathGpu paths[] = {beyond, none};
  const auto block = build_glyph_grid_block(geometry.curve_points, paths);
  // Row 6 holds y 0.1, since 0.1 × 64 is 6.4. Path 0 is listed for its one usable curve, and path
  // 1, which has none, adds no entry.
  EXPECT_THAT(cell_list(block, 32, 6), ElementsAre(0u));
  // The one curve, 0.1–0.9 at y 0.1, grown by 1/96: rows 5 to 7, columns 5 to 58.
  EXPECT_EQ(GRID_HEADER_WORDS + 3u * 54u, block.size());
}

// The row sweep must give the answers of the per-cell evaluation exactly, curves on cell centres included.
TEST(StrokeGrid, RowSweepAgreesWithThePerCellEvaluation) {
  // The fixed seed gives the same curves on every run with the same standard library, so a
  // reported round can be repeated. The distributions may give other values with another library.
  std::mt19937 random(1234);
  // The range goes beyond 0 to 1 so that some curves leave the grid and have to be handled at its
  // borders.
  std::uniform_real_distribution<float> coordinate(-0.1f, 1.1f);
  std::uniform_int_distribution<int> on_centre(0, 63);
  for (int round = 0; round < 12; ++round) {
    std::vector<float> curves;
    std::vector<AtlasPath> paths;
    // Path 2 is a stroke; of the fills, path 0 has rule 0 and paths 1 and 3 have rule 1.
    for (int p = 0; p < 4; ++p) {
      const auto first = static_cast<std::uint32_t>(curves.size() / 6);
      const int count = 3 + round % 5;
      std::array<float, 2> start{coordinate(random), coordinate(random)};
      std::array<float, 2> at = start;
      // The last curve returns to the start, which closes the outline. On every third round the
      // points between are cell centres such as 10.5 / 64, which a float holds exactly, so they
      // lie on the centre and not merely near it.
      for (int k = 0; k < count; ++k) {
        // Some points sit on cell centres, where the segment rule's edge cases are.
        std::array<float, 2> next = k + 1 == count ? start
                                    : round % 3 == 0 ? std::array<float, 2>{(on_centre(random) + 0.5f) / 64,
                                                                            (on_centre(random) + 0.5f) / 64}
                                                     : std::array<float, 2>{coordinate(random), coordinate(random)};
        curves.insert(curves.end(), {at[0], at[1], coordinate(random), coordinate(random), next[0], next[1]});
        at = next;
      }
      paths.push_back(p == 2 ? fixtures::stroke_path(first, count, 0.03f)
                             : fixtures::fill_path(first, count, 0xFF000000u, static_cast<std::uint32_t>(p % 2)));
    }
    const auto geometry = build_stroke_geometry(fixtures::atlas_of(curves, {paths}));
    // The atlas has a single glyph, so its paths are the whole list and can be passed without
    // cutting out a range.
    ASSERT_EQ(build_glyph_grid_block_per_cell(geometry.curve_points, geometry.paths),
              build_glyph_grid_block(geometry.curve_points, geometry.paths))
        << "round " << round;
  }
}

}  // namespace
}  // namespace quillmere::plugins::svg
