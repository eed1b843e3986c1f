// The stroke pass's colouring as the CPU mirror computes it: distances, windings, gradients, grid cells,
// path colours and the instance colour, in tables of cases worked out by hand, and the mirror's constants
// against the fragment program's text.
#include "render/stroke/stroke_shading.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <random>
#include <string>

#include "render/stroke/stroke_grid.hpp"
#include "render/stroke/stroke_shader.hpp"
#include "stroke_fixtures.hpp"

namespace quillmere::plugins::svg::shading {
namespace {

using ::testing::HasSubstr;

::testing::AssertionResult near_vec4(const Vec4& actual, const Vec4& expected, float tolerance) {
  // Compares component by component and prints both vectors on failure. A tolerance of 0 demands
  // equal values.
  for (std::size_t i = 0; i < 4; ++i) {
    // Written as a negated "within tolerance" so that NaN fails; the plain form, difference >
    // tolerance, would be false for NaN and let it through.
    if (!(std::abs(actual[i] - expected[i]) <= tolerance)) {
      return ::testing::AssertionFailure() << "(" << actual[0] << ", " << actual[1] << ", " << actual[2] << ", "
                                           << actual[3] << ") is not within " << tolerance << " of (" << expected[0]
                                           << ", " << expected[1] << ", " << expected[2] << ", " << expected[3] << ")";
    }
  }
  return ::testing::AssertionSuccess();
}

// The least distance to 20,001 points along the curve: what the Newton search must find.
float sampled_distance(Vec2 p, Vec2 p0, Vec2 p1, Vec2 p2) {
  // Works in double so that its own rounding stays far below the tolerance of the comparison. As
  // it looks at points on the curve only, its result can be slightly above the true distance but
  // not meaningfully below it.
  double best = 1e30;
  for (int i = 0; i <= 20000; ++i) {
    const double t = i / 20000.0, u = 1 - t;
    const double x = u * u * p0[0] + 2 * u * t * p1[0] + t * t * p2[0];
    const double y = u * u * p0[1] + 2 * u * t * p1[1] + t * t * p2[1];
    best = std::min(best, std::hypot(x - p[0], y - p[1]));
  }
  return static_cast<float>(best);
}

TEST(StrokeShading, DistanceToACurveIsToItsNearestPointEndsIncluded) {
  struct Case {
    const char* what;
    Vec2 p, p0, p1, p2;
    float expected;
  };
  // The expected values follow from simple figures. (1.3, 0.4) is 0.3 and 0.4 away from the end
  // (1, 0), which gives 0.5. The arch reaches y = 0.5 at its middle, half the control point's
  // height, so a point at 0.8 is 0.3 away. Three equal points make the derivative zero everywhere,
  // where a Newton step could divide by zero.
  const Case cases[] = {
      {"above the middle of a straight curve", {0.5f, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, 0.5f},
      {"on the curve", {0.25f, 0}, {0, 0}, {0.5f, 0}, {1, 0}, 0.0f},
      {"past the open end: to the end point", {1.3f, 0.4f}, {0, 0}, {0.5f, 0}, {1, 0}, 0.5f},
      {"before the start: to the start point", {-0.3f, -0.4f}, {0, 0}, {0.5f, 0}, {1, 0}, 0.5f},
      {"outside an arch, above its apex", {0.5f, 0.8f}, {0, 0}, {0.5f, 1}, {1, 0}, 0.3f},
      {"three equal points: the end point", {0.3f, 0.6f}, {0.3f, 0.2f}, {0.3f, 0.2f}, {0.3f, 0.2f}, 0.4f},
      {"start and control equal", {0.5f, 0.5f}, {0, 0}, {0, 0}, {1, 0}, 0.5f},
  };
  for (const Case& c : cases) {
    const float d = distance_to_bezier(c.p, c.p0, c.p1, c.p2);
    // Checked apart from the value so that a division by zero in a degenerate curve is reported as
    // such.
    EXPECT_FALSE(std::isnan(d)) << c.what;
    EXPECT_NEAR(c.expected, d, 1e-5f) << c.what;
  }
}

TEST(StrokeShading, NewtonSearchAgreesWithDenseSamplingOnCurvedCurves) {
  // The fixed seed gives the same 400 cases on every run with a given standard library, so a
  // reported case number can be reproduced.
  std::mt19937 random(7);
  // Reaches a little beyond the 0 to 1 glyph box, so control points and sample points outside it
  // are covered too.
  std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
  for (int i = 0; i < 400; ++i) {
    const Vec2 p0{unit(random), unit(random)}, p1{unit(random), unit(random)}, p2{unit(random), unit(random)};
    const Vec2 p{unit(random), unit(random)};
    EXPECT_NEAR(sampled_distance(p, p0, p1, p2), distance_to_bezier(p, p0, p1, p2), 2e-4f) << "case " << i;
  }
}

TEST(StrokeShading, WindingCountsCrossingsOfTheRayTowardsPlusX) {
  struct Case {
    const char* what;
    Vec2 p, p0, p1, p2;
    int expected;
  };
  // The ray runs towards larger x, and y grows downwards: a crossing with increasing y counts 1,
  // one with decreasing y counts -1. In the bulge cases the curve is at x = 0.75 on p's row, right
  // of 0.6 but left of 0.8. The bump rises to y = 0.4, just past the row at 0.5, so it crosses
  // once in each direction and the sum is 0.
  const Case cases[] = {
      {"vertical curve right of p, going down", {0.5f, 0.5f}, {0.6f, 0.2f}, {0.6f, 0.5f}, {0.6f, 0.8f}, 1},
      {"vertical curve right of p, going up", {0.5f, 0.5f}, {0.6f, 0.8f}, {0.6f, 0.5f}, {0.6f, 0.2f}, -1},
      {"vertical curve left of p", {0.7f, 0.5f}, {0.6f, 0.2f}, {0.6f, 0.5f}, {0.6f, 0.8f}, 0},
      {"curve wholly above p", {0.5f, 0.9f}, {0.6f, 0.2f}, {0.6f, 0.5f}, {0.6f, 0.8f}, 0},
      // p inside the bounding box: the flattened curve decides. The arch bulges right to x = 0.75.
      {"inside the box, left of the bulge", {0.6f, 0.5f}, {0.5f, 0.2f}, {1.0f, 0.5f}, {0.5f, 0.8f}, 1},
      {"inside the box, right of the bulge", {0.8f, 0.5f}, {0.5f, 0.2f}, {1.0f, 0.5f}, {0.5f, 0.8f}, 0},
      // An arch whose both ends lie below p's row crosses the ray twice, in opposite directions.
      {"a bump crossing the ray twice", {0.1f, 0.5f}, {0.3f, 0.8f}, {0.5f, 0.0f}, {0.7f, 0.8f}, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, curve_winding(c.p, c.p0, c.p1, c.p2)) << c.what;
  // Here the two end points come first and the sample point last, the reverse of curve_winding's
  // order.
  EXPECT_EQ(1, segment_winding({0.6f, 0.2f}, {0.6f, 0.8f}, {0.5f, 0.5f}));
  EXPECT_EQ(-1, segment_winding({0.6f, 0.8f}, {0.6f, 0.2f}, {0.5f, 0.5f}));
  EXPECT_EQ(0, segment_winding({0.1f, 0.5f}, {0.9f, 0.5f}, {0.5f, 0.5f})) << "a segment along the ray";
}

// A gradient's 13 vectors: kind, rows (1, 0, tx) and (0, 1, ty), the offsets, the colours.
std::vector<Vec4> gradient_vectors(std::uint32_t kind, float tx, float ty, const std::array<float, 8>& offsets,
                                   const std::array<Vec4, 8>& colours) {
  // The kind is stored as raw bits in a float slot, not converted: kind 1 becomes the float whose
  // bit pattern is 1, not 1.0. The reader has to take the bits back in the same way.
  float kind_bits;
  std::memcpy(&kind_bits, &kind, 4);
  std::vector<Vec4> v = {{kind_bits, 0, 0, 0},
                         {1, 0, tx, 0},
                         {0, 1, ty, 0},
                         {offsets[0], offsets[1], offsets[2], offsets[3]},
                         {offsets[4], offsets[5], offsets[6], offsets[7]}};
  v.insert(v.end(), colours.begin(), colours.end());
  return v;
}

TEST(StrokeShading, GradientsMixEightStopsLinearlyAndRadially) {
  const std::array<Vec4, 8> colours = {Vec4{0, 0, 0, 1},     Vec4{1, 0, 0, 1},       Vec4{0, 1, 0, 1},
                                       Vec4{0, 0, 1, 1},     Vec4{1, 1, 0, 1},       Vec4{0, 1, 1, 1},
                                       Vec4{1, 0, 1, 1},     Vec4{0.5f, 0.5f, 0.5f, 1}};
  // Three distinct offsets, 0, 0.5 and 1. With the identity rows a linear gradient's t is simply
  // the point's x, so x = 0.25 lies halfway between black and red, and x = 0.75 halfway between
  // red and green. The y values vary without affecting the result.
  const auto three_stop = gradient_vectors(0, 0, 0, {0, 0.5f, 1, 1, 1, 1, 1, 1}, colours);
  EXPECT_TRUE(near_vec4(sample_gradient(three_stop, 1, {0.5f, 0.3f}), colours[1], 1e-6f)) << "t = 0.5 gives colour 1";
  EXPECT_TRUE(near_vec4(sample_gradient(three_stop, 1, {0.0f, 0.3f}), colours[0], 1e-6f));
  EXPECT_TRUE(near_vec4(sample_gradient(three_stop, 1, {0.25f, 0.3f}), {0.5f, 0, 0, 1}, 1e-6f));
  EXPECT_TRUE(near_vec4(sample_gradient(three_stop, 1, {0.75f, 0.9f}), {0.5f, 0.5f, 0, 1}, 1e-6f));
  // The stops after the third share its offset 1, which t never passes: colour 2 ends the gradient.
  EXPECT_TRUE(near_vec4(sample_gradient(three_stop, 1, {1.0f, 0.3f}), colours[2], 1e-6f));
  EXPECT_TRUE(near_vec4(sample_gradient(three_stop, 1, {-2.0f, 0.3f}), colours[0], 1e-6f)) << "t clamped to 0";

  // Radial about (0.5, 0.5): t is the distance, clamped to 1.
  const auto radial = gradient_vectors(1, -0.5f, -0.5f, {0, 1, 1, 1, 1, 1, 1, 1}, colours);
  EXPECT_TRUE(near_vec4(sample_gradient(radial, 1, {0.8f, 0.9f}), {0.5f, 0, 0, 1}, 1e-6f)) << "length 0.5";
  EXPECT_TRUE(near_vec4(sample_gradient(radial, 1, {0.5f, 0.5f}), colours[0], 1e-6f));
  EXPECT_TRUE(near_vec4(sample_gradient(radial, 1, {3.0f, 3.0f}), colours[1], 1e-6f)) << "clamped";

  // The second gradient of a list starts 13 vectors on.
  auto two = gradient_vectors(0, 0, 0, {0, 1, 1, 1, 1, 1, 1, 1}, colours);
  const auto second = gradient_vectors(1, -0.5f, -0.5f, {0, 1, 1, 1, 1, 1, 1, 1}, colours);
  two.insert(two.end(), second.begin(), second.end());
  EXPECT_TRUE(near_vec4(sample_gradient(two, 2, {0.8f, 0.9f}), {0.5f, 0, 0, 1}, 1e-6f));
}

// A cell's number is row × 64 + column, and each coordinate is clamped to 0 to 63 on its own.
// (0.25, 0.5) gives column 16 of row 32; (-0.1, 1.0) gives column 0 of row 63. Points in the
// padding around the glyph therefore use the nearest border cell.
TEST(StrokeShading, GridCellsClampToTheGlyphBox) {
  EXPECT_EQ(63u, get_grid_cell({1.2f, -0.3f}));
  EXPECT_EQ(0u, get_grid_cell({-5.0f, -5.0f}));
  EXPECT_EQ(63u * 64u, get_grid_cell({-0.1f, 1.0f}));
  EXPECT_EQ(32u * 64u + 16u, get_grid_cell({0.25f, 0.5f}));
  EXPECT_EQ(4095u, get_grid_cell({0.9999f, 0.9999f}));
}

// One glyph: a straight horizontal stroke of width 0.1 along y = 0.5 from x 0.1 to 0.9.
StrokeGeometry stroke_line_geometry() {
  std::vector<float> curves;
  fixtures::add_line(curves, {0.1f, 0.5f}, {0.9f, 0.5f});
  return build_stroke_geometry(fixtures::atlas_of(curves, {{fixtures::stroke_path(0, 1, 0.1f, 0xFFFFFFFFu)}}));
}

// The stroke's half width is 0.05, so its edge lies at y = 0.55. Coverage passes from 1 at aa
// inside the edge, through 0.5 on it, to 0 at aa outside.
TEST(StrokeShading, StrokeCoverageFallsFromHalfOnTheEdgeToNothing) {
  const StrokeGeometry geometry = stroke_line_geometry();
  const PathGpu& path = geometry.paths.at(0);
  constexpr float aa = 0.01f;
  struct Case {
    const char* what;
    Vec2 p;
    float alpha;
  };
  // The end points act as round caps: (0.93, 0.5) is 0.03 from the end and inside the half width,
  // (0.97, 0.5) is 0.07 away and outside. The rim case goes 0.05 from the end at 45 degrees, so it
  // lands exactly on the edge.
  const Case cases[] = {
      {"on the centre line", {0.5f, 0.5f}, 1.0f},
      {"aa inside the edge", {0.5f, 0.54f}, 1.0f},
      {"on the edge", {0.5f, 0.55f}, 0.5f},
      {"aa outside the edge", {0.5f, 0.56f}, 0.0f},
      {"beyond twice aa", {0.5f, 0.5705f}, 0.0f},
      {"half a disc around the open end", {0.93f, 0.5f}, 1.0f},
      {"on the end disc's rim", {0.9f + 0.05f * std::numbers::sqrt2_v<float> / 2, 0.5f + 0.05f * std::numbers::sqrt2_v<float> / 2},
       0.5f},
      {"past the end disc", {0.97f, 0.5f}, 0.0f},
  };
  for (const Case& c : cases) {
    const Vec4 colour = render_path(geometry, path, c.p, aa);
    EXPECT_NEAR(c.alpha, colour[3], 2e-3f) << c.what;
    EXPECT_NEAR(colour[3], colour[0], 1e-6f) << c.what << ": white, premultiplied";
  }
}

TEST(StrokeShading, FillRulesDecideNestedSquares) {
  std::vector<float> curves;
  // Gives the index of the square's first curve. The second square's four curves follow directly,
  // so a path of 8 curves starting here holds both squares.
  const auto outer = fixtures::add_square(curves, 0.1f, 0.9f);
  fixtures::add_square(curves, 0.3f, 0.7f);  // same orientation as the outer one
  // The last argument is the fill rule, 0 for non-zero and 1 for even-odd. With both squares
  // turning the same way, the winding in the inner one is 2, which the first rule fills and the
  // second leaves open.
  const IconAtlas nonzero = fixtures::atlas_of(curves, {{fixtures::fill_path(outer, 8, 0xFFFFFFFFu, 0)}});
  const IconAtlas even_odd = fixtures::atlas_of(curves, {{fixtures::fill_path(outer, 8, 0xFFFFFFFFu, 1)}});
  const StrokeGeometry a = build_stroke_geometry(nonzero);
  const StrokeGeometry b = build_stroke_geometry(even_odd);
  constexpr float aa = 0.005f;
  struct Case {
    const char* what;
    Vec2 p;
    float nonzero_alpha, even_odd_alpha;
  };
  // In the last case the ray from (0.2, 0.3) runs along the inner square's top edge and through
  // two of its corners. Counting a corner wrongly would change the winding and, under even-odd,
  // empty the ring at that height.
  const Case cases[] = {
      {"inner square", {0.5f, 0.5f}, 1, 0},
      {"ring", {0.2f, 0.5f}, 1, 1},
      {"outside", {0.05f, 0.5f}, 0, 0},
      {"on the outer edge", {0.1f, 0.5f}, 0.5f, 0.5f},
      // The distance counts every curve of the path, so an edge inside a non-zero fill shows as a seam.
      {"on the inner edge", {0.3f, 0.4f}, 0.5f, 0.5f},
      {"at an inner vertex's row", {0.2f, 0.3f}, 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(c.nonzero_alpha, render_path(a, a.paths.at(0), c.p, aa)[3], 1e-3f) << c.what << " (non-zero)";
    EXPECT_NEAR(c.even_odd_alpha, render_path(b, b.paths.at(0), c.p, aa)[3], 1e-3f) << c.what << " (even-odd)";
  }
}

// A white instance colour scales the premultiplied colour by its alpha. Any other colour replaces
// the path's colour and keeps only its coverage: blue at alpha 0.5 over coverage 0.5 gives 0.25 in
// both blue and alpha.
TEST(StrokeShading, InstanceColourTintsWhiteAndRecoloursOtherwise) {
  const Vec4 premultiplied = {0.2f, 0.4f, 0.1f, 0.5f};  // (0.4, 0.8, 0.2) at half coverage
  EXPECT_TRUE(near_vec4(apply_instance_color(premultiplied, {1, 1, 1, 1}), premultiplied, 0));
  EXPECT_TRUE(near_vec4(apply_instance_color(premultiplied, {1, 1, 1, 0.5f}), {0.1f, 0.2f, 0.05f, 0.25f}, 1e-7f));
  EXPECT_TRUE(near_vec4(apply_instance_color(premultiplied, {1, 0, 0, 1}), {0.5f, 0, 0, 0.5f}, 1e-7f))
      << "red keeps the coverage";
  EXPECT_TRUE(near_vec4(apply_instance_color(premultiplied, {0, 0, 1, 0.5f}), {0, 0, 0.25f, 0.25f}, 1e-7f));
  // Just below white (2.998) counts as a colour.
  EXPECT_TRUE(near_vec4(apply_instance_color(premultiplied, {1, 1, 0.998f, 1}), {0.5f, 0.5f, 0.499f, 0.5f}, 1e-6f));
}

// A filled 0.25–0.75 square, red; the grid words are those of a fresh atlas: nothing built.
StrokeGeometry square_geometry() { return build_stroke_geometry(fixtures::two_square_atlas()); }

// Screen size selects the method. Below 96 pixels the glyph's paths are tested directly, so an
// icon appears without a grid; from 96 up the grid is read, and a glyph whose block is not yet in
// place draws nothing.
TEST(StrokeShading, SmallIconsTestEveryPathAndLargeOnesReadTheGrid) {
  StrokeGeometry geometry = square_geometry();
  ASSERT_EQ(GRID_HEADER_WORDS, geometry.grid_words.size());
  constexpr Vec2 centre = {0.5f, 0.5f};
  EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 95.9f), {1, 0, 0, 1}, 0)) << "every path";
  EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 96.0f), {0, 0, 0, 0}, 0))
      << "the glyph's grid is still empty";
  EXPECT_EQ(96.0f, SMALL_ICON_THRESHOLD);

  // With its block in place the grid gives the same colour.
  const GlyphGpu glyph = geometry.glyphs[0];
  auto block = build_glyph_grid_block(geometry.curve_points,
                                      std::span(geometry.paths).subspan(glyph.path_start, glyph.path_count));
  // The offset is the length before the insertion, that is, the position where the block's first
  // word will land. Setting it after the insert would point past the block.
  geometry.glyphs[0].grid_offset = static_cast<std::int32_t>(geometry.grid_words.size());
  geometry.grid_words.insert(geometry.grid_words.end(), block.begin(), block.end());
  EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 96.0f), {1, 0, 0, 1}, 0));
}

// Every glyph of a mixed atlas, its grid built, at 200 pixels: the grid answers what testing every path
// answers, over a fine raster of points that runs past the glyph box.
TEST(StrokeShading, TheGridAgreesWithTestingEveryPath) {
  std::vector<float> curves;
  const auto outer = fixtures::add_square(curves, 0.1f, 0.9f);
  fixtures::add_square(curves, 0.3f, 0.7f);
  const auto small = fixtures::add_square(curves, 0.45f, 0.55f);
  // Six floats make one curve, so the three squares before it put the open curve at index 12.
  const auto open = static_cast<std::uint32_t>(curves.size() / 6);
  curves.insert(curves.end(), {0.05f, 0.95f, 0.5f, 0.0f, 0.95f, 0.95f});
  // Three overlapping paths of different kinds: an even-odd ring, a stroked arch and a
  // half-transparent square. Overlaps make the result depend on paint order and blending, so a
  // grid cell listing its paths wrongly would show.
  StrokeGeometry geometry = build_stroke_geometry(fixtures::atlas_of(
      curves, {{fixtures::fill_path(outer, 8, 0xFF3366CCu, 1), fixtures::stroke_path(open, 1, 0.06f),
                fixtures::fill_path(small, 4, 0x80FFFFFFu)}}));
  const GlyphGpu glyph = geometry.glyphs[0];
  const auto block = build_glyph_grid_block(geometry.curve_points,
                                            std::span(geometry.paths).subspan(glyph.path_start, glyph.path_count));
  geometry.glyphs[0].grid_offset = static_cast<std::int32_t>(geometry.grid_words.size());
  geometry.grid_words.insert(geometry.grid_words.end(), block.begin(), block.end());
  constexpr float aa = 1.0f / 200.0f;
  int compared = 0;
  // The raster goes past the box by about 0.0175 on each side, where grid lookups clamp to border
  // cells. The odd x step of 3 keeps the run short while still visiting 208 rows of 70 points,
  // 14,560 in all.
  for (int y = -4; y < 204; y += 1) {
    for (int x = -4; x < 204; x += 3) {
      const Vec2 p = {(x + 0.5f) / 200.0f, (y + 0.5f) / 200.0f};
      const Vec4 grid = shade_glyph(geometry, 0, p, aa, 200.0f);
      // The last argument overrides the small-icon threshold. A threshold of 1e9 makes even a
      // 200-pixel icon test every path, which serves as the reference.
      const Vec4 all = shade_glyph(geometry, 0, p, aa, 200.0f, 1e9f);
      // The allowance is one step of an 8-bit colour channel.
      ASSERT_TRUE(near_vec4(grid, all, 1.0f / 255.0f)) << "at (" << p[0] << ", " << p[1] << ")";
      ++compared;
    }
  }
  EXPECT_GT(compared, 10000);
}

// Each block below starts from fresh geometry and breaks one link in the chain of glyph, path,
// curve, gradient and grid. The mirror has to bound its reads at every link and answer with no
// colour instead of reading outside a list.
TEST(StrokeShading, RecordsPointingOutsideTheirArraysAnswerTransparent) {
  const Vec2 centre = {0.5f, 0.5f};
  {
    const StrokeGeometry geometry = square_geometry();
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 7, centre, 0.01f, 24), {0, 0, 0, 0}, 0)) << "no glyph 7";
  }
  {
    StrokeGeometry geometry = square_geometry();
    geometry.glyphs[0].path_count = 50;  // runs past the path list: only the paths that exist are drawn
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 24), {1, 0, 0, 1}, 1e-6f));
    geometry.glyphs[0].path_start = 1000;
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 24), {0, 0, 0, 0}, 0));
    // The path count is still 50 here. A loop that merely skipped index -1 would go on to path 0
    // and give red, so the expected transparency shows that a negative start rules out the whole
    // glyph.
    geometry.glyphs[0].path_start = -1;
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 24), {0, 0, 0, 0}, 0));
  }
  {
    StrokeGeometry geometry = square_geometry();
    geometry.paths[0].curve_start = 1000;
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 24), {0, 0, 0, 0}, 0)) << "curves past the list";
  }
  {
    StrokeGeometry geometry = square_geometry();
    geometry.paths[0].gradient_id = 2;  // the atlas has no gradient: one zero vector
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 24), {0, 0, 0, 0}, 0)) << "no such gradient";
  }
  {
    StrokeGeometry geometry = square_geometry();
    // Equal to the word count, so it is the first offset with nothing behind it. The 200-pixel
    // size makes shade_glyph take the grid route.
    geometry.glyphs[0].grid_offset = static_cast<std::int32_t>(geometry.grid_words.size());
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 200), {0, 0, 0, 0}, 0)) << "grid past the words";
    // A header whose list runs past the words, and an entry naming a path the glyph does not have.
    geometry.glyphs[0].grid_offset = 0;
    // With offset 0 the shared empty block serves as this glyph's grid, and the test edits it in
    // place. The centre is cell 32 × 64 + 32 = 2080, so its header is words 4160 and 4161: where
    // the list starts and how many entries it has.
    const std::uint32_t cell = get_grid_cell(centre);
    geometry.grid_words[2 * cell] = 0xFFFFFFF0u;
    geometry.grid_words[2 * cell + 1] = 4;
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 200), {0, 0, 0, 0}, 0));
    // Points the cell at a one-entry list in word 10. That word also belongs to the header of cell
    // 5, which does no harm because only the centre's cell is read.
    geometry.grid_words[2 * cell] = 10;
    geometry.grid_words[2 * cell + 1] = 1;
    // An entry is a path index within the glyph, with the top bit marking a cell the path covers
    // completely. Glyph 0 has one path, so index 5 must be refused even with the mark set.
    geometry.grid_words[10] = 5 | GRID_SOLID_FILL_FLAG;
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 200), {0, 0, 0, 0}, 0));
    geometry.grid_words[10] = 0 | GRID_SOLID_FILL_FLAG;
    EXPECT_TRUE(near_vec4(shade_glyph(geometry, 0, centre, 0.01f, 200), {1, 0, 0, 1}, 0)) << "the solid shortcut";
  }
}

TEST(StrokeShading, TheQuadIsPaddedTurnedAndUndoneToTheGlyphBox) {
  const StrokeIconInstance instance{{100, 50}, {40, 20}, 0, 0.0f, {1, 1, 1, 1}};
  // Two pixels at zoom 2 are one world unit.
  EXPECT_EQ((Vec2{99, 49}), quad_corner_world(instance, 0, 2));
  EXPECT_EQ((Vec2{141, 71}), quad_corner_world(instance, 2, 2));
  EXPECT_EQ((Vec2{99, 71}), quad_corner_world(instance, 5, 2));
  // 40 world units at zoom 2 give 80 pixels, the figure compared with the small-icon threshold.
  EXPECT_EQ(80.0f, instance_screen_size(instance, 2));
  // Glyph y = 0 is the top edge (the smallest world y), glyph x = 0 the left edge.
  EXPECT_EQ((Vec2{0, 0}), glyph_point(instance, {100, 50}));
  EXPECT_EQ((Vec2{0.5f, 1}), glyph_point(instance, {120, 70}));

  // A quarter turn clockwise on screen (y down): the glyph's top edge faces +x.
  const StrokeIconInstance turned{{0, 0}, {10, 10}, 0, std::numbers::pi_v<float> / 2, {1, 1, 1, 1}};
  // The turn carries the middle of the top edge from (5, 0) to (10, 5). The point (9.5, 5) is half
  // a unit inside that edge, which is 0.05 of the 10-unit height.
  const Vec2 top_middle = glyph_point(turned, {9.5f, 5});
  EXPECT_NEAR(0.5f, top_middle[0], 1e-5f);
  EXPECT_NEAR(0.05f, top_middle[1], 1e-5f);
  // glyph_point must undo exactly the turn that quad_corner_world applied. At zoom 1 the padding
  // is 2 units, 0.2 of the box, so every corner lies 0.5 + 0.2 from the centre on both axes.
  for (std::uint32_t v = 0; v < 6; ++v) {
    const Vec2 p = glyph_point(turned, quad_corner_world(turned, v, 1));
    // Two pixels outside the 10-unit box on both axes.
    EXPECT_NEAR(0.7f, std::abs(p[0] - 0.5f), 1e-5f) << "corner " << v;
    EXPECT_NEAR(0.7f, std::abs(p[1] - 0.5f), 1e-5f) << "corner " << v;
  }
}

TEST(StrokeShading, AFragmentOutsideEveryPathIsDiscarded) {
  const StrokeGeometry geometry = square_geometry();
  const StrokeIconInstance instance{{0, 0}, {100, 100}, 0, 0.0f, {1, 1, 1, 1}};
  EXPECT_TRUE(near_vec4(shade_fragment(geometry, instance, {10, 10}, 0.01f, 1), {0, 0, 0, 0}, 0));
  // Zoom 0.5 makes the icon 50 pixels, under the threshold, so its paths are tested directly and
  // the centre is red although no grid has been built.
  EXPECT_TRUE(near_vec4(shade_fragment(geometry, instance, {50, 50}, 0.01f, 0.5f), {1, 0, 0, 1}, 0));
  // Dividing by the zero height would give 0 / 0 for a point on the icon's own row.
  const StrokeIconInstance flat{{0, 0}, {100, 0}, 0, 0.0f, {1, 1, 1, 1}};
  EXPECT_TRUE(near_vec4(shade_fragment(geometry, flat, {50, 0}, 0.01f, 1), {0, 0, 0, 0}, 0)) << "no NaN from a zero height";
}

// Prints a float with one decimal, as the program writes it: 96 becomes "96.0". It suits values
// that one decimal represents exactly.
std::string glsl_float(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", double(value));
  return text;
}

// The other tests exercise the CPU mirror, not the GLSL, so the two must agree on their numbers.
// Matching whole declarations makes a change on one side alone fail here.
TEST(StrokeShading, TheFragmentProgramUsesTheMirrorsConstants) {
  const std::string program = stroke_fragment_shader(StrokeGeometryMode::data_textures);
  EXPECT_THAT(program, HasSubstr("const uint GRID_SIZE = " + std::to_string(GRID_SIZE) + "u;"));
  EXPECT_THAT(program, HasSubstr("const uint GRADIENT_STRIDE = " + std::to_string(GRADIENT_STRIDE) + "u;"));
  // Spelled out because std::to_string would give the decimal form, while the program writes this
  // constant in hexadecimal.
  EXPECT_THAT(program, HasSubstr("const uint GRID_SOLID_FILL_FLAG = 0x80000000u;"));
  EXPECT_THAT(program, HasSubstr("const float SMALL_ICON_THRESHOLD = " + glsl_float(SMALL_ICON_THRESHOLD) + ";"));
  EXPECT_THAT(program, HasSubstr("const uint LINE_CAP_BUTT = " + std::to_string(LINE_CAP_BUTT) + "u;"));
  EXPECT_THAT(program, HasSubstr("const int WINDING_SEGMENTS = " + std::to_string(WINDING_SEGMENTS) + ";"));
  EXPECT_THAT(program, HasSubstr("const int NEWTON_SEEDS = " + std::to_string(NEWTON_SEEDS) + ";"));
  EXPECT_THAT(program, HasSubstr("const int NEWTON_STEPS = " + std::to_string(NEWTON_STEPS) + ";"));
  // These values stand inside expressions and have no named constant to compare. The first is the
  // small downward shift of the sample point, the second the limit under which an instance colour
  // counts as not white.
  EXPECT_THAT(program, HasSubstr("p + vec2(0.0, 0.00001)"));
  EXPECT_THAT(program, HasSubstr("< 2.999"));
  EXPECT_THAT(program, HasSubstr(">= 0.001"));
  // The test switch replaces only the threshold.
  const std::string raised = stroke_fragment_shader(StrokeGeometryMode::data_textures, 1e9f);
  EXPECT_THAT(raised, HasSubstr("const float SMALL_ICON_THRESHOLD = 1.000000e+09;"));
  // Replacing "96.0" by "1.000000e+09" adds 12 - 4 = 8 characters. Any other length would mean
  // that the switch had altered something else in the program.
  EXPECT_EQ(program.size() + std::string("1.000000e+09").size() - std::string("96.0").size(), raised.size());
}

}  // namespace
}  // namespace quillmere::plugins::svg::shading
