/*
 * Checks what is built from path text on the way to filled outlines and clips. path_outline yields
 * quadratic curves with their bounds, and cubic_to_quadratics, tested on its own as well, supplies
 * the pieces that stand in for a cubic. clip_quad_from_path reduces a path to four mapped corners
 * or to nothing, and flush_ring moves a finished ring into a list. Curves and corners are compared
 * exactly, so the expected values have to be what the float arithmetic yields, not merely close to
 * it.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "document/path.hpp"

namespace quillmere::plugins::pdf {
namespace {

// A line is stored as a quadratic whose control point equals its end point, so the second point
// appears twice. Lines and true curves can then share one list.
QuadCurve straight(float x0, float y0, float x1, float y1) { return {x0, y0, x1, y1, x1, y1}; }

TEST(PathOutline, SubpathsAreClosedBackToTheirStart) {
  struct Case {
    const char* name;
    const char* text;
    std::vector<QuadCurve> curves;
    // Smallest x, smallest y, largest x, largest y.
    std::array<float, 4> bounds;
  };
  // The bounds take in control points, so they may be larger than the drawn shape: the curve with
  // control (5, −10) rises only to y = −5, yet its bound is −10. A line before any move has no
  // subpath start to return to, so "L3 4" gets no closing line.
  const std::vector<Case> cases = {
      {"an open subpath gets its closing line", "M0 0 L10 0 L10 10",
       {straight(0, 0, 10, 0), straight(10, 0, 10, 10), straight(10, 10, 0, 0)},
       {0, 0, 10, 10}},
      {"a closed subpath is not closed twice", "M0 0 L10 0 L10 10 Z",
       {straight(0, 0, 10, 0), straight(10, 0, 10, 10), straight(10, 10, 0, 0)},
       {0, 0, 10, 10}},
      {"a move closes the subpath before it", "M0 0 L4 0 L4 4 M10 10 L12 10 L12 12 Z",
       {straight(0, 0, 4, 0), straight(4, 0, 4, 4), straight(4, 4, 0, 0), straight(10, 10, 12, 10),
        straight(12, 10, 12, 12), straight(12, 12, 10, 10)},
       {0, 0, 12, 12}},
      {"a line after a close is kept and closed again", "M0 0L10 10Z l5 0",
       {straight(0, 0, 10, 10), straight(10, 10, 0, 0), straight(0, 0, 5, 0), straight(5, 0, 0, 0)},
       {0, 0, 10, 10}},
      {"a quadratic's control point counts in the bounds", "M0 0 Q5 -10 10 0 Z",
       {{0, 0, 5, -10, 10, 0}, straight(10, 0, 0, 0)},
       {0, -10, 10, 0}},
      {"a subpath ending on its start needs no closing line", "M0 0 L5 0 L5 5 L0 0",
       {straight(0, 0, 5, 0), straight(5, 0, 5, 5), straight(5, 5, 0, 0)},
       {0, 0, 5, 5}},
      {"a line before any move starts at the origin", "L3 4", {straight(0, 0, 3, 4)}, {0, 0, 3, 4}},
  };
  for (const Case& c : cases) {
    // The outline is optional; the assertion has to come before the dereferences below.
    const auto outline = path_outline(c.text);
    ASSERT_TRUE(outline) << c.name;
    EXPECT_EQ(outline->curves, c.curves) << c.name;
    EXPECT_EQ(outline->bounds, c.bounds) << c.name;
  }
}

// Moves alone add no curve, and closing a subpath that never left its start adds none either. The
// last text is refused by the parser at its first number, so it yields no segments.
TEST(PathOutline, NoCurveMeansNoOutline) {
  for (const char* text : {"", "M5 5", "M5 5 M6 6", "M5 5 Z", "10 10 L 20 20"}) {
    EXPECT_FALSE(path_outline(text)) << text;
  }
}

TEST(PathOutline, NanCoordinatesStayOutOfTheBounds) {
  // 1e39 is infinite as a float; the cubic between ±infinity makes NaN points in its pieces.
  const auto outline = path_outline("M0 0 C1e39 0 -1e39 0 0 5");
  ASSERT_TRUE(outline);
  bool any_nan = false;
  for (const QuadCurve& curve : outline->curves) any_nan = any_nan || std::isnan(curve.p1x);
  // Without this check the test could pass for the wrong reason: if no piece held a NaN, clean
  // bounds would prove nothing.
  ASSERT_TRUE(any_nan);
  for (const float bound : outline->bounds) EXPECT_FALSE(std::isnan(bound));
  EXPECT_LE(outline->curves.size(), 33u);  // at most 32 from the cubic, and the closing line
}

TEST(CubicToQuadratics, AStraightCubicIsOneQuadratic) {
  std::vector<QuadCurve> curves;
  cubic_to_quadratics({0, 0}, {1, 0}, {2, 0}, {3, 0}, curves, 0);
  // The cubic's error term is 0 − 3·1 + 3·2 − 3 = 0, so no split is needed. The single control
  // point lies at x = (3·1 + 3·2 − 0 − 3) / 4 = 1.5.
  EXPECT_EQ(curves, (std::vector<QuadCurve>{{0, 0, 1.5f, 0, 3, 0}}));
}

TEST(CubicToQuadratics, SplitsWhenTheErrorReachesSixHundredthsOfTheChord) {
  // For (0,0) (1,e) (2,0) (3,0) the error |p0 − 3·p1 + 3·p2 − p3| is 3·e over a chord of 3: the ratio is e.
  struct Case {
    float bend;
    bool splits;
  };
  // The first two bends lie just on either side of 0.06, so a change of the threshold or of the
  // way the error is measured shows up here.
  for (const Case c : {Case{0.0599f, false}, Case{0.0601f, true}, Case{0.5f, true}}) {
    std::vector<QuadCurve> curves;
    cubic_to_quadratics({0, 0}, {1, c.bend}, {2, 0}, {3, 0}, curves, 0);
    EXPECT_EQ(curves.size() > 1, c.splits) << c.bend;
  }
}

TEST(CubicToQuadratics, PiecesFollowTheCurveInOrderAndNeverPassThirtyTwo) {
  struct Case {
    const char* name;
    std::array<Point2f, 4> points;
  };
  // The closed cubic starts and ends at one point, so its error of 300 stands over a chord of
  // length 0 and there is no finite ratio to compare. It still has to yield a bounded number of
  // pieces.
  const std::vector<Case> cases = {
      {"a loop", {{{0, 0}, {100, 1000}, {-100, -1000}, {1, 0}}}},
      {"a closed cubic (zero chord)", {{{0, 0}, {50, 80}, {-50, 80}, {0, 0}}}},
      {"an S bend", {{{0, 0}, {10, 40}, {20, -40}, {30, 0}}}},
  };
  for (const Case& c : cases) {
    std::vector<QuadCurve> curves;
    cubic_to_quadratics(c.points[0], c.points[1], c.points[2], c.points[3], curves, 0);
    ASSERT_FALSE(curves.empty()) << c.name;
    EXPECT_LE(curves.size(), 32u) << c.name;
    EXPECT_EQ((Point2f{curves.front().p0x, curves.front().p0y}), c.points[0]) << c.name;
    EXPECT_EQ((Point2f{curves.back().p2x, curves.back().p2y}), c.points[3]) << c.name;
    // Neighbouring pieces must share their joint to the last bit, hence EXPECT_EQ on floats; even
    // a tiny gap would leave the outline open.
    for (std::size_t index = 1; index < curves.size(); ++index) {
      EXPECT_EQ(curves[index].p0x, curves[index - 1].p2x) << c.name << " piece " << index;
      EXPECT_EQ(curves[index].p0y, curves[index - 1].p2y) << c.name << " piece " << index;
    }
  }
}

// Comparisons with NaN are false, so the way the threshold test is written decides whether a NaN
// ratio splits. Here it must split at each level until the depth limit ends it, and five doublings
// give 2^5 = 32 pieces.
TEST(CubicToQuadratics, ANanRatioSplitsDownToTheDepthLimit) {
  std::vector<QuadCurve> curves;
  cubic_to_quadratics({0, 0}, {std::nanf(""), 0}, {2, 0}, {3, 0}, curves, 0);
  EXPECT_EQ(curves.size(), 32u);
}

TEST(ClipQuad, FirstFourDistinctPointsInOrder) {
  struct Case {
    const char* name;
    const char* text;
    Affine transform;
    std::optional<ClipQuad> quad;
  };
  const Affine identity;
  // Adds 5 to x and takes 1 from y, so the corner (10, 10) lands on (15, 9).
  const Affine shifted{1, 0, 0, 1, 5, -1};
  // Points come from moves and lines. A curve contributes neither its controls nor its end, which
  // is why (10, 0) and (0, 10) are absent from the case with curves. A close adds no point, so a
  // triangle stays at three, and the zero-width rectangle comes down to (5, 0) and (5, 10).
  const std::vector<Case> cases = {
      {"a repeated point is dropped", "M0 0 L0 0 L10 0 L10 10 L0 10 Z", identity,
       ClipQuad{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}}},
      {"points are mapped", "M0 0 L10 0 L10 10 L0 10 Z", shifted, ClipQuad{{{{5, -1}, {15, -1}, {15, 9}, {5, 9}}}}},
      {"a point closer than 0.0001 is the same point", "M0 0 L0.00005 0 L10 0 L10 10 L0 10", identity,
       ClipQuad{{{{0, 0}, {10, 0}, {10, 10}, {0, 10}}}}},
      {"curves are passed over", "M0 0 Q5 5 10 0 L10 10 C1 1 2 2 0 10 L0 5 L3 3", identity,
       ClipQuad{{{{0, 0}, {10, 10}, {0, 5}, {3, 3}}}}},
      {"three points are no quadrilateral", "M0 0 L10 0 L10 10 Z", identity, std::nullopt},
      {"a zero-width rectangle is no quadrilateral", "M5 0 L5 0 L5 10 L5 10 Z", identity, std::nullopt},
      {"no path", "", identity, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(clip_quad_from_path(c.text, c.transform), c.quad) << c.name;
  }
}

// The ring is emptied whether it was kept or dropped, so a caller can go on filling the same
// variable, as this test does three times. Two points enclose no area and are discarded.
TEST(FlushRing, KeepsRingsOfThreePointsOrMore) {
  std::vector<PolygonRing> rings;
  PolygonRing ring{{0, 0}, {1, 0}};
  flush_ring(ring, rings);
  EXPECT_TRUE(ring.empty());
  EXPECT_TRUE(rings.empty());

  ring = {{0, 0}, {1, 0}, {1, 1}};
  flush_ring(ring, rings);
  EXPECT_TRUE(ring.empty());
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0], (PolygonRing{{0, 0}, {1, 0}, {1, 1}}));

  ring = {{5, 5}, {6, 5}, {6, 6}, {5, 6}};
  flush_ring(ring, rings);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[1].size(), 4u);
}

}  // namespace
}  // namespace quillmere::plugins::pdf
