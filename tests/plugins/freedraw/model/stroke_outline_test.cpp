// The brush outline: the smoothed track, the two offset sides, the end arcs and closure.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "quillmere/plugins/freedraw/model/stroke_outline.hpp"

namespace quillmere::plugins::freedraw {
namespace {

using core::Vec2;

// Fields other than the size keep their FreedrawOptions defaults, so thinning, smoothing and lag
// may all affect the outline; exact_options turns these three off.
FreedrawOptions outline_options(float size = 4.0f) {
  FreedrawOptions options;
  options.size = size;
  return options;
}

// Straight, no thinning, no smoothing and no lag: every radius is size / 2 and every sample a track point.
FreedrawOptions exact_options() {
  // The size stays at its default. Tests using these options reckon with a size of 4, hence a
  // radius of 2, so changing that default shifts their expected numbers.
  FreedrawOptions options;
  options.thinning = 0.0f;
  options.smoothing = 0.0f;
  options.streamline = 0.0f;
  return options;
}

// The tolerance applies to each axis on its own. It absorbs the rounding between expected points
// worked out in double and an outline stored as floats.
bool near_point(Vec2 a, Vec2 b, float tolerance = 1e-4f) {
  return std::abs(a.x - b.x) <= tolerance && std::abs(a.y - b.y) <= tolerance;
}

bool has_point(const std::vector<Vec2>& outline, Vec2 point) {
  for (const Vec2 p : outline) {
    if (near_point(p, point)) return true;
  }
  return false;
}

// Whether `run` appears in the outline as consecutive points.
bool has_run(const std::vector<Vec2>& outline, const std::vector<Vec2>& run) {
  // Adding run.size() on the left avoids subtracting unsigned sizes, which would wrap round when
  // the run is longer than the outline. An empty run counts as found.
  for (std::size_t start = 0; start + run.size() <= outline.size(); ++start) {
    bool all = true;
    for (std::size_t k = 0; k < run.size() && all; ++k) all = near_point(outline[start + k], run[k]);
    if (all) return true;
  }
  return false;
}

// The end arc about the last track point: E2 = p − per(v) · r turned by P · k / 4, k = 0 … 4.
std::vector<Vec2> end_arc(const TrackPoint& last, double radius) {
  // The constant is 0.0001 larger than π and has to match the turn used by the outline. At radius
  // 2 the last arc point lies 0.0002 from where a turn by π would put it, which is beyond
  // near_point's tolerance of 0.0001.
  constexpr double unit = 3.1416926535897933;
  // Track directions point back toward the previous point. For a last point (40, 0) with direction
  // (−1, 0) and radius 2, the arc starts at (40, −2), passes about (42, 0) at k = 2 and ends near
  // (40, 2), so it bulges ahead of the stroke.
  const double ex = last.point.x - last.direction.y * radius;
  const double ey = last.point.y + last.direction.x * radius;
  std::vector<Vec2> arc;
  for (int k = 0; k <= 4; ++k) {
    const double a = unit * k / 4.0;
    const double dx = ex - last.point.x;
    const double dy = ey - last.point.y;
    arc.push_back({static_cast<float>(last.point.x + std::cos(a) * dx - std::sin(a) * dy),
                   static_cast<float>(last.point.y + std::sin(a) * dx + std::cos(a) * dy)});
  }
  return arc;
}

// Samples advance 3 units in x along a sine of height 10, all with one pressure; i = 6 gives about
// (18, 8.41).
std::vector<StrokeSample> wave(int count, float pressure = 0.5f) {
  std::vector<StrokeSample> samples;
  for (int i = 0; i < count; ++i) {
    const float t = static_cast<float>(i);
    samples.push_back({t * 3.0f, 10.0f * std::sin(t / 6.0f), pressure});
  }
  return samples;
}

TEST(StrokeOutline, TooFewSamplesOrNoSizeGiveNothing) {
  struct Case {
    const char* name;
    std::vector<StrokeSample> samples;
    float size;
  };
  // The size cases use a wave of 20 samples, so the size alone can be the reason for the empty
  // result.
  const Case cases[] = {
      {"no sample", {}, 4.0f},
      {"one sample", {{1, 2, 0.5f}}, 4.0f},
      {"size 0", wave(20), 0.0f},
      {"negative size", wave(20), -3.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(stroke_outline(c.samples, outline_options(c.size)).has_value()) << c.name;
  }
}

TEST(StrokeOutline, TwoSamplesBecomeFiveCarryingTheSecondPressure) {
  const std::vector<StrokeSample> samples{{0, 0, 0.3f}, {40, 0, 0.9f}};
  const auto track = outline_track(samples, exact_options());
  ASSERT_EQ(track.size(), 5u);
  // The second sample is replaced by four points at quarters of the way, 10 units apart, and the
  // first keeps its own pressure.
  const double xs[] = {0, 10, 20, 30, 40};
  // The float literals are widened to double on purpose: 0.3f is not the double 0.3, and
  // EXPECT_DOUBLE_EQ would tell them apart.
  const double pressures[] = {0.3f, 0.9f, 0.9f, 0.9f, 0.9f};
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_DOUBLE_EQ(track[i].point.x, xs[i]) << i;
    EXPECT_DOUBLE_EQ(track[i].pressure, pressures[i]) << i;
  }
  EXPECT_DOUBLE_EQ(track[4].running_length, 40.0);
  EXPECT_EQ(track[0].direction, (DVec2{-1.0, 0.0})) << "the first point copies the second's direction";
}

TEST(StrokeOutline, CoincidentSamplesGiveAZeroAreaTriangle) {
  // With no movement there is no direction to measure, so a fixed (1, 1) stands in. Around (5, 5)
  // the offsets ±2 · (1, −1) give (7, 3) and (3, 7), and repeating the first point closes the
  // shape.
  const std::vector<StrokeSample> samples(6, StrokeSample{5, 5, 0.5f});
  const auto outline = stroke_outline(samples, outline_options());
  ASSERT_TRUE(outline.has_value());
  // R0 = 4 · 0.5 = 2, along per((1, 1)) = (1, −1).
  EXPECT_EQ(*outline, (std::vector<Vec2>{{7, 3}, {3, 7}, {7, 3}}));
}

TEST(StrokeOutline, WithoutThinningNoPressureMatters) {
  FreedrawOptions options = outline_options();
  options.thinning = 0.0f;
  const auto light = stroke_outline(wave(40, 0.1f), options);
  const auto heavy = stroke_outline(wave(40, 0.9f), options);
  ASSERT_TRUE(light && heavy);
  EXPECT_EQ(*light, *heavy);
  // Turning thinning back on is the control: it shows that the two waves do differ and that the
  // equality above came from thinning being 0.
  options.thinning = 0.5f;
  EXPECT_NE(*stroke_outline(wave(40, 0.1f), options), *stroke_outline(wave(40, 0.9f), options))
      << "with thinning the first and last pressures set the end radii";
}

TEST(StrokeOutline, NegativeOrUndefinedPressureTakesItsDefault) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // NaN compares false with everything, so a check such as p < 0 would let it through; it needs
  // covering apart from −1.
  for (const float bad : {-1.0f, nan}) {
    const std::vector<StrokeSample> samples{{0, 0, bad}, {10, 0, bad}, {20, 0, bad}, {30, 0, bad}};
    const auto track = outline_track(samples, exact_options());
    ASSERT_EQ(track.size(), 4u);
    // The first sample has a default of its own, 0.25, against 0.5 for the later ones.
    EXPECT_DOUBLE_EQ(track[0].pressure, 0.25);
    for (std::size_t i = 1; i < 4; ++i) EXPECT_DOUBLE_EQ(track[i].pressure, 0.5) << i;
  }
}

TEST(StrokeOutline, InnerSamplesShortOfOneSizeOnlyAddToTheRunningLength) {
  const std::vector<StrokeSample> samples{{0, 0, 0.5f}, {1, 0, 0.5f}, {2, 0, 0.5f}, {3, 0, 0.5f}, {10, 0, 0.5f}};
  const auto track = outline_track(samples, exact_options());
  // At size 4 the running length reads 1 and then 3, so those two samples are dropped; the third
  // brings it to 6 and is kept. The last sample adds 7, measured from x = 3, for 13, more than the
  // 10 units actually covered.
  ASSERT_EQ(track.size(), 3u);
  EXPECT_DOUBLE_EQ(track[1].point.x, 3.0);
  EXPECT_DOUBLE_EQ(track[1].running_length, 6.0) << "1 + 2 + 3, each measured from the first sample";
  EXPECT_DOUBLE_EQ(track[2].point.x, 10.0);
  EXPECT_DOUBLE_EQ(track[2].running_length, 13.0);
}

TEST(StrokeOutline, StreamlineSetsHowFarTheTrackLags) {
  const std::vector<StrokeSample> samples{{0, 0, 0.5f}, {100, 0, 0.5f}, {200, 0, 0.5f}};
  struct Case {
    float streamline;
    std::vector<double> xs;
  };
  // At streamline 1 each point covers 0.15 of the way to its sample: 0 to 15, then 15 + 185 · 0.15
  // = 42.75, far short of 200. At 0 it covers the whole way and lands on the samples.
  const Case cases[] = {{1.0f, {0, 15, 15 + 185 * 0.15}}, {0.0f, {0, 100, 200}}};
  for (const Case& c : cases) {
    FreedrawOptions options = exact_options();
    options.streamline = c.streamline;
    const auto track = outline_track(samples, options);
    ASSERT_EQ(track.size(), c.xs.size()) << c.streamline;
    for (std::size_t i = 0; i < c.xs.size(); ++i) EXPECT_NEAR(track[i].point.x, c.xs[i], 1e-9) << c.streamline;
  }
}

TEST(StrokeOutline, EndArcHasTheLastPressuresRadiusOrTapersToAHundredth) {
  const std::vector<StrokeSample> samples = wave(30);
  for (const float taper_end : {0.0f, 1.0f}) {
    FreedrawOptions options = exact_options();
    options.taper_end = taper_end;
    const auto track = outline_track(samples, options);
    const auto outline = stroke_outline(samples, options);
    ASSERT_TRUE(outline.has_value());
    // Without a taper the radius is size · 0.5 = 2, as thinning is off. With one it shrinks to
    // 0.01 rather than 0, so the arc keeps five distinct points that has_run can still tell apart.
    const double radius = taper_end > 0.0f ? 0.01 : 4.0 * 0.5;
    EXPECT_TRUE(has_run(*outline, end_arc(track.back(), radius))) << "taper_end " << taper_end;
  }
}

TEST(StrokeOutline, HugeSmoothingLeavesTheStartArcAlone) {
  FreedrawOptions options = outline_options();
  // Smoothing this strong leaves no side point, and the end arc is missing from the result too.
  options.smoothing = 1000.0f;
  const auto outline = stroke_outline(wave(30), options);
  ASSERT_TRUE(outline.has_value());
  EXPECT_EQ(outline->size(), 7u) << "S1, the five start arc points, S1";
  EXPECT_EQ(outline->front(), outline->back());
}

TEST(StrokeOutline, ATurnPastNinetyDegreesOffersOnlyItsOwnPair) {
  // Track = samples (no lag); the point (12, 2) turns back by more than 90°.
  const std::vector<StrokeSample> hairpin{{0, 0, 0.5f}, {10, 0, 0.5f}, {20, 0, 0.5f}, {12, 2, 0.5f}, {4, 4, 0.5f}};
  // From (12, 2) the direction back to (20, 0) is along (8, −2), while the previous point's is
  // (−1, 0). Their dot product is negative, which marks the turn as sharper than 90°.
  const auto sharp = stroke_outline(hairpin, exact_options());
  ASSERT_TRUE(sharp.has_value());
  // Offsets of (12, 2) along the previous direction (−1, 0), radius 2: left out.
  EXPECT_FALSE(has_point(*sharp, {12, 4}));
  EXPECT_FALSE(has_point(*sharp, {12, 0}));
  // Its own pair, along per of the unit vector back to (20, 0).
  const double len = std::hypot(8.0, -2.0);
  // per turns (x, y) into (y, −x). With a length of about 8.246 it is (−0.243, −0.970), so the
  // pair lies near (11.515, 0.060) and (12.485, 3.940), clear of the two points ruled out above.
  const Vec2 per{static_cast<float>(-2.0 / len), static_cast<float>(-8.0 / len)};
  EXPECT_TRUE(has_point(*sharp, {12 + per.x * 2, 2 + per.y * 2}));
  EXPECT_TRUE(has_point(*sharp, {12 - per.x * 2, 2 - per.y * 2}));

  // A gentle bend offers the previous direction's pair too, filling the outer corner.
  const std::vector<StrokeSample> bend{{0, 0, 0.5f}, {10, 0, 0.5f}, {20, 0, 0.5f}, {28, 2, 0.5f}, {36, 4, 0.5f}};
  // Here the direction back from (28, 2) is along (−8, −2), and its dot product with (−1, 0) is
  // positive. The previous direction's pair, (28, 2 ± 2), is therefore kept.
  const auto gentle = stroke_outline(bend, exact_options());
  ASSERT_TRUE(gentle.has_value());
  EXPECT_TRUE(has_point(*gentle, {28, 4}));
  EXPECT_TRUE(has_point(*gentle, {28, 0}));
}

TEST(StrokeOutline, EveryOutlineIsClosed) {
  struct Case {
    const char* name;
    std::vector<StrokeSample> samples;
    FreedrawOptions options;
  };
  FreedrawOptions tapered = outline_options();
  tapered.taper_start = 0.5f;
  tapered.taper_end = 0.5f;
  FreedrawOptions laggy = outline_options(12.0f);
  // Full lag makes the track stop short of the last sample, so closure must not depend on reaching
  // it.
  laggy.streamline = 1.0f;
  const Case cases[] = {
      {"defaults", wave(50), outline_options()},
      {"two samples", {{0, 0, 0.5f}, {30, 10, 0.5f}}, outline_options()},
      {"tapered", wave(80), tapered},
      {"broad and lagging", wave(80), laggy},
      {"exact", wave(80), exact_options()},
  };
  for (const Case& c : cases) {
    const auto outline = stroke_outline(c.samples, c.options);
    ASSERT_TRUE(outline.has_value()) << c.name;
    EXPECT_GE(outline->size(), 3u) << c.name;
    // Closure is tested with plain equality, not near_point: the first point has to be repeated,
    // not merely approached.
    EXPECT_EQ(outline->front(), outline->back()) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::plugins::freedraw
