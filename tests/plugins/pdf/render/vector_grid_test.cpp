#include "render/vector_grid.hpp"

#include <gtest/gtest.h>

#include "quillmere/utils/siphash.hpp"

namespace quillmere::plugins::pdf {
namespace {

constexpr std::array<float, 4> unit_bounds{0, 0, 1, 1};

// A straight piece from (x0, y0) to (x1, y1) in raw page units.
QuadCurve straight(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1, x1, y1}; }

// A closed polygon given in normalised coordinates (y' = 0 at the bottom, up) over the unit bounds, whose raw
// y is 1 − y'.
std::vector<QuadCurve> polygon(std::initializer_list<std::array<float, 2>> corners) {
  std::vector<std::array<float, 2>> points(corners);
  std::vector<QuadCurve> curves;
  for (std::size_t k = 0; k < points.size(); ++k) {
    const auto& a = points[k];
    const auto& b = points[(k + 1) % points.size()];
    curves.push_back(straight(a[0], 1 - a[1], b[0], 1 - b[1]));
  }
  return curves;
}

GridTexel texel(const GlyphGrid& grid, std::uint32_t block, std::uint32_t row, std::uint32_t column) {
  return grid.blocks.at(block)[row * grid_cells_per_side + column];
}

bool cell_inside(const GlyphGrid& grid, std::uint32_t row, std::uint32_t column) {
  const GridTexel t = texel(grid, 0, row, column);
  return t[2] < t[3];
}

std::vector<std::uint16_t> slots_of(const GlyphGrid& grid, std::uint32_t row, std::uint32_t column) {
  std::vector<std::uint16_t> slots;
  for (std::uint32_t k = 0; k < grid_block_count; ++k) {
    const GridTexel t = k < grid.blocks.size() ? texel(grid, k, row, column) : GridTexel{};
    slots.insert(slots.end(), t.begin(), t.end());
  }
  return slots;
}

TEST(GlyphGrid, NoCurvesGiveOneBlockOfCurveFreeOutsideCells) {
  const GlyphGrid grid = build_glyph_grid({}, unit_bounds);
  EXPECT_TRUE(grid.points.empty());
  ASSERT_EQ(1u, grid.blocks.size());
  for (const GridTexel& t : grid.blocks[0]) ASSERT_EQ((GridTexel{0, 0, 1, 0}), t);
}

TEST(GlyphGrid, PointsAreNormalisedWithTheBottomAtZero) {
  const std::vector<QuadCurve> curves = {{10, 20, 15, 30, 20, 40}};
  const GlyphGrid grid = build_glyph_grid(curves, {10, 20, 30, 40});
  ASSERT_EQ(3u, grid.points.size());
  // A single curve from left-top to right-bottom: Σ (x2 − x0)(y2 + y0) > 0, so it is reversed.
  EXPECT_EQ((std::array<float, 2>{0.5f, 0.0f}), grid.points[0]);
  EXPECT_EQ((std::array<float, 2>{0.25f, 0.5f}), grid.points[1]);
  EXPECT_EQ((std::array<float, 2>{0.0f, 1.0f}), grid.points[2]);
}

TEST(GlyphGrid, ReversedStraightPieceKeepsItsControlPointAtTheEnd) {
  const std::vector<QuadCurve> curves = {straight(10, 20, 20, 40)};
  const GlyphGrid grid = build_glyph_grid(curves, {10, 20, 30, 40});
  const std::vector<std::array<float, 2>> expected = {{0.5f, 0.0f}, {0.0f, 1.0f}, {0.0f, 1.0f}};
  EXPECT_EQ(expected, grid.points);
}

TEST(GlyphGrid, DegenerateBoundsCollapseThatAxis) {
  const std::vector<QuadCurve> curves = {straight(0, 5, 10, 5)};
  const GlyphGrid grid = build_glyph_grid(curves, {0, 5, 10, 5});
  for (const auto& point : grid.points) EXPECT_EQ(0.0f, point[1]);
  EXPECT_GE(slots_of(grid, 0, 16)[0], 2u) << "the collapsed line lies along the top row";
  EXPECT_EQ(0u, slots_of(grid, 5, 16)[0]);
}

TEST(GlyphGrid, SquareCellsAreInsideAndTheRingListsItsEdges) {
  const GlyphGrid grid = build_glyph_grid(polygon({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}),
                                          unit_bounds);
  struct Case {
    const char* name;
    std::uint32_t row, column;
    bool inside;
    bool has_curves;
  };
  const Case cases[] = {
      {"centre", 16, 16, true, false},         {"outside_corner", 2, 2, false, false},
      {"on_the_left_edge", 16, 8, true, true}, {"one_cell_left_of_it", 16, 7, false, true},
      {"two_cells_left", 16, 5, false, false}, {"just_inside_the_bottom", 23, 16, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.inside, cell_inside(grid, c.row, c.column)) << c.name;
    EXPECT_EQ(c.has_curves, texel(grid, 0, c.row, c.column)[0] >= 2) << c.name;
  }
}

TEST(GlyphGrid, HorizontalStraightCurveAddsNoWinding) {
  // Alone, a horizontal line makes no cell inside; a vertical one makes the cells left of it inside.
  const std::vector<QuadCurve> horizontal = {straight(0, 0.5f, 1, 0.5f)};
  const GlyphGrid flat = build_glyph_grid(horizontal, unit_bounds);
  for (std::uint32_t row = 0; row < 32; ++row) {
    for (std::uint32_t column = 0; column < 32; ++column) ASSERT_FALSE(cell_inside(flat, row, column)) << row << "," << column;
  }
  const std::vector<QuadCurve> vertical = {straight(0.5f, 0, 0.5f, 1)};
  const GlyphGrid upright = build_glyph_grid(vertical, unit_bounds);
  EXPECT_TRUE(cell_inside(upright, 10, 3));
  EXPECT_FALSE(cell_inside(upright, 10, 28));
}

TEST(GlyphGrid, RayThroughASharedEndPointCountsOnlyTheNextCurvesStart) {
  // An outer square with a diamond hole winding the other way; row 15's centre height passes exactly through
  // the hole's left and right corners. Counting both curves at a corner, or neither, would give the hole a
  // winding of ±1 and fill it.
  const float cy = 15.5f / 32.0f;
  std::vector<QuadCurve> curves = polygon({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
  const auto hole = polygon({{0.5f, 0.15f}, {0.25f, cy}, {0.5f, 0.85f}, {0.75f, cy}});
  curves.insert(curves.end(), hole.begin(), hole.end());
  const GlyphGrid grid = build_glyph_grid(curves, unit_bounds);
  EXPECT_FALSE(cell_inside(grid, 15, 14)) << "in the hole, the ray meets the right corner";
  EXPECT_FALSE(cell_inside(grid, 15, 18)) << "in the hole";
  EXPECT_TRUE(cell_inside(grid, 15, 27)) << "between the hole and the outer edge";
  EXPECT_TRUE(cell_inside(grid, 15, 3)) << "left of the hole, the ray meets both corners";
}

// 40 short horizontal pieces across cell (16, 16), curve i at 0.02 × (39 − i) + 0.01 above its centre:
// the highest index is the nearest.
std::vector<QuadCurve> crowded_cell() {
  std::vector<QuadCurve> curves;
  for (int i = 0; i < 40; ++i) {
    const float y = 15.5f - (0.02f * float(39 - i) + 0.01f);
    curves.push_back(straight(16.2f, y, 16.8f, y));
  }
  return curves;
}

TEST(GlyphGrid, CrowdedCellKeepsTheNearestCurvesWithTheFirstTwoSlotsInOrder) {
  const GlyphGrid grid = build_glyph_grid(crowded_cell(), {0, 0, 32, 32});
  // Nearest first: curves 39, 38, …, 8 (slot values 41 … 10); slots 0 and 1 are exchanged so that slot 0 is
  // the smaller, and 39 > 38 in slots 2 and 3 already says "outside".
  std::vector<std::uint16_t> expected;
  for (int i = 39; i >= 8; --i) expected.push_back(static_cast<std::uint16_t>(i + 2));
  std::swap(expected[0], expected[1]);
  EXPECT_EQ(expected, slots_of(grid, 16, 16));
  EXPECT_EQ(8u, grid.blocks.size());
}

TEST(GlyphGrid, CellWithThreeCurvesInsideMovesTheThirdToSlotThree) {
  // The top edge is split at x' = 1/32, so corner cell (0, 0) lists three curves: 0, 1 and the left edge 4.
  const GlyphGrid grid = build_glyph_grid(polygon({{0, 0}, {1.0f / 32.0f, 0}, {1, 0}, {1, 1}, {0, 1}}), unit_bounds);
  EXPECT_EQ((GridTexel{2, 3, 0, 6}), texel(grid, 0, 0, 0));
  EXPECT_TRUE(cell_inside(grid, 0, 0));
}

TEST(GlyphGrid, TrailingEmptyBlocksAreDropped) {
  const GlyphGrid grid = build_glyph_grid(polygon({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}, {0.25f, 0.75f}}),
                                          unit_bounds);
  EXPECT_EQ(1u, grid.blocks.size()) << "no cell lists more than four of the four edges";
}

TEST(GlyphGrid, KeyHashesTheCountAndTheCoordinateBits) {
  const std::vector<QuadCurve> curves = {{1, 2, 3, 4, 5, 6}, {-0.5f, 0, 0, 0, 7, 8}};
  std::string bytes(8, '\0');
  bytes[0] = 2;
  for (const QuadCurve& c : curves) {
    for (float v : {c.p0x, c.p0y, c.p1x, c.p1y, c.p2x, c.p2y}) {
      bytes.append(reinterpret_cast<const char*>(&v), 4);
    }
  }
  EXPECT_EQ(utils::siphash13(bytes), glyph_grid_key(curves));
  EXPECT_NE(glyph_grid_key(curves), glyph_grid_key(std::span(curves).first(1)));
}

TEST(GlyphGridCache, IdenticalCurvesWithOtherBoundsShareTheFirstGrid) {
  GlyphGridCache cache;
  const std::vector<QuadCurve> curves = polygon({{0.25f, 0.25f}, {0.75f, 0.25f}, {0.75f, 0.75f}});
  const auto first = cache.get(curves, unit_bounds);
  const auto second = cache.get(curves, {0, 0, 2, 2});
  EXPECT_EQ(first, second);
  EXPECT_EQ(1u, cache.builds());
  EXPECT_EQ(build_glyph_grid(curves, unit_bounds).points, second->points);
}

TEST(GlyphGridCache, TheDistinctGridPastCapacityEvictsTheFirst) {
  GlyphGridCache cache;
  std::vector<std::vector<QuadCurve>> outlines;
  for (std::size_t k = 0; k <= glyph_grid_cache_capacity; ++k) {
    outlines.push_back({straight(0, 0, 1, float(k + 1))});
    cache.get(outlines.back(), unit_bounds);
  }
  EXPECT_EQ(glyph_grid_cache_capacity, cache.size());
  EXPECT_EQ(glyph_grid_cache_capacity + 1, cache.builds());
  EXPECT_FALSE(cache.contains(glyph_grid_key(outlines[0])));
  EXPECT_TRUE(cache.contains(glyph_grid_key(outlines[1])));
  EXPECT_TRUE(cache.contains(glyph_grid_key(outlines.back())));
  cache.get(outlines[0], unit_bounds);
  EXPECT_EQ(glyph_grid_cache_capacity + 2, cache.builds()) << "the evicted grid is built again";
  EXPECT_FALSE(cache.contains(glyph_grid_key(outlines[1])));
}

}  // namespace
}  // namespace quillmere::plugins::pdf
