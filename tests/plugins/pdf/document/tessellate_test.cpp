/*
 * Checks how path text becomes subpaths, areas and coloured triangles. Some tests go through
 * segments_to_path and path_area; the rest call tessellate_svg_path, which takes the text, a
 * transform, a fill and a stroke and returns a flat list with three vertices per triangle. A
 * vertex has a position and an offset, and the drawn point is their sum: filled shapes have zero
 * offsets, while strokes and thin filled rectangles keep positions on the centre line and put the
 * half width in the offset. Fill is red and stroke blue, so the colour tells which of the two made
 * a vertex.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "document/path.hpp"
#include "document/tessellate.hpp"

namespace quillmere::plugins::pdf {
namespace {

constexpr FillRequest red_fill{.present = true, .r = 1, .g = 0, .b = 0, .alpha = 1};
// A default request asks for nothing, so a test can look at the fill or the stroke alone.
constexpr StrokeRequest no_stroke{};
constexpr FillRequest no_fill{};

// The width is in the path's own units, before the transform. Offsets are half of it, so a width
// of 2 gives offsets of length 1.
StrokeRequest blue_stroke(float width) {
  return {.present = true, .r = 0, .g = 0, .b = 1, .alpha = 1, .width = width};
}

TessPath path_of(const char* text) { return segments_to_path(parse_path_data(text)); }

// The area the triangles cover with their drawn points (position + offset).
double mesh_area(const std::vector<MeshVertex>& mesh) {
  double area = 0;
  // Takes the vertices three at a time, one triangle per step.
  for (std::size_t index = 0; index + 2 < mesh.size(); index += 3) {
    auto drawn = [&](std::size_t at) {
      return Point2d{mesh[at].position[0] + mesh[at].offset[0], mesh[at].position[1] + mesh[at].offset[1]};
    };
    const Point2d a = drawn(index), b = drawn(index + 1), c = drawn(index + 2);
    // Half the cross product of two edges. The absolute value makes the winding of a triangle
    // irrelevant; it also means that overlapping triangles are counted once for each of them.
    area += std::abs((b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)) / 2;
  }
  return area;
}

float offset_length(const MeshVertex& vertex) { return std::hypot(vertex.offset[0], vertex.offset[1]); }

// "L1 1" comes before any move and "l5 0" follows a close, so neither belongs to a subpath, and
// the three moves give three subpaths. path_outline differs here: it keeps such lines.
TEST(TessellatorPath, SubpathsEndAtMovesAndCloses) {
  const TessPath path = path_of("L1 1 M0 0 L10 10 Z l5 0 M20 20 Q25 25 30 20 M40 40 L50 50");
  ASSERT_EQ(path.subpaths.size(), 3u);
  EXPECT_EQ(path.subpaths[0].start, (Point2f{0, 0}));
  EXPECT_EQ(path.subpaths[0].pieces.size(), 1u) << "the line after the close has no subpath";
  EXPECT_TRUE(path.subpaths[0].closed);
  EXPECT_EQ(path.subpaths[1].pieces.size(), 1u);
  EXPECT_EQ(path.subpaths[1].pieces[0].kind, PathSegmentKind::QuadTo);
  EXPECT_FALSE(path.subpaths[1].closed) << "a move ends a subpath without closing it";
  EXPECT_FALSE(path.subpaths[2].closed) << "the end of the data ends a subpath without closing it";
}

TEST(PathArea, FillRulesOfNestedSquares) {
  struct Case {
    const char* name;
    const char* text;
    float non_zero;
    float even_odd;
  };
  // The squares measure 100 and 6 · 6 = 36. Drawn the same way, the inner one has winding 2, which
  // non-zero fills (100) and even-odd leaves empty (100 − 36 = 64). Drawn the other way, the
  // windings cancel to 0 and both rules leave the hole.
  const std::vector<Case> cases = {
      {"inner square drawn the same way", "M0 0 H10 V10 H0 Z M2 2 H8 V8 H2 Z", 100, 64},
      {"inner square drawn the other way", "M0 0 H10 V10 H0 Z M2 2 V8 H8 V2 Z", 64, 64},
      {"an open subpath fills as if closed", "M0 0 H10 V10 H0", 100, 100},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(path_area(path_of(c.text), FillRule::NonZero), c.non_zero, 0.01) << c.name;
    EXPECT_NEAR(path_area(path_of(c.text), FillRule::EvenOdd), c.even_odd, 0.01) << c.name;
  }
}

TEST(PathArea, CurvesAreFlattenedToTheTolerance) {
  // Chords cut inside a convex curve, each at most 0.1 from it: the area falls short by less than two thirds
  // of the curve's length times 0.1.
  // Under the parabola from (0, 0) through the peak (5, 5) to (10, 0): two thirds of 10 × 5; length 14.8.
  const float parabola = path_area(path_of("M0 0 Q5 10 10 0 Z"), FillRule::NonZero);
  EXPECT_LT(parabola, 100.0 / 3);
  // The allowed loss is 2/3 · 14.8 · 0.1 = 0.99, rounded up to 1.
  EXPECT_GT(parabola, 100.0 / 3 - 1.0);
  // A circle of radius 10 from four cubics (the usual 0.5523 handle).
  const float k = 10 * 0.5523f;
  // Four quarter arcs through (10, 0), (0, 10), (−10, 0) and (0, −10). The handles are k = 5.523
  // long and run along the tangent at each of these points.
  const std::string circle = "M10 0 C10 " + std::to_string(k) + " " + std::to_string(k) + " 10 0 10 C" +
                             std::to_string(-k) + " 10 -10 " + std::to_string(k) + " -10 0 C-10 " +
                             std::to_string(-k) + " " + std::to_string(-k) + " -10 0 -10 C" + std::to_string(k) +
                             " -10 10 " + std::to_string(-k) + " 10 0 Z";
  const float disc = path_area(path_of(circle.c_str()), FillRule::EvenOdd);
  EXPECT_LT(disc, std::numbers::pi * 100 + 0.1);  // the four cubics stray outside the circle by 0.03 %
  // The circle is 62.8 long, so the chords may cost up to 2/3 · 62.8 · 0.1 = 4.19.
  EXPECT_GT(disc, std::numbers::pi * 100 - 4.2);
}

TEST(PathArea, UnusableCoordinatesGiveZero) {
  // One unusable point makes the whole area 0 rather than the area of what remains. 1e39 is
  // already infinite as a float, and the negative case shows that the size of a coordinate counts,
  // not its sign.
  for (const char* text : {"M0 0 L1e8 0 L0 1e8 Z", "M0 0 L1e39 0 L0 10 Z", "M0 0 L-20000000 0 L0 10 Z"}) {
    EXPECT_EQ(path_area(path_of(text), FillRule::NonZero), 0.0f) << text;
  }
}

TEST(MeshFill, ThinRectangleBecomesOneCentreLineQuad) {
  struct Case {
    const char* name;
    const char* text;
    Affine transform;
    Point2f first;
    Point2f second;
    Point2f offset;
  };
  // Maps (x, y) to (−y, x): the centre line's end (100, 0.25) goes to (−0.25, 100), and the offset
  // (0, 0.25) turns with it to (−0.25, 0).
  const Affine rotate_90{0, 1, -1, 0, 0, 0};
  // A rectangle 100 by 0.5 has its centre line at y = 0.25 and reaches 0.25 to either side. In the
  // last case one corner is off by 0.01 and still counts as square; its height of 1 is still thin,
  // while the next test shows that 2 is not.
  const std::vector<Case> cases = {
      {"horizontal", "M0 0 H100 V0.5 H0 Z", {}, {0, 0.25f}, {100, 0.25f}, {0, 0.25f}},
      {"horizontal, turned a quarter", "M0 0 H100 V0.5 H0 Z", rotate_90, {-0.25f, 0}, {-0.25f, 100}, {-0.25f, 0}},
      {"vertical", "M0 0 H0.5 V100 H0 Z", {}, {0.25f, 0}, {0.25f, 100}, {0.25f, 0}},
      {"corners within tolerance", "M0 0 L100 0.01 L100 1 L0 1", {}, {0, 0.5f}, {100, 0.5f}, {0, 0.5f}},
  };
  for (const Case& c : cases) {
    const auto mesh = tessellate_svg_path(c.text, c.transform, red_fill, no_stroke);
    ASSERT_EQ(mesh.size(), 6u) << c.name;
    const Point2f minus{-c.offset.x, -c.offset.y};
    // Two triangles share the diagonal from the plus side at the first end to the minus side at
    // the second. The order is fixed, because vertices are compared index by index.
    const std::vector<std::pair<Point2f, Point2f>> expected = {{c.first, c.offset},  {c.second, c.offset},
                                                               {c.second, minus},    {c.first, c.offset},
                                                               {c.second, minus},    {c.first, minus}};
    for (std::size_t index = 0; index < mesh.size(); ++index) {
      EXPECT_NEAR(mesh[index].position[0], expected[index].first.x, 1e-5) << c.name << " vertex " << index;
      EXPECT_NEAR(mesh[index].position[1], expected[index].first.y, 1e-5) << c.name << " vertex " << index;
      EXPECT_NEAR(mesh[index].offset[0], expected[index].second.x, 1e-5) << c.name << " vertex " << index;
      EXPECT_NEAR(mesh[index].offset[1], expected[index].second.y, 1e-5) << c.name << " vertex " << index;
      EXPECT_EQ(mesh[index].color, (std::array<float, 4>{1, 0, 0, 1})) << c.name;
    }
  }
}

TEST(MeshFill, OtherShapesAreTessellatedEvenOdd) {
  struct Case {
    const char* name;
    const char* text;
    Affine transform;
    double area;
  };
  // The curved end adds two thirds of its control triangle: 2/3 · (0.5 · 1 / 2) = 0.17 on top of
  // 100 · 0.5 = 50. The triangle is 100 · 1 / 2 = 50, the hole leaves 100 − 36 = 64 under
  // even-odd, and doubling both axes turns 100 into 400.
  const std::vector<Case> cases = {
      {"a rectangle 2 units high", "M0 0 H100 V2 H0 Z", {}, 200},
      {"a thin shape with a curve", "M0 0 H100 Q101 0.25 100 0.5 H0 Z", {}, 50.17},
      {"a thin shape that is not a rectangle", "M0 0 L100 0 L50 1 Z", {}, 50},
      {"a hole drawn the same way", "M0 0 H10 V10 H0 Z M2 2 H8 V8 H2 Z", {}, 64},
      {"scaled by the transform", "M0 0 H10 V10 H0 Z", {2, 0, 0, 2, 5, 5}, 400},
  };
  for (const Case& c : cases) {
    const auto mesh = tessellate_svg_path(c.text, c.transform, red_fill, no_stroke);
    ASSERT_GE(mesh.size(), 3u) << c.name;
    EXPECT_EQ(mesh.size() % 3, 0u) << c.name;
    EXPECT_NEAR(mesh_area(mesh), c.area, 0.1) << c.name;
    // With zero offsets the positions alone carry the shape, unlike the centre-line quads above.
    EXPECT_TRUE(std::all_of(mesh.begin(), mesh.end(), [](const MeshVertex& v) {
      return v.offset == std::array<float, 2>{0, 0};
    })) << c.name;
  }
  const auto moved = tessellate_svg_path("M0 0 H10 V10 H0 Z", {2, 0, 0, 2, 5, 5}, red_fill, no_stroke);
  for (const MeshVertex& vertex : moved) {
    // x = 0 maps to 5 and x = 10 to 2 · 10 + 5 = 25. Any other value would mean a vertex that is
    // not a corner of the square.
    EXPECT_TRUE(vertex.position[0] == 5 || vertex.position[0] == 25) << vertex.position[0];
  }
}

TEST(MeshStroke, AStraightLineIsOneQuadOfTheWidth) {
  const auto mesh = tessellate_svg_path("M0 0 L10 0", {}, no_fill, blue_stroke(2));
  ASSERT_EQ(mesh.size(), 6u);
  for (const MeshVertex& vertex : mesh) {
    EXPECT_FLOAT_EQ(offset_length(vertex), 1);
    EXPECT_EQ(vertex.position[1], 0) << "positions stay on the centre line";
    EXPECT_EQ(vertex.color, (std::array<float, 4>{0, 0, 1, 1}));
  }
  // Length 10 times width 2. Butt ends add nothing beyond the end points.
  EXPECT_NEAR(mesh_area(mesh), 20, 1e-4);
}

TEST(MeshStroke, OffsetsTakeTheTransformsLinearPartOnly) {
  const auto mesh = tessellate_svg_path("M0 0 L10 0", {3, 0, 0, 3, 100, 100}, no_fill, blue_stroke(2));
  ASSERT_EQ(mesh.size(), 6u);
  for (const MeshVertex& vertex : mesh) {
    // Half of width 2 scaled by 3 is 3. If the translation of 100 reached the offset as well, its
    // length would be far greater, while the position does take it: 3 · 0 + 100 = 100.
    EXPECT_FLOAT_EQ(offset_length(vertex), 3);
    EXPECT_EQ(vertex.position[1], 100);
  }
}

TEST(MeshStroke, CornersMiterUpToTheLimitAndBevelBeyond) {
  struct Case {
    const char* name;
    std::string text;
    float longest_offset;
  };
  const double ten_degrees = 10 * std::numbers::pi / 180;
  // A miter is 1 / sin(half the angle) half widths long, and the half width here is 1. A right
  // angle gives 1.414, 29° gives 3.99, just under the limit of 4, and 10° would give 11.5, so that
  // corner is bevelled and its offsets stay at 1. A full turn back has no finite miter and must
  // also stay at 1.
  const std::vector<Case> cases = {
      {"a right angle", "M0 0 L10 0 L10 10", std::numbers::sqrt2_v<float>},
      {"a 10° corner", "M0 0 L10 0 L" + std::to_string(10 - 10 * std::cos(ten_degrees)) + " " +
                             std::to_string(10 * std::sin(ten_degrees)),
       1},
      {"a corner just inside the limit (29°: miter 3.99 widths)", "M0 0 L10 0 L" +
                                                                    std::to_string(10 - 10 * std::cos(29 * std::numbers::pi / 180)) +
                                                                    " " + std::to_string(10 * std::sin(29 * std::numbers::pi / 180)),
       1 / static_cast<float>(std::sin(14.5 * std::numbers::pi / 180))},
      {"a full turn back", "M0 0 L10 0 L0 0", 1},
  };
  for (const Case& c : cases) {
    const auto mesh = tessellate_svg_path(c.text, {}, no_fill, blue_stroke(2));
    ASSERT_EQ(mesh.size() % 3, 0u) << c.name;
    float longest = 0;
    // The longest offset tells the joins apart: a bevel leaves it at the half width, a miter
    // raises it.
    for (const MeshVertex& vertex : mesh) longest = std::max(longest, offset_length(vertex));
    EXPECT_NEAR(longest, c.longest_offset, 2e-3) << c.name;
  }
}

TEST(MeshStroke, TheRightAngleMiterReachesTheOuterCorner) {
  const auto mesh = tessellate_svg_path("M0 0 L10 0 L10 10", {}, no_fill, blue_stroke(2));
  // The path turns towards larger y at (10, 0), so the outer side lies at larger x and smaller y.
  // The miter tip is (11, −1), stored as the corner itself plus the offset (1, −1).
  const bool reaches = std::any_of(mesh.begin(), mesh.end(), [](const MeshVertex& vertex) {
    return vertex.position == std::array<float, 2>{10, 0} && std::abs(vertex.offset[0] - 1) < 1e-5f &&
           std::abs(vertex.offset[1] + 1) < 1e-5f;
  });
  EXPECT_TRUE(reaches);
}

TEST(MeshStroke, AClosedSquareJoinsAtEveryCorner) {
  const auto mesh = tessellate_svg_path("M0 0 H10 V10 H0 Z", {}, no_fill, blue_stroke(2));
  // The square's edges moved out by the half width 1 meet at these four points. (−1, −1) is the
  // telling one, since the path starts and closes there and the last edge has to join the first.
  for (const Point2f corner : {Point2f{-1, -1}, Point2f{11, -1}, Point2f{11, 11}, Point2f{-1, 11}}) {
    const bool reached = std::any_of(mesh.begin(), mesh.end(), [&](const MeshVertex& vertex) {
      return std::abs(vertex.position[0] + vertex.offset[0] - corner.x) < 1e-5f &&
             std::abs(vertex.position[1] + vertex.offset[1] - corner.y) < 1e-5f;
    });
    EXPECT_TRUE(reached) << corner.x << ", " << corner.y;
  }
  // The same square, drawn back to its start by a line instead of a close. Touching the start does
  // not join the ends, so no vertex may reach (−1, −1).
  const auto open = tessellate_svg_path("M0 0 H10 V10 H0 V0", {}, no_fill, blue_stroke(2));
  const bool start_mitered = std::any_of(open.begin(), open.end(), [](const MeshVertex& vertex) {
    return std::abs(vertex.position[0] + vertex.offset[0] + 1) < 1e-5f &&
           std::abs(vertex.position[1] + vertex.offset[1] + 1) < 1e-5f;
  });
  EXPECT_FALSE(start_mitered) << "an open path has butt ends where it starts and stops";
}

TEST(MeshStroke, CurvesAreFlattenedAlongTheCentreLine) {
  const auto mesh = tessellate_svg_path("M0 0 Q50 50 100 0", {}, no_fill, blue_stroke(1));
  // Six vertices make one quad, so the curve must have become more than four straight pieces.
  EXPECT_GT(mesh.size(), 6u * 4);
  // The bound is the half width 0.5 times the miter limit 4, plus a little for rounding; joins
  // between the flattened pieces may not go beyond it.
  for (const MeshVertex& vertex : mesh) EXPECT_LE(offset_length(vertex), 0.5f * 4 + 1e-4f);
}

TEST(Mesh, FillComesBeforeStroke) {
  const auto mesh = tessellate_svg_path("M0 0 H10 V10 H0 Z", {}, red_fill, blue_stroke(1));
  ASSERT_GT(mesh.size(), 6u);
  // The first vertex with full blue marks where the stroke begins, since the fill's red has no
  // blue in it.
  const auto first_stroke = std::find_if(mesh.begin(), mesh.end(), [](const MeshVertex& v) { return v.color[2] == 1; });
  ASSERT_NE(first_stroke, mesh.end());
  // If the stroke came first, this range would be empty and pass; the check after it would then
  // meet red vertices and fail.
  EXPECT_TRUE(std::all_of(mesh.begin(), first_stroke, [](const MeshVertex& v) { return v.color[0] == 1; }));
  EXPECT_TRUE(std::all_of(first_stroke, mesh.end(), [](const MeshVertex& v) { return v.color[2] == 1; }));
}

TEST(Mesh, NothingToDraw) {
  struct Case {
    const char* name;
    const char* text;
    Affine transform;
    FillRequest fill;
    StrokeRequest stroke;
  };
  FillRequest faint_fill = red_fill;
  // Just under 1/255 = 0.0039, the smallest step of an 8-bit alpha. Such a fill or stroke is left
  // out entirely.
  faint_fill.alpha = 0.003f;
  StrokeRequest faint_stroke = blue_stroke(1);
  faint_stroke.alpha = 0.003f;
  const Affine scale_10{10, 0, 0, 10, 0, 0};
  // The cases with bad points ask for both fill and stroke, so a single bad point has to suppress
  // the two together. The limit applies after the transform: 2e6 times 10 is 2e7 and is refused,
  // and 1e38 times 10 exceeds the largest float, about 3.4e38. Control points count too, even
  // though the curve's end points are small.
  const std::vector<Case> cases = {
      {"no segments", "", {}, red_fill, blue_stroke(1)},
      {"malformed from the start", "10 10 L 20 20", {}, red_fill, blue_stroke(1)},
      {"a stroke of width 0", "M0 0 L10 0", {}, no_fill, blue_stroke(0)},
      {"a negative stroke width", "M0 0 L10 0", {}, no_fill, blue_stroke(-1)},
      {"a faint fill", "M0 0 H10 V10 H0 Z", {}, faint_fill, no_stroke},
      {"a faint stroke", "M0 0 H10 V10 H0 Z", {}, no_fill, faint_stroke},
      {"neither asked for", "M0 0 H10 V10 H0 Z", {}, no_fill, no_stroke},
      {"huge points made infinite by the transform", "M0 0 L1e38 0 L0 1e38 Z", scale_10, red_fill, blue_stroke(1)},
      {"a point beyond the limit", "M0 0 L1e8 0 L0 10 Z", {}, red_fill, blue_stroke(1)},
      {"a point taken beyond the limit by the transform", "M0 0 L2e6 0 L0 10 Z", scale_10, red_fill, blue_stroke(1)},
      {"a control point beyond the limit", "M0 0 Q5e7 5 10 0 Z", {}, red_fill, blue_stroke(1)},
      {"an infinite float", "M0 0 L1e39 0 L0 10 Z", {}, red_fill, blue_stroke(1)},
      {"a transform with no value", "M0 0 H10 V10 H0 Z", {std::nan(""), 0, 0, 1, 0, 0}, red_fill, blue_stroke(1)},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(tessellate_svg_path(c.text, c.transform, c.fill, c.stroke).empty()) << c.name;
  }
}

TEST(Mesh, AFaintFillStillLetsTheStrokeThrough) {
  FillRequest faint_fill = red_fill;
  faint_fill.alpha = 0.003f;
  // The six vertices are the stroke's single quad: a fill that is too faint is passed over on its
  // own and does not end the work.
  EXPECT_EQ(tessellate_svg_path("M0 0 L10 0", {}, faint_fill, blue_stroke(2)).size(), 6u);
  FillRequest just_visible = red_fill;
  // Exactly one 8-bit step is still drawn, so the cut-off lies between 0.003 and this value.
  just_visible.alpha = 1.0f / 255;
  EXPECT_FALSE(tessellate_svg_path("M0 0 H10 V10 H0 Z", {}, just_visible, no_stroke).empty());
}

}  // namespace
}  // namespace quillmere::plugins::pdf
