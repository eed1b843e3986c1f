// The capture pipeline as pure functions: sampling, simplification, the corner pass, the end hook and the
// handles, each shown on a small stroke whose answer can be worked out by hand.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "quillmere/plugins/pen/tool/stroke_capture.hpp"

namespace quillmere::plugins::pen {
namespace {

using core::Vec2;
using Points = std::vector<Vec2>;

void expect_points_near(const Points& actual, const Points& expected, float tolerance = 1e-5f) {
  // An ASSERT leaves just this helper, not the calling test, but that is enough to keep the loop
  // from indexing past the shorter list.
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(actual[i].x, expected[i].x, tolerance);
    EXPECT_NEAR(actual[i].y, expected[i].y, tolerance);
  }
}

// The last point lies at (count - 1) times the step: 20 points with a step of 3 end at 57.
Points evenly_on_a_line(int count, float step) {
  Points points;
  for (int i = 0; i < count; ++i) points.push_back({static_cast<float>(i) * step, 0.0f});
  return points;
}

struct ZoomCase {
  const char* name;
  float zoom;
  double spacing;
  double tolerance;
};

// Zoom is raised to at least 0.1 before it is used. Zero, negative values and NaN take that same
// way, so a bad zoom still gives finite distances.
TEST(StrokeCapture, SpacingAndToleranceFollowTheZoomWithinTheirBounds) {
  const ZoomCase cases[] = {
      {"zoom 1", 1.0f, 2.5, 0.8},
      {"zoom 10 hits both floors", 10.0f, 0.4, 0.15},
      {"zoom 0.05 counts as 0.1", 0.05f, 6.0, 2.5},
      {"zoom 0 counts as 0.1", 0.0f, 6.0, 2.5},
      {"negative zoom counts as 0.1", -3.0f, 6.0, 2.5},
      {"not a number counts as 0.1", std::numeric_limits<float>::quiet_NaN(), 6.0, 2.5},
  };
  for (const ZoomCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(stroke_sample_spacing(c.zoom), c.spacing);
    EXPECT_DOUBLE_EQ(stroke_simplify_tolerance(c.zoom), c.tolerance);
  }
}

// A sample that is accepted is also appended; a refused one leaves the list alone. The distance is
// measured from the last kept sample, and the first two skip that check, so a press that does not
// move still has two points.
TEST(StrokeCapture, TheFirstTwoSamplesAreKeptEvenWhenTheyCoincide) {
  Points samples;
  EXPECT_TRUE(accept_stroke_sample(samples, {5, 5}, 1.0f));
  EXPECT_TRUE(accept_stroke_sample(samples, {5, 5}, 1.0f));
  EXPECT_FALSE(accept_stroke_sample(samples, {5, 7.4f}, 1.0f)) << "2.4 is under the spacing of 2.5";
  // Exactly 2.5 from the last kept sample is enough: the spacing itself counts as far enough.
  EXPECT_TRUE(accept_stroke_sample(samples, {5, 7.5f}, 1.0f));
  EXPECT_EQ(samples, (Points{{5, 5}, {5, 5}, {5, 7.5f}}));
}

TEST(StrokeCapture, ZoomingInKeepsCloserSamples) {
  // Both lists start with two samples, because before that the distance would not be checked. At
  // zoom 10 the step of 0.5 then passes the spacing of 0.4.
  Points zoomed_in{{0, 0}, {1, 0}};
  Points zoomed_out{{0, 0}, {1, 0}};
  EXPECT_TRUE(accept_stroke_sample(zoomed_in, {1.5f, 0}, 10.0f));
  EXPECT_FALSE(accept_stroke_sample(zoomed_out, {6.9f, 0}, 0.0f)) << "5.9 is under the spacing of 6";
}

// A lone sample gives an empty result, not a single point, so a caller can take emptiness to mean
// that there is no stroke.
TEST(StrokeCapture, OneSampleGivesNoStrokeInEitherPipeline) {
  const Points one{{3, 4}};
  EXPECT_TRUE(smooth_pen_points(one, 1.0f).empty());
  EXPECT_TRUE(smooth_highlighter_points(one, 1.0f, true).empty());
  EXPECT_TRUE(smooth_pen_points({}, 1.0f).empty());
}

TEST(StrokeCapture, TwoSamplesPassThroughUnchangedEvenAtOnePlace) {
  for (const Points& two : {Points{{0, 0}, {9, 3}}, Points{{2, 2}, {2, 2}}}) {
    EXPECT_EQ(smooth_pen_points(two, 1.0f), two);
    EXPECT_EQ(smooth_highlighter_points(two, 1.0f, true), two);
    EXPECT_FALSE(stroke_handles(two).has_value());
  }
}

TEST(StrokeCapture, ThreeSamplesPullThePensMiddlePointTowardItsNeighbours) {
  const Points three{{0, 0}, {5, 32}, {10, 0}};
  // Five passes halve the middle point's offset from its neighbours' mean each time: 32 / 32 = 1 left; the
  // corner pass then softens the now gentle turn once more, to 0.5.
  expect_points_near(smooth_pen_points(three, 1.0f), Points{{0, 0}, {5, 0.5f}, {10, 0}});
  // The highlighter does not pre-smooth, and its sharp turn is a corner.
  EXPECT_EQ(smooth_highlighter_points(three, 1.0f, true), three);
  // Three points are one short of the four from which handles are made.
  EXPECT_FALSE(stroke_handles(three).has_value());
}

TEST(StrokeCapture, EvenSamplesOnALineSimplifyToItsEnds) {
  const Points line = evenly_on_a_line(20, 3.0f);
  const Points ends{{0, 0}, {57, 0}};
  // Simplification picks among the points it is given and does not move them, so the ends are
  // compared exactly. The pen averages its samples beforehand and gets a tolerance below.
  EXPECT_EQ(simplify_stroke_points(line, 1.0f), ends);
  expect_points_near(smooth_pen_points(line, 1.0f), ends);
  EXPECT_EQ(smooth_highlighter_points(line, 1.0f, true), ends);
  EXPECT_EQ(smooth_highlighter_points(line, 1.0f, false).size(), line.size()) << "the preview prefix is not simplified";
  EXPECT_FALSE(stroke_handles(smooth_pen_points(line, 1.0f)).has_value());
}

struct SimplifyCase {
  const char* name;
  Points input;
  float zoom;
  Points expected;
};

TEST(StrokeCapture, SimplificationKeepsWhatStandsOutOfTheTolerance) {
  // Two steps work together: points close to the last kept one go first, then those near the
  // chord. In the row about the radius, (0.5, 0.5) is 0.71 from the start, under the tolerance of
  // 0.8. (1, 0) passes that step but lies 4 / √97, about 0.41, from the chord to (9, 4), and goes
  // too.
  const SimplifyCase cases[] = {
      // Both inner points lie 3 from the chord; the earlier one is kept first, and the later one then lies
      // within 2.5 of the new chord.
      {"equal distances keep the earliest", {{0, 0}, {4, 3}, {8, 3}, {12, 0}}, 0.0f, {{0, 0}, {4, 3}, {12, 0}}},
      {"a last point within the radius still ends the stroke", {{0, 0}, {5, 0}, {5.1f, 0}}, 1.0f, {{0, 0}, {5.1f, 0}}},
      {"a bump above the tolerance stays", {{0, 0}, {5, 1}, {10, 0}}, 1.0f, {{0, 0}, {5, 1}, {10, 0}}},
      {"a bump below it goes", {{0, 0}, {5, 0.7f}, {10, 0}}, 1.0f, {{0, 0}, {10, 0}}},
      {"the same bump stays zoomed in", {{0, 0}, {5, 0.7f}, {10, 0}}, 10.0f, {{0, 0}, {5, 0.7f}, {10, 0}}},
      {"points inside the radius go", {{0, 0}, {0.5f, 0.5f}, {1, 0}, {9, 4}}, 1.0f, {{0, 0}, {9, 4}}},
      {"two points pass through", {{1, 1}, {1, 1}}, 1.0f, {{1, 1}, {1, 1}}},
      {"a stroke back to its start keeps its far end", {{0, 0}, {10, 0}, {0, 0}}, 1.0f, {{0, 0}, {10, 0}, {0, 0}}},
  };
  for (const SimplifyCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(simplify_stroke_points(c.input, c.zoom), c.expected);
  }
}

TEST(StrokeCapture, ARightAngleKeepsItsCornerWhileStraightRunsSoften) {
  // A gentle bend moves a point halfway to the mean of its neighbours. Point 1 has y 0.2 and a
  // mean of 0, giving 0.1; point 2 has y 0 and a mean of 0.1, giving 0.05. The turn of 90° at (6,
  // 0) is exempt.
  const Points turn{{0, 0}, {2, 0.2f}, {4, 0}, {6, 0}, {6, 2}, {6.2f, 4}, {6, 6}};
  const Points smoothed = smooth_corners(turn);
  ASSERT_EQ(smoothed.size(), turn.size());
  EXPECT_EQ(smoothed.front(), turn.front());
  EXPECT_EQ(smoothed.back(), turn.back());
  EXPECT_EQ(smoothed[3], (Vec2{6, 0})) << "the corner";
  EXPECT_NEAR(smoothed[1].y, 0.1f, 1e-6f) << "a wobble on the straight run is halved";
  EXPECT_NEAR(smoothed[5].x, 6.1f, 1e-6f);
  EXPECT_NEAR(smoothed[2].y, 0.05f, 1e-6f) << "the corner's neighbours sit on gentle bends and soften";
  EXPECT_NEAR(smoothed[4].x, 6.05f, 1e-6f);
}

TEST(StrokeCapture, TheCornerPassReadsItsInputNotItsOwnOutput) {
  // Worked in place, point 1 would already be at 0.05 when point 2 is reached. The mean would then
  // be 0.075 and point 2 would land on 0.0375 instead of 0.05, so the pass needs a separate
  // output.
  const Points wobble{{0, 0}, {1, 0.1f}, {2, 0}, {3, 0.1f}, {4, 0}};
  const Points smoothed = smooth_corners(wobble);
  // Point 2 from the input's neighbours (0.1 each) is 0.05; from the already softened point 1 it would be less.
  EXPECT_NEAR(smoothed[2].y, 0.05f, 1e-6f);
}

TEST(StrokeCapture, PointsWithinAThousandthOfANeighbourAreNotMoved) {
  // Points 1 and 2 are 0.0005 apart, too close for the direction between them to mean much.
  // Softened like an ordinary bend, point 2 would rise to y 0.125.
  const Points close{{0, 0}, {1, 0}, {1.0005f, 0}, {2, 0.5f}};
  const Points smoothed = smooth_corners(close);
  EXPECT_EQ(smoothed[1], close[1]);
  EXPECT_EQ(smoothed[2], close[2]);
}

struct HookCase {
  const char* name;
  Vec2 last;
  Vec2 expected;
};

TEST(StrokeCapture, AShortHookAtTheEndIsStraightened) {
  // The segment before the last runs from (0, 0) to (10, 0).
  const float c80 = 3.0f * std::cos(80.0f * 3.14159265f / 180.0f);
  const float s80 = 3.0f * std::sin(80.0f * 3.14159265f / 180.0f);
  // The segment before is 10 long, so the limit is 6 and a length of exactly 6 is left alone. A
  // short, sharp last segment is projected onto the line of the one before: at 80° its end moves
  // from about (10.52, 2.95) to (10.52, 0). From 90° on nothing reaches forward along that line,
  // and the end falls on (10, 0).
  const HookCase cases[] = {
      {"doubling back collapses onto the previous point", {7, 0}, {10, 0}},
      {"a right angle shorter than 0.6 collapses", {10, 5.9f}, {10, 0}},
      {"a last segment of 0.6 of the one before stays", {10, 6}, {10, 6}},
      {"a longer one stays", {10, 8}, {10, 8}},
      {"a turn of 45° stays", {12.1213f, 2.1213f}, {12.1213f, 2.1213f}},
      {"a turn of 80° lands on the line", {10 + c80, s80}, {10 + c80, 0}},
      {"a last point on the previous one stays", {10, 0}, {10, 0}},
  };
  for (const HookCase& c : cases) {
    SCOPED_TRACE(c.name);
    Points points{{0, 0}, {10, 0}, c.last};
    straighten_end_hook(points);
    EXPECT_EQ(points[0], (Vec2{0, 0}));
    EXPECT_EQ(points[1], (Vec2{10, 0}));
    EXPECT_NEAR(points[2].x, c.expected.x, 1e-5f);
    EXPECT_NEAR(points[2].y, c.expected.y, 1e-5f);
  }
}

TEST(StrokeCapture, TheHookRuleChangesOnlyTheLastPoint) {
  // The last segment turns back by 3 after one of 10, so its end collapses onto (12, 0). The point
  // is kept as a duplicate and not removed: the count stays five, and the sharp bends further up
  // are not touched.
  Points points{{0, 0}, {1, 5}, {2, 0}, {12, 0}, {9, 0}};
  straighten_end_hook(points);
  EXPECT_EQ(points, (Points{{0, 0}, {1, 5}, {2, 0}, {12, 0}, {12, 0}}));
  // With two points there is no segment before the last to compare it with, so the rule does
  // nothing.
  Points two{{0, 0}, {1, 0}};
  straighten_end_hook(two);
  EXPECT_EQ(two, (Points{{0, 0}, {1, 0}}));
}

TEST(StrokeCapture, FromFourPointsEveryInnerPointHasBothHandles) {
  // The first point has no side leading in and the last none leading out. Those stay empty instead
  // of holding a zero offset.
  const auto handles = stroke_handles(Points{{0, 0}, {4, 3}, {8, 1}, {12, 5}, {16, 0}});
  ASSERT_TRUE(handles.has_value());
  ASSERT_EQ(handles->size(), 5u);
  EXPECT_FALSE(handles->front().in.has_value());
  EXPECT_TRUE(handles->front().out.has_value());
  EXPECT_TRUE(handles->back().in.has_value());
  EXPECT_FALSE(handles->back().out.has_value());
  for (std::size_t i = 1; i + 1 < handles->size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE((*handles)[i].in.has_value());
    EXPECT_TRUE((*handles)[i].out.has_value());
  }
}

TEST(StrokeCapture, HandlesOnAnEvenLineReachAlongIt) {
  // Every knot interval is √3; each handle is the neighbours' chord of 6 / (2√3) · (√3 / 3) · 0.5 = 0.5 long,
  // the ends included through their reflected neighbours.
  const auto handles = stroke_handles(evenly_on_a_line(4, 3.0f));
  ASSERT_TRUE(handles.has_value());
  for (std::size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    if (i > 0) {
      ASSERT_TRUE((*handles)[i].in.has_value());
      // A handle is an offset from its own point, not a position: the one leading in reaches back
      // along the line and is negative, whichever point it belongs to.
      EXPECT_NEAR((*handles)[i].in->x, -0.5f, 1e-5f);
      EXPECT_NEAR((*handles)[i].in->y, 0.0f, 1e-6f);
    }
    if (i < 3) {
      ASSERT_TRUE((*handles)[i].out.has_value());
      EXPECT_NEAR((*handles)[i].out->x, 0.5f, 1e-5f);
      EXPECT_NEAR((*handles)[i].out->y, 0.0f, 1e-6f);
    }
  }
}

TEST(StrokeCapture, HandlesOfCoincidentPointsStayFinite) {
  // The knot intervals between these points are all zero, and dividing by them would give NaN or
  // infinity. There are four points because fewer would give no handles to look at.
  const auto handles = stroke_handles(Points{{1, 1}, {1, 1}, {1, 1}, {1, 1}});
  ASSERT_TRUE(handles.has_value());
  for (const core::StrokeHandle& handle : *handles) {
    for (const auto& side : {handle.in, handle.out}) {
      // A side may be absent; what is there has to be finite.
      if (!side) continue;
      EXPECT_TRUE(std::isfinite(side->x) && std::isfinite(side->y));
    }
  }
}

TEST(StrokeCapture, ThePensEndsStayWhereTheStrokeBeganAndEnded) {
  Points wavy;
  // The sine runs to 10 radians, a little over one and a half waves, so there is a shape that
  // simplification must keep as well as samples it can drop.
  for (int i = 0; i <= 60; ++i) wavy.push_back({static_cast<float>(i), 5.0f * std::sin(static_cast<float>(i) / 6.0f)});
  const Points smoothed = smooth_pen_points(wavy, 1.0f);
  ASSERT_GE(smoothed.size(), 4u);
  EXPECT_LT(smoothed.size(), wavy.size());
  // The ends are compared exactly, although the pen averages its points several times on the way:
  // averaging has to leave the first and the last sample out.
  EXPECT_EQ(smoothed.front(), wavy.front());
  EXPECT_EQ(smoothed.back(), wavy.back());
}

}  // namespace
}  // namespace quillmere::plugins::pen
