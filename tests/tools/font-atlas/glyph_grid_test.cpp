#include <gtest/gtest.h>

#include "vector_atlas_writer.hpp"

namespace {

using namespace kavelo::font_atlas;

Quad line(Point a, Point b) { return {a, {(a.x + b.x) / 2, (a.y + b.y) / 2}, b}; }

std::vector<Quad> square(double x0, double y0, double x1, double y1) {
  return {line({x0, y0}, {x1, y0}), line({x1, y0}, {x1, y1}), line({x1, y1}, {x0, y1}), line({x0, y1}, {x0, y0})};
}

bool middle_inside(const std::array<std::uint8_t, 16>& slots) { return slots[2] < slots[3]; }

std::size_t curves_in(const std::array<std::uint8_t, 16>& slots) {
  return static_cast<std::size_t>(std::count_if(slots.begin(), slots.end(), [](std::uint8_t v) { return v >= 2; }));
}

TEST(GlyphGrid, CellsListNearbyCurvesAndTellWhetherTheirMiddleIsInside) {
  auto grid = build_glyph_grid(square(0, 0, 1, 1), 0.01, 0.01, 4, 8);
  ASSERT_TRUE(grid.has_value()) << grid.error();
  ASSERT_EQ(grid->cells_per_side, 4u);
  const auto& corner = grid->cells[0];
  EXPECT_EQ(curves_in(corner), 2u);  // the bottom and the left side
  EXPECT_TRUE(middle_inside(corner));
  const auto& centre = grid->cells[1 * 4 + 1];
  EXPECT_EQ(curves_in(centre), 0u);
  EXPECT_TRUE(middle_inside(centre));
}

TEST(GlyphGrid, InsideFlagSurvivesEveryNumberOfCurves) {
  // Bars reaching into the cell x 0.5..1, y 0.5..1 from below add three curves each (sides and top); with the
  // outer square the cell's middle (0.75, 0.75) is inside, without it outside. The flag must still read from
  // the first texel's third and fourth slots whatever the number of curves.
  const double bar_x[] = {0.52, 0.58, 0.64, 0.80};
  for (bool outer : {false, true}) {
    for (int bars = 0; bars <= 4; ++bars) {
      std::vector<Quad> curves = outer ? square(0, 0, 1, 1) : std::vector<Quad>{};
      for (int i = 0; i < bars; ++i) {
        auto bar = square(bar_x[i], 0.3, bar_x[i] + 0.03, 0.9);
        curves.insert(curves.end(), bar.begin(), bar.end());
      }
      if (curves.empty()) curves = square(0.1, 0.1, 0.2, 0.2);
      auto grid = build_glyph_grid(curves, 0.0, 0.0, 2, 2);
      ASSERT_TRUE(grid.has_value()) << bars << ": " << grid.error();
      const auto& cell = grid->cells[1 * 2 + 1];
      EXPECT_EQ(curves_in(cell), static_cast<std::size_t>((outer ? 2 : 0) + 3 * bars)) << outer << " " << bars;
      EXPECT_EQ(middle_inside(cell), outer) << outer << " " << bars;
    }
  }
}

TEST(GlyphGrid, CrowdedCellsRaiseTheCellsPerSide) {
  std::vector<Quad> curves;
  for (int i = 0; i < 6; ++i) {
    auto box = square(i / 6.0, 0.0, i / 6.0 + 0.1, 1.0);
    curves.insert(curves.end(), box.begin(), box.end());
  }
  auto grid = build_glyph_grid(curves, 0.0, 0.0, 1, 16);
  ASSERT_TRUE(grid.has_value()) << grid.error();
  EXPECT_GT(grid->cells_per_side, 1u);
  for (const auto& cell : grid->cells) EXPECT_LE(curves_in(cell), 16u);
  EXPECT_FALSE(build_glyph_grid(curves, 0.0, 0.0, 1, 1).has_value());
}

}  // namespace
