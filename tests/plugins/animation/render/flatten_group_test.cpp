/*
 * Checks the steps that turn one shape group into drawable data, first together and then one by
 * one. The small builders below make shape items, and flatten runs a group at time 0 into a fresh
 * pair of lists, so the tests can compare paint records with the curve points they refer to. The
 * later tests call the underlying functions directly: outlines of rectangles, ellipses, stars and
 * keyframed paths, the conversion of cubics to quadratics, and the cutting of outlines into
 * dashes.
 */
#include "render/compose/flatten_group.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "render/compose/dashing.hpp"
#include "render/compose/quadratics.hpp"
#include "render/compose/shape_paths.hpp"

namespace quillmere::plugins::animation {
namespace {

using namespace lottie;

ParsedShape rect(Vec2 centre, Vec2 size, float roundness = 0.0f) { return RectItem{centre, size, roundness}; }
// Opacity is a percentage, unlike the layer opacity given to flatten, which runs from 0 to 1. Rule
// 2 selects even-odd.
ParsedShape fill(Vec3 colour = {1, 0.5f, 0}, float opacity = 100.0f, std::int32_t rule = 1) {
  return FillItem{colour, opacity, rule};
}
ParsedShape stroke(float width = 2.0f, std::int32_t cap = 1, std::optional<std::vector<StrokeDash>> dashes = {},
                   float opacity = 100.0f) {
  return StrokeItem{Vec3{0, 0, 1}, opacity, width, std::move(dashes), cap};
}
// The empty tangent lists count as zero handles, which makes the segment straight.
ParsedShape open_line(Vec2 from, Vec2 to) { return PathItem{BezierPath{{from, to}, {}, {}, false}}; }
// Without a transform the group's points stay where they are; tests that need one set it
// afterwards.
ParsedGroup group(std::vector<ParsedShape> items) { return {"", std::move(items), std::nullopt}; }

struct Flattened {
  std::vector<Vec2> curves;
  std::vector<PathGpu> paths;
};

Flattened flatten(const ParsedGroup& g, float layer_opacity = 1.0f, float width = 100.0f, float height = 100.0f) {
  Flattened out;
  // The sink writes into the lists of out, so they are filled once flatten_group returns.
  // Coordinates are divided by width and height, and with the default of 100 an x of 20 is stored
  // as 0.2.
  FrameSink sink(out.curves, out.paths, width, height);
  flatten_group(g, 0.0f, AffineMatrix::identity(), sink, layer_opacity);
  return out;
}

TEST(ShapeFlattening, RecordsPerPaintTable) {
  struct Case {
    std::string name;
    ParsedGroup group;
    float layer_opacity;
    std::vector<float> stroke_widths;  // one per record, in order; 0 for a fill
  };
  const ParsedShape square = rect({50, 50}, {20, 20});
  // Each outline gets one record per usable paint, the fill before the stroke. Paint with no
  // opacity or no width counts as absent, and a fill also covers a path listed before it, as the
  // two-path case shows.
  const std::vector<Case> cases = {
      {"only paths", group({square, square}), 1.0f, {}},
      {"only a fill", group({fill()}), 1.0f, {}},
      {"fill, stroke, path", group({fill(), stroke(), square}), 1.0f, {0.0f, 0.02f}},
      {"fill of opacity 0", group({fill({1, 1, 1}, 0.0f), square}), 1.0f, {}},
      {"layer opacity 0", group({fill(), stroke(), square}), 0.0f, {}},
      {"stroke of width 0", group({stroke(0.0f), square}), 1.0f, {}},
      {"two paths", group({square, fill(), rect({10, 10}, {4, 4})}), 1.0f, {0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Flattened out = flatten(c.group, c.layer_opacity);
    ASSERT_EQ(out.paths.size(), c.stroke_widths.size());
    for (std::size_t i = 0; i < out.paths.size(); ++i) EXPECT_FLOAT_EQ(out.paths[i].stroke_width, c.stroke_widths[i]);
    // Without any record the outlines must not leave points behind either, as nothing would refer
    // to them.
    if (c.stroke_widths.empty()) {
      EXPECT_TRUE(out.curves.empty());
    }
  }
}

TEST(ShapeFlattening, FillAndStrokeRecordFields) {
  // The fill's alpha is 0.5 times the layer's 0.8, which is 0.4, and the colour is stored already
  // multiplied by it: 1 becomes 0.4 and 0.5 becomes 0.2. The stroke has full opacity, so its blue
  // becomes 0.8.
  const Flattened out = flatten(group({fill({1, 0.5f, 0}, 50.0f, 2), stroke(4.0f, 3), rect({50, 50}, {20, 20})}), 0.8f);
  ASSERT_EQ(out.paths.size(), 2u);
  const PathGpu& f = out.paths[0];
  EXPECT_EQ(f.curve_start, 0);
  EXPECT_EQ(f.curve_count, 4);
  EXPECT_EQ(f.fill_rule, FILL_RULE_EVEN_ODD);
  EXPECT_EQ(f.line_cap, LINE_CAP_BUTT);
  EXPECT_EQ(f.matte_path_start, -1);
  EXPECT_EQ(f.matte_path_count, 0);
  EXPECT_EQ(f.flags, PATH_FLAG_VISIBLE);
  EXPECT_FLOAT_EQ(f.color[3], 0.4f);
  EXPECT_FLOAT_EQ(f.color[0], 0.4f);
  EXPECT_FLOAT_EQ(f.color[1], 0.2f);
  EXPECT_FLOAT_EQ(f.color[2], 0.0f);
  const PathGpu& s = out.paths[1];
  // Both records point at the same four curves, because a closed outline is stored once and shared
  // by fill and stroke. That is why only 12 points are expected below.
  EXPECT_EQ(s.curve_start, 0);
  EXPECT_EQ(s.curve_count, 4);
  EXPECT_FLOAT_EQ(s.stroke_width, 0.04f);
  EXPECT_EQ(s.line_cap, LINE_CAP_SQUARE);
  EXPECT_EQ(s.fill_rule, FILL_RULE_NONZERO);
  EXPECT_FLOAT_EQ(s.color[2], 0.8f);
  ASSERT_EQ(out.curves.size(), 12u);
  // The first corner normalised by the composition size.
  EXPECT_FLOAT_EQ(out.curves[0].x, 0.4f);
  EXPECT_FLOAT_EQ(out.curves[0].y, 0.4f);
}

TEST(ShapeFlattening, LineCapCodes) {
  // Cap 7 stands for an unknown number, which has to fall back to butt.
  const std::vector<std::pair<std::int32_t, std::uint32_t>> caps = {
      {1, LINE_CAP_BUTT}, {2, LINE_CAP_ROUND}, {3, LINE_CAP_SQUARE}, {7, LINE_CAP_BUTT}};
  for (const auto& [lottie_cap, code] : caps) {
    const Flattened out = flatten(group({stroke(1.0f, lottie_cap), open_line({0, 0}, {10, 0})}));
    ASSERT_EQ(out.paths.size(), 1u);
    EXPECT_EQ(out.paths[0].line_cap, code) << lottie_cap;
  }
}

TEST(ShapeFlattening, FirstFillInItemOrderWins) {
  const Flattened out = flatten(group({fill({0, 1, 0}), fill({1, 0, 0}), rect({50, 50}, {20, 20})}));
  // The second fill is ignored rather than painted over the first, so a single record remains.
  ASSERT_EQ(out.paths.size(), 1u);
  EXPECT_EQ(out.paths[0].color, (std::array<float, 4>{0, 1, 0, 1}));
}

TEST(ShapeFlattening, OpenPathFilledThroughClosedCopyAndStrokedOpen) {
  // The stroke needs the open outline and the fill a closed one, so the points are stored twice:
  // one curve for the line, then two for the line and its way back, 9 points in all. The fill's
  // record still comes first, although its curves come second.
  const Flattened out = flatten(group({fill(), stroke(), open_line({0, 0}, {10, 0})}));
  ASSERT_EQ(out.paths.size(), 2u);
  EXPECT_EQ(out.paths[0].curve_start, 1);  // after the open outline's one curve
  EXPECT_EQ(out.paths[0].curve_count, 2);
  EXPECT_EQ(out.paths[1].curve_start, 0);
  EXPECT_EQ(out.paths[1].curve_count, 1);
  EXPECT_EQ(out.curves.size(), 9u);
}

// A fill whose outline lies on one line encloses nothing: its record stays (a matte made of it still hides
// what it masks) but is not drawn, while its stroke is; an outline of any thickness is drawn.
TEST(ShapeFlattening, FlatOutlinesAreNotFilled) {
  struct Case {
    std::string name;
    ParsedGroup group;
    bool fill_drawn;
  };
  ParsedGroup turned = group({fill(), rect({50, 50}, {40, 0}, 8.0f)});
  // Turned by 33 degrees the flat outline has extent in both x and y, so a check of its width or
  // height alone would take it for a real area.
  turned.transform = ParsedTransform{Vec2{50, 50}, Vec2{50, 50}, Vec2{100, 100}, 33.0f};
  const std::vector<Case> cases = {
      {"rectangle of zero height, rounded", group({fill(), rect({50, 80}, {42, 0}, 8.0f)}), false},
      {"rectangle of zero width", group({fill(), rect({50, 80}, {0, 30})}), false},
      {"rectangle of zero size", group({fill(), rect({50, 80}, {0, 0})}), false},
      {"ellipse of zero height", group({fill(), EllipseItem{Vec2{50, 50}, Vec2{30, 0}}}), false},
      {"straight open path", group({fill(), open_line({0, 0}, {10, 10})}), false},
      {"turned rectangle of zero height", turned, false},
      {"rectangle half a unit high", group({fill(), rect({50, 80}, {42, 0.5f})}), true},
      {"rectangle", group({fill(), rect({50, 50}, {20, 20})}), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Flattened out = flatten(c.group);
    ASSERT_EQ(out.paths.size(), 1u);
    // A flat fill loses its visible flag but not its record, so the count is 1 in each case.
    EXPECT_EQ(out.paths[0].flags, c.fill_drawn ? PATH_FLAG_VISIBLE : 0u);
  }
  const Flattened stroked = flatten(group({fill(), stroke(), rect({50, 80}, {42, 0})}));
  ASSERT_EQ(stroked.paths.size(), 2u);
  EXPECT_EQ(stroked.paths[0].flags, 0u);
  EXPECT_EQ(stroked.paths[1].flags, PATH_FLAG_VISIBLE) << "the outline is still stroked";
}

TEST(ShapeFlattening, PaintOpacityAboveFullIsHeldAtOne) {
  // 150 percent would give 1.5 in alpha and in the multiplied colour if it were not held at 1. A
  // negative opacity is held at none and leaves no record.
  const Flattened out = flatten(group({fill({1, 1, 1}, 150.0f), rect({50, 50}, {20, 20})}));
  ASSERT_EQ(out.paths.size(), 1u);
  EXPECT_EQ(out.paths[0].color, (std::array<float, 4>{1, 1, 1, 1}));
  const Flattened negative = flatten(group({fill({1, 1, 1}, -20.0f), rect({50, 50}, {20, 20})}));
  EXPECT_TRUE(negative.paths.empty());
}

TEST(ShapeFlattening, NestedGroupComesBeforeTheOuterPaths) {
  ParsedGroup inner = group({fill({0, 0, 1}), rect({10, 10}, {4, 4})});
  // The nested group is listed last and still comes first in the output. It is painted by its own
  // fill only, otherwise there would be more than two records, and its four curves push the outer
  // outline to curve 4.
  const Flattened out = flatten(group({fill({1, 0, 0}), rect({50, 50}, {20, 20}), GroupItem{inner}}));
  ASSERT_EQ(out.paths.size(), 2u);
  EXPECT_EQ(out.paths[0].color[2], 1.0f);  // the inner, blue
  EXPECT_EQ(out.paths[1].color[0], 1.0f);  // then the outer, red
  EXPECT_EQ(out.paths[1].curve_start, 4);
}

TEST(ShapeFlattening, GroupTransformAndStrokeScale) {
  ParsedGroup scaled = group({stroke(2.0f), open_line({0, 0}, {10, 0})});
  // Scale is in percent, so the line's end at x 10 goes to 30 and then, moved by 20, to 50, stored
  // as 0.5. The y of 30 is stored as 0.3.
  scaled.transform = ParsedTransform{Vec2{0, 0}, Vec2{20, 30}, Vec2{300, 100}, 0.0f};
  const Flattened out = flatten(scaled);
  ASSERT_EQ(out.paths.size(), 1u);
  EXPECT_FLOAT_EQ(out.paths[0].stroke_width, 2.0f * 2.0f / 100.0f);  // mean of column lengths 3 and 1
  // Index 2 is the end point of the first curve, whose three points are start, control and end.
  EXPECT_FLOAT_EQ(out.curves[2].x, 0.5f);
  EXPECT_FLOAT_EQ(out.curves[2].y, 0.3f);
}

TEST(ShapePaths, RectangleRadiusAndCorners) {
  // The roundness of 40 is held at half the shorter side, 25. Each corner becomes two vertices,
  // and on the left side both corners meet at y 0, where the first vertex lies.
  const BezierPath rounded = rectangle_path(RectItem{Vec2{0, 0}, Vec2{100, 50}, 40.0f}, 0.0f);
  ASSERT_EQ(rounded.vertices.size(), 8u);
  EXPECT_EQ(rounded.vertices[0], (Vec2{-50, -25 + 25}));
  EXPECT_EQ(rounded.vertices[1], (Vec2{-25, -25}));
  EXPECT_FLOAT_EQ(rounded.out_tangents[2].x, 25.0f * circle_handle);
  EXPECT_TRUE(rounded.closed);
  // A roundness as small as 0.005 counts as none, which gives four plain corners instead of eight
  // nearly coinciding vertices.
  const BezierPath sharp = rectangle_path(RectItem{Vec2{0, 0}, Vec2{100, 50}, 0.005f}, 0.0f);
  ASSERT_EQ(sharp.vertices.size(), 4u);
  EXPECT_EQ(sharp.vertices[2], (Vec2{50, 25}));
  const BezierPath nan_roundness =
      rectangle_path(RectItem{Vec2{0, 0}, Vec2{100, 50}, std::numeric_limits<float>::quiet_NaN()}, 0.0f);
  EXPECT_EQ(nan_roundness.vertices.size(), 8u);  // NaN gives way to the half size
}

TEST(ShapePaths, EllipseStartsAtTheTop) {
  // Size 8 by 4 means radii of 4 and 2. From the centre at 10, 20 the path starts at y 18 and goes
  // on to x 14, clockwise with y pointing down.
  const BezierPath ellipse = ellipse_path(EllipseItem{Vec2{10, 20}, Vec2{8, 4}}, 0.0f);
  ASSERT_EQ(ellipse.vertices.size(), 4u);
  EXPECT_EQ(ellipse.vertices[0], (Vec2{10, 18}));
  EXPECT_EQ(ellipse.vertices[1], (Vec2{14, 20}));
  EXPECT_FLOAT_EQ(ellipse.out_tangents[0].x, 4.0f * circle_handle);
}

TEST(ShapePaths, PolystarCounts) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    std::string name;
    float points;
    std::int32_t star_type;
    std::size_t vertices;
  };
  // The number of points is rounded down and held between 3 and 1,024: 2.7 would become 2 and is
  // raised to 3, and NaN gives 3 as well. A star has an outer and an inner vertex for each point,
  // hence twice the number.
  const std::vector<Case> cases = {
      {"2.7 points polygon", 2.7f, 2, 3}, {"5-point star", 5.0f, 1, 10},     {"5.9 floors", 5.9f, 2, 5},
      {"1e9 points", 1e9f, 2, 1024},      {"infinite points", inf, 2, 1024}, {"NaN points", nan, 2, 3},
      {"star of 1e9", 1e9f, 1, 2048},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PolystarItem star{Vec2{0, 0}, c.points, 10.0f, 0.0f, 5.0f, 0.0f, 0.0f, c.star_type};
    EXPECT_EQ(polystar_path(star, 0.0f).vertices.size(), c.vertices);
  }
  // Outer vertices at radius 10 and inner ones at radius 5 alternate, starting with an outer one
  // straight up.
  const BezierPath star = polystar_path(PolystarItem{Vec2{0, 0}, 5.0f, 10.0f, 0.0f, 5.0f, 0.0f, 0.0f, 1}, 0.0f);
  EXPECT_NEAR(star.vertices[0].x, 0.0f, 1e-5f);
  EXPECT_NEAR(star.vertices[0].y, -10.0f, 1e-5f);
  EXPECT_NEAR(std::hypot(star.vertices[1].x, star.vertices[1].y), 5.0f, 1e-5f);
}

TEST(ShapePaths, PathKeyframesBlendAndMissingTangentsAreZero) {
  // The two shapes differ in vertex count and in which tangents they give. Halfway, the blend
  // keeps the shorter count of 2, and a missing tangent enters as zero: the second in-tangent is
  // the mean of 0 and 6, so 3.
  const BezierPath from{{{0, 0}, {10, 0}, {10, 10}}, {{2, 2}}, {}, true};
  const BezierPath to{{{10, 0}, {20, 0}}, {{4, 4}, {6, 6}}, {{8, 8}, {2, 2}}, false};
  const AnimatedPath animated = std::vector<PathKeyframe>{{0, from, std::nullopt, false}, {10, to, std::nullopt, false}};
  const BezierPath half = evaluate_path(animated, 5.0f);
  ASSERT_EQ(half.vertices.size(), 2u);
  EXPECT_EQ(half.vertices[0], (Vec2{5, 0}));
  EXPECT_EQ(half.in_tangents[0], (Vec2{3, 3}));
  EXPECT_EQ(half.in_tangents[1], (Vec2{3, 3}));
  EXPECT_EQ(half.out_tangents[0], (Vec2{4, 4}));
  // Whether the path is closed cannot be blended, so it comes from the earlier keyframe until the
  // later one is reached.
  EXPECT_TRUE(half.closed);
  EXPECT_EQ(evaluate_path(animated, 10.0f), to);
  EXPECT_EQ(evaluate_path(std::vector<PathKeyframe>{}, 1.0f), BezierPath{});
  // A held keyframe keeps its shape unchanged up to the next one, so frame 9 still gives the first
  // path.
  const AnimatedPath held = std::vector<PathKeyframe>{{0, from, std::nullopt, true}, {10, to, std::nullopt, false}};
  EXPECT_EQ(evaluate_path(held, 9.0f), from);
}

TEST(Quadratics, SegmentCounts) {
  std::vector<Vec2> curves;
  // A segment without handles takes a single quadratic, with its control point in the middle: 5 of
  // 10, stored as 0.5.
  const BezierPath straight{{{0, 0}, {10, 0}}, {}, {}, false};
  EXPECT_EQ(emit_quadratics(straight, AffineMatrix::identity(), curves, 10, 10), 1);
  ASSERT_EQ(curves.size(), 3u);
  EXPECT_EQ(curves[1], (Vec2{0.5f, 0.0f}));
  curves.clear();
  // Start and end coincide, so the distance between them is zero and cannot serve as a divisor for
  // the segment count; two pieces are expected instead.
  const BezierPath loop{{{0, 0}, {0, 0}}, {{}, {-5, 5}}, {{5, 5}}, false};
  EXPECT_EQ(emit_quadratics(loop, AffineMatrix::identity(), curves, 10, 10), 2);
  curves.clear();
  // For each quarter 86.9 is the length along the control points, two handles of 27.6 and 31.7
  // between them, and 70.7 is the straight distance. The ratio doubled is about 2.46, rounded up
  // to 3.
  const BezierPath arc = ellipse_path(EllipseItem{Vec2{0, 0}, Vec2{100, 100}}, 0.0f);
  EXPECT_EQ(emit_quadratics(arc, AffineMatrix::identity(), curves, 1, 1), 4 * 3);  // ceil(2 · 86.9 / 70.7)
  // Every quadratic's middle lies on the circle within a small error.
  for (std::size_t i = 0; i < curves.size(); i += 3) {
    // A quadratic at its halfway parameter is a quarter of each end plus half the control point.
    // Width and height of 1 leave the points in their own units, so the radius is 50 directly.
    const Vec2 mid = (curves[i] + curves[i + 2]) * 0.25f + curves[i + 1] * 0.5f;
    EXPECT_NEAR(std::hypot(mid.x, mid.y), 50.0f, 0.05f);
  }
  curves.clear();
  // Fewer than two vertices make no segment, so nothing is emitted.
  EXPECT_EQ(emit_quadratics(BezierPath{}, AffineMatrix::identity(), curves, 1, 1), 0);
  EXPECT_EQ(emit_quadratics(BezierPath{{{1, 1}}, {}, {}, false}, AffineMatrix::identity(), curves, 1, 1), 0);
}

TEST(Quadratics, SplitCubicHalvesMeetOnTheCurve) {
  const Vec2 p0{0, 0}, p1{0, 10}, p2{10, 10}, p3{10, 0};
  const auto [before, after] = split_cubic(p0, p1, p2, p3, 0.25f);
  EXPECT_EQ(before.p0, p0);
  EXPECT_EQ(after.p3, p3);
  // The halves share exactly the same point, not just a close one, so no gap can open between
  // them.
  EXPECT_EQ(before.p3, after.p0);
  const Vec2 on_curve = core::cubic_bezier_point(p0, p1, p2, p3, 0.25f);
  EXPECT_FLOAT_EQ(before.p3.x, on_curve.x);
  EXPECT_FLOAT_EQ(before.p3.y, on_curve.y);
}

std::vector<StrokeDash> dashes(std::vector<std::pair<std::string, float>> entries) {
  std::vector<StrokeDash> list;
  for (auto& [name, value] : entries) list.push_back({name, value});
  return list;
}

TEST(Dashing, PatternTable) {
  // Every dash is followed by the gap, here 5, which gives 10, 5, 20, 5. Without a dash, without a
  // gap or with a gap of 0 there is no pattern.
  EXPECT_EQ(dash_pattern(dashes({{"d", 10}, {"d", 20}, {"g", 5}}), 0)->lengths, (std::vector<float>{10, 5, 20, 5}));
  EXPECT_FALSE(dash_pattern(dashes({{"d", 10}}), 0));
  EXPECT_FALSE(dash_pattern(dashes({{"d", 10}, {"g", 0}}), 0));
  EXPECT_FALSE(dash_pattern(dashes({{"g", 3}}), 0));
  // All dashes are kept, but of several gaps or offsets the last one counts, and the unknown name
  // x is ignored.
  const auto last_wins = dash_pattern(dashes({{"g", 1}, {"o", 2}, {"d", 4}, {"g", 3}, {"o", 6}, {"x", 9}}), 0);
  ASSERT_TRUE(last_wins);
  EXPECT_EQ(last_wins->lengths, (std::vector<float>{4, 3}));
  EXPECT_EQ(last_wins->offset, 6.0f);
}

// The dash pieces of a line 0..length along x, as (start, end) spans. Its handles at thirds make the cubic's
// parameter proportional to distance, so the spans read directly as distances.
std::vector<std::pair<float, float>> spans(const DashPattern& pattern, float length = 100.0f) {
  std::vector<std::pair<float, float>> result;
  const BezierPath line{{{0, 0}, {length, 0}}, {{}, {-length / 3, 0}}, {{length / 3, 0}}, false};
  for (const BezierPath& piece : dash_path(line, AffineMatrix::identity(), pattern)) {
    EXPECT_FALSE(piece.closed);
    result.emplace_back(piece.vertices.front().x, piece.vertices.back().x);
  }
  return result;
}

void expect_spans(const std::vector<std::pair<float, float>>& actual,
                  const std::vector<std::pair<float, float>>& expected) {
  // This returns from the helper alone, which is enough to keep the loop from indexing past the
  // shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    EXPECT_NEAR(actual[i].first, expected[i].first, 1e-3f) << i;
    EXPECT_NEAR(actual[i].second, expected[i].second, 1e-3f) << i;
  }
}

TEST(Dashing, OffsetsAndPieces) {
  // The lengths add up to 40, so the pattern starts again at 40 and 80, and the last dash, from
  // 95, is cut off by the line's end at 100.
  expect_spans(spans({{10, 5, 20, 5}, 0}), {{0, 10}, {15, 35}, {40, 50}, {55, 75}, {80, 90}, {95, 100}});
  // An offset of 40 is one full round of the pattern and must change nothing.
  EXPECT_EQ(spans({{10, 5, 20, 5}, 40}), spans({{10, 5, 20, 5}, 0}));
  // −3 with a sum of 10 starts 7 into the pattern: 3 of the dash left, then a gap.
  expect_spans(spans({{5, 5}, -3}, 20), {{3, 8}, {13, 18}});
}

TEST(Dashing, TinyDashOnALongPathIsBounded) {
  // Dash and gap together take 0.004, so the whole length would need 250 million dashes. The limit
  // counts dashes and gaps alike, so half of it is left for the pieces.
  const auto pieces = spans({{0.002f, 0.002f}, 0}, 1e6f);
  EXPECT_EQ(pieces.size(), static_cast<std::size_t>(max_dash_elements / 2));
}

TEST(Dashing, DashAcrossCurvedSegmentsFollowsTheCurve) {
  const BezierPath circle = ellipse_path(EllipseItem{Vec2{0, 0}, Vec2{100, 100}}, 0.0f);
  // A quarter of this circle is about 78.5 long, so the first dash of 100 runs over a joint
  // between segments and needs at least a start, the joint and an end.
  const auto pieces = dash_path(circle, AffineMatrix::identity(), {{100, 20}, 0});
  ASSERT_FALSE(pieces.empty());
  for (const BezierPath& piece : pieces) {
    // Cutting must keep to the curve: every vertex of a piece still lies at radius 50, where a
    // straight cut across would fall inside.
    for (const Vec2 v : piece.vertices) EXPECT_NEAR(std::hypot(v.x, v.y), 50.0f, 0.05f);
  }
  EXPECT_GE(pieces[0].vertices.size(), 3u);  // 100 long: more than one quarter of the circle
}

}  // namespace
}  // namespace quillmere::plugins::animation
