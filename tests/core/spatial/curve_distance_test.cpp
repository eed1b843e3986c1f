/*
 * Pins down the distance from a point to a segment, found by projection, and to a cubic curve,
 * taken as the least over a bounded number of samples. The sample count follows a length estimate,
 * so the curve tests pick lengths with a known spacing and put points on a sample or midway
 * between two. NaN and very large input are covered too.
 */
#include "quillmere/core/spatial/curve_distance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace quillmere::core {
namespace {

constexpr float nan_f = std::numeric_limits<float>::quiet_NaN();

TEST(PointSegmentDistance, ProjectionClampAndDegenerate) {
  EXPECT_EQ(point_segment_distance({5, 3}, {0, 0}, {10, 0}), (SegmentDistance{3, 9}));
  // The projection falls past the end and is clamped to (10, 0), leaving offsets 3 and 4; the
  // second field is the squared distance.
  EXPECT_EQ(point_segment_distance({13, 4}, {0, 0}, {10, 0}), (SegmentDistance{5, 25}));
  EXPECT_EQ(point_segment_distance({3, 4}, {0, 0}, {0, 0}), (SegmentDistance{5, 25})) << "a = b";
  EXPECT_EQ(point_segment_distance({3, 4}, {0, 0}, {1e-6f, 0}), (SegmentDistance{5, 25})) << "|b − a|² below 1e-10";
}

TEST(CubicDistanceSamples, HeldBetween65And257) {
  // With both controls on the start the estimate is a third of the chord.
  struct Case {
    const char* name;
    float chord;
    std::uint32_t expected;
  };
  // Between the limits the count is the whole part of the estimate plus one: 195 / 3 = 65 gives
  // 66.
  const Case cases[] = {
      {"tiny", 1, 65},
      {"estimate just under 65", 194.9f, 65},
      {"estimate 65", 195, 66},
      {"estimate 200", 600, 201},
      {"estimate 256", 768, 257},
      {"estimate far beyond", 1e30f, 257},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cubic_distance_samples({0, 0}, {0, 0}, {0, 0}, {c.chord, 0}), c.expected) << c.name;
  }
  EXPECT_EQ(cubic_distance_samples({0, 0}, {nan_f, 0}, {0, 0}, {900, 0}), 65u) << "a NaN estimate counts as 0";
  EXPECT_EQ(cubic_distance_samples({0, 0}, {0, 0}, {0, 0}, {INFINITY, 0}), 257u) << "an infinite one saturates";
}

TEST(PointCubicDistance, LeastSampleDistance) {
  const Vec2 p0{0, 0}, c1{0, 100}, c2{100, 100}, p3{100, 0};
  // The arch peaks at (50, 75), reached at t 0.5.
  EXPECT_NEAR(point_cubic_distance({50, 80}, p0, c1, c2, p3), 5, 1e-3f) << "above the apex";
  EXPECT_NEAR(point_cubic_distance({-3, -4}, p0, c1, c2, p3), 5, 1e-4f) << "beyond the start";
}

TEST(PointCubicDistance, SamplesEvenlyInTAtTheCountGiven) {
  // Controls on the thirds make t run evenly along x. 100 long: 65 samples, 1.5625 apart.
  const Vec2 a0{0, 0}, a1{100.0f / 3, 0}, a2{200.0f / 3, 0}, a3{100, 0};
  // Midway between two samples the answer is the slanted distance to either, not the height of 1
  // above the line.
  EXPECT_NEAR(point_cubic_distance({0.78125f, 1}, a0, a1, a2, a3), std::hypot(0.78125f, 1.0f), 1e-4f);
  EXPECT_NEAR(point_cubic_distance({1.5625f, 1}, a0, a1, a2, a3), 1, 1e-4f);
  // 2304 long: the estimate is 768, so 257 samples, 9 apart; no finer.
  const Vec2 b0{0, 0}, b1{768, 0}, b2{1536, 0}, b3{2304, 0};
  EXPECT_NEAR(point_cubic_distance({18, 1}, b0, b1, b2, b3), 1, 1e-3f);
  EXPECT_NEAR(point_cubic_distance({4.5f, 1}, b0, b1, b2, b3), std::hypot(4.5f, 1.0f), 1e-3f);
}

TEST(PointCubicDistance, NaNNeverBecomesTheMinimum) {
  // The NaN control makes x NaN at each sample, t 0 included, so no distance compares below the
  // starting maximum and that value comes back.
  const float d = point_cubic_distance({0, 0}, {0, 0}, {nan_f, 0}, {0, 0}, {100, 0});
  EXPECT_FALSE(std::isnan(d));
  EXPECT_EQ(d, std::numeric_limits<float>::max());
  // Distances whose squares overflow a float are still measured.
  const float far = point_cubic_distance({0, 0}, {1e20f, 0}, {1e20f, 0}, {1e20f, 0}, {1e20f, 0});
  // 1e20 squared is 1e40, past the float limit of about 3.4e38.
  EXPECT_FLOAT_EQ(far, 1e20f);
}

}  // namespace
}  // namespace quillmere::core
