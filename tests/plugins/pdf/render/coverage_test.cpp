// The glyph shader's coverage rules, checked on its CPU copy over real page geometry.

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "coverage_reference.hpp"
#include "glyph_fixtures.hpp"
#include "render/vector_grid.hpp"

namespace quillmere::plugins::pdf {
namespace {

using reference::V2;

TEST(GlyphCoverage, EdgeDarkeningLiftsPartialCoverageOnly) {
  struct Case {
    const char* name;
    float coverage;
    float darkened;
  };
  const Case cases[] = {{"none", 0, 0}, {"half", 0.5f, 0.52f}, {"full", 1, 1}, {"quarter", 0.25f, 0.265f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.darkened, reference::edge_darkening(c.coverage)) << c.name;
}

TEST(GlyphCoverage, DirectionsFollowTheMultiSampleSetting) {
  struct Case {
    float multi_sample;
    int directions;
  };
  const Case cases[] = {{64, 8}, {32, 6}, {16, 4}, {15, 3}, {8, 3}, {4, 2}, {3.9f, 1}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(c.directions, reference::direction_count(c.multi_sample)) << c.multi_sample;
}

// One 100 × 100 square outline drawn 100 pixels tall at zoom 1: its quad is 120 pixels a side.
class SquareCoverage : public ::testing::Test {
 protected:
  void SetUp() override {
    PageDocument document;
    document.glyphs = {fixtures::box_outline(0, 0, 100, 100)};
    auto built = build_vector_geometry(document, cache_, 8192);
    ASSERT_TRUE(built);
    geometry_ = std::move(*built);
  }

  // Coverage of the pixel whose centre is at (x, y) pixels from the square's top-left corner; uv runs over
  // the padded quad, v upwards.
  float at(float x, float y, float zoom = 1, V2 basis_x = {120, 0}, V2 basis_y = {0, -120}) const {
    const V2 uv{(x + 10) / 120, 1 - (y + 10) / 120};
    return reference::fragment_coverage(geometry_, 0, uv, basis_x, basis_y, {1, 1}, zoom);
  }

  GlyphGridCache cache_;
  VectorGeometry geometry_;
};

TEST_F(SquareCoverage, InsideIsFullOutsideIsNoneAndTheEdgeIsHalf) {
  struct Case {
    const char* name;
    float x, y;
    float low, high;
  };
  const Case cases[] = {
      {"centre_curve_free", 50, 50, 1, 1},      {"outside_curve_free", -8, 50, 0, 0},
      {"inside_near_edge", 2, 50, 0.999f, 1},   {"outside_near_edge", -2, 50, 0, 0.001f},
      {"on_the_left_edge", 0, 50, 0.50f, 0.54f}, {"on_the_top_edge", 50, 0, 0.50f, 0.54f},
      {"half_a_pixel_in", 0.5f, 50, 0.80f, 0.95f}, {"half_a_pixel_out", -0.5f, 50, 0.05f, 0.20f},
  };
  for (const Case& c : cases) {
    const float coverage = at(c.x, c.y);
    EXPECT_GE(coverage, c.low) << c.name;
    EXPECT_LE(coverage, c.high) << c.name;
  }
  EXPECT_EQ(1.0f, at(50, 50)) << "curve-free inside cells are exact";
  EXPECT_EQ(0.0f, at(-8, 50)) << "curve-free outside cells are exact";
}

TEST_F(SquareCoverage, CoverageFallsSmoothlyAcrossTheEdge) {
  float previous = 1;
  for (float x = 1.5f; x >= -1.5f; x -= 0.25f) {
    const float coverage = at(x, 50);
    EXPECT_LE(coverage, previous + 1e-5f) << x;
    previous = coverage;
  }
}

TEST_F(SquareCoverage, MirroredInstancesCoverTheSame) {
  for (float x : {-0.75f, -0.25f, 0.0f, 0.4f, 1.0f}) {
    const float upright = at(x, 50);
    EXPECT_NEAR(upright, at(x, 50, 1, {-120, 0}, {0, -120}), 1e-5f) << "mirrored in x at " << x;
    EXPECT_NEAR(upright, at(x, 50, 1, {120, 0}, {0, 120}), 1e-5f) << "mirrored in y at " << x;
  }
}

TEST_F(SquareCoverage, DegenerateAffineGivesAFiniteCoverage) {
  for (const V2 basis_y : {V2{0, 0}, V2{120, 0}}) {
    const float coverage = at(0, 50, 1, {120, 0}, basis_y);
    EXPECT_TRUE(std::isfinite(coverage));
    EXPECT_GE(coverage, 0);
    EXPECT_LE(coverage, 1);
  }
  EXPECT_TRUE(std::isfinite(at(0, 50, 0)));
}

}  // namespace
}  // namespace quillmere::plugins::pdf

namespace quillmere::plugins::pdf {
namespace {
// The ink a glyph leaves on the pixels around it, summed over every fragment of its enlarged quad, against
// the outline's area, for glyphs a few pixels and under one pixel tall.
TEST(GlyphCoverage, SmallGlyphsLeaveAboutTheirAreaOfInk) {
  PageDocument document;
  document.glyphs = {fixtures::box_outline(0, 0, 1, 1), fixtures::ring_outline()};
  GlyphGridCache cache;
  auto g = build_vector_geometry(document, cache, 8192);
  ASSERT_TRUE(g);
  struct Case {
    const char* name;
    std::uint32_t glyph;
    float size;
    float low, high;  // as shares of the area
  };
  const Case cases[] = {{"box_4px", 0, 4, 0.95f, 1.05f},  {"box_2px", 0, 2, 0.9f, 1.1f},
                        {"box_0.8px", 0, 0.8f, 0.7f, 1.3f}, {"ring_4px", 1, 4, 0.95f, 1.1f},
                        {"ring_2px", 1, 2, 0.9f, 1.2f}};
  for (const Case& c : cases) {
    const float quad = 1.2f * c.size;
    const float raster = std::max(1.0f, 3.0f / quad);
    float total = 0;
    for (int py = -6; py <= 6; ++py) {
      for (int px = -6; px <= 6; ++px) {
        const V2 uv{0.5f + float(px) / (quad * raster), 0.5f - float(py) / (quad * raster)};
        if (uv.x < 0 || uv.x > 1 || uv.y < 0 || uv.y > 1) continue;
        total += reference::fragment_coverage(*g, c.glyph, uv, {quad, 0}, {0, -quad}, {raster, raster}, 1);
      }
    }
    const float area = c.glyph == 0 ? c.size * c.size : std::numbers::pi_v<float> * (0.25f - 0.09f) * c.size * c.size;
    EXPECT_GE(total, c.low * area) << c.name;
    EXPECT_LE(total, c.high * area) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::plugins::pdf
