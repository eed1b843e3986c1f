// The stencil-and-cover lists of brush outlines: fans, cover rectangles, the soft rim and the ranges each
// stroke is filled with.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quillmere/plugins/freedraw/render/brush_geometry.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Vec2;

// Builds small outlines by hand, turns them into vertex and index lists with build_brush_geometry,
// and compares those lists with values worked out on paper. The second argument of that call is
// the width of the soft rim, and the cover rectangles and the rim both scale with it. outline_of
// dereferences the result of make_brush_outline without a check, so its callers must pass at least
// three points.
BrushOutline outline_of(std::vector<Vec2> points, utils::Color color = {1, 0, 0, 0.8f}) {
  return *make_brush_outline(std::move(points), color);
}

float distance(float x0, float y0, Vec2 p) { return std::hypot(x0 - p.x, y0 - p.y); }

TEST(BrushGeometry, AFanFromTheCentroidOverEveryEdge) {
  // The centroid is ((0 + 30 + 0) / 3, (0 + 0 + 30) / 3) = (10, 10) and takes index 0, with the
  // outline's points after it. The last triangle, 0 3 1, closes the fan from the last point back
  // to the first.
  const std::vector<BrushOutline> outlines{outline_of({{0, 0}, {30, 0}, {0, 30}})};
  const BrushGeometry geometry = build_brush_geometry(outlines, 1.0f);
  EXPECT_EQ(geometry.stencil_vertices,
            (std::vector<StencilVertex>{{10, 10}, {0, 0}, {30, 0}, {0, 30}}));
  EXPECT_EQ(geometry.stencil_indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 0, 3, 1}));
}

TEST(BrushGeometry, TheCoverQuadReachesTwiceTheSoftEdgeBeyondTheBox) {
  const std::vector<BrushOutline> outlines{outline_of({{0, 0}, {30, 0}, {0, 20}}, {0.2f, 0.4f, 0.6f, 0.5f})};
  // A width of 1.5 gives a margin of 3, so the box 0..30 by 0..20 grows to -3..33 by -3..23.
  const BrushGeometry geometry = build_brush_geometry(outlines, 1.5f);
  const std::array<float, 4> colour{0.2f, 0.4f, 0.6f, 0.5f};
  EXPECT_EQ(geometry.color_vertices, (std::vector<ColorVertex>{{-3, -3, colour}, {33, -3, colour}, {33, 23, colour},
                                                               {-3, 23, colour}}));
  EXPECT_EQ(geometry.color_indices, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(BrushGeometry, TheRimFadesAcrossTheEdgeWithMiteredCorners) {
  const float w = 2.0f;
  // A square: every corner turns by 90°.
  const std::vector<BrushOutline> square{outline_of({{0, 0}, {40, 0}, {40, 40}, {0, 40}})};
  const BrushGeometry geometry = build_brush_geometry(square, w);
  // Three vertices per point, in the order inner, on the outline, outer; the indexing below relies
  // on that stride.
  ASSERT_EQ(geometry.aa_vertices.size(), 12u);
  for (std::size_t i = 0; i < 4; ++i) {
    const ColorVertex& inner = geometry.aa_vertices[3 * i];
    const ColorVertex& on = geometry.aa_vertices[3 * i + 1];
    const ColorVertex& outer = geometry.aa_vertices[3 * i + 2];
    const Vec2 corner = square[0].points[i];
    EXPECT_EQ(on.x, corner.x);
    EXPECT_EQ(on.color[3], 0.8f) << "the stroke's alpha on the outline";
    EXPECT_EQ(inner.color[3], 0.0f);
    EXPECT_EQ(outer.color[3], 0.0f);
    // A miter at a corner turning by 90° is w / cos(45°) = √2 · w long, about 2.83 for a width of
    // 2. A plain offset of w would make the rim thinner along the sides that meet there.
    EXPECT_NEAR(distance(inner.x, inner.y, corner), std::sqrt(2.0f) * w, 1e-4f) << i;
    EXPECT_NEAR(distance(outer.x, outer.y, corner), std::sqrt(2.0f) * w, 1e-4f) << i;
  }
  EXPECT_EQ(geometry.aa_indices.size(), 4u * 12u);
  // The closing edge runs from vertices 9, 10, 11 to 0, 1, 2. Its first two triangles span inner
  // to outline and the other two outline to outer, which makes 12 indices an edge.
  EXPECT_EQ(std::vector<std::uint32_t>(geometry.aa_indices.end() - 12, geometry.aa_indices.end()),
            (std::vector<std::uint32_t>{9, 10, 0, 0, 10, 1, 10, 11, 1, 1, 11, 2})) << "the last point joins the first";

  // A thin spike turns by far more than 120° at its tip: the miter is held to twice the width.
  const std::vector<BrushOutline> spike{outline_of({{0, 0}, {100, 1}, {0, 2}})};
  // The tip's angle is about 0.02 radians, so an uncapped miter would reach roughly 2 / 0.01 = 200
  // units out instead of 4.
  const BrushGeometry sharp = build_brush_geometry(spike, w);
  const ColorVertex& tip_outer = sharp.aa_vertices[3 * 1 + 2];
  EXPECT_LE(distance(tip_outer.x, tip_outer.y, {100, 1}), 2.0f * w + 1e-4f);
  EXPECT_NEAR(distance(tip_outer.x, tip_outer.y, {100, 1}), 2.0f * w, 1e-3f);
}

TEST(BrushGeometry, OutlinesOfTwoPointsOrFewerAreDropped) {
  EXPECT_FALSE(make_brush_outline({{0, 0}, {5, 5}}, {}).has_value());
  // Filled in directly, because make_brush_outline refuses two points; this shows that the builder
  // drops such outlines by itself.
  BrushOutline short_one;
  short_one.points = {{0, 0}, {5, 5}};
  const std::vector<BrushOutline> outlines{short_one, outline_of({{0, 0}, {30, 0}, {0, 30}}), short_one};
  const BrushGeometry geometry = build_brush_geometry(outlines, 1.0f);
  // One centroid and three points: the short outlines before and after the triangle leave no
  // vertices behind.
  EXPECT_EQ(geometry.stencil_vertices.size(), 4u);
  EXPECT_EQ(geometry.ranges.size(), 1u);
  EXPECT_TRUE(build_brush_geometry(std::vector<BrushOutline>{short_one}, 1.0f).ranges.empty());
}

TEST(BrushGeometry, OverlappingStrokesGetRangesOfTheirOwnAndDistantOnesShare) {
  const BrushOutline left = outline_of({{0, 0}, {30, 0}, {0, 30}});
  const BrushOutline over_left = outline_of({{10, 10}, {40, 10}, {10, 40}});
  const BrushOutline far_away = outline_of({{500, 500}, {530, 500}, {500, 530}});
  // With a margin of 2 the first two covers span -2..32 and 8..42 on both axes and so meet, while
  // the third starts at 498. Strokes in one range are all stencilled before their covers are
  // drawn, so with overlapping covers one stroke's colour could fill another's shape.
  const BrushGeometry geometry = build_brush_geometry(std::vector<BrushOutline>{left, over_left, far_away}, 1.0f);
  ASSERT_EQ(geometry.ranges.size(), 2u);
  // A range holds pairs of first index and count, for stencil, colour and rim. The second starts
  // at stencil index 9 and takes 18, nine for each of its two triangles.
  EXPECT_EQ(geometry.ranges[0], (BrushRange{0, 9, 0, 6, 0, 36}));
  EXPECT_EQ(geometry.ranges[1], (BrushRange{9, 18, 6, 12, 36, 72})) << "the far stroke shares the second range";
}

TEST(BrushGeometry, TheSoftEdgeIsTwoScreenUnits) {
  struct Case {
    float zoom;
    float width;
  };
  // The width is 2 / zoom, which gives 0.5 at zoom 4, but it stops growing at 20: zoom 0.05 would
  // otherwise give 40.
  const Case cases[] = {{0.05f, 20.0f}, {0.1f, 20.0f}, {1.0f, 2.0f}, {4.0f, 0.5f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(brush_aa_width(c.zoom), c.width) << c.zoom;
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
