// The shaders' distance and coverage rules, through their CPU copies.

#include <gtest/gtest.h>

#include <optional>

#include "quillmere/plugins/pen_element/render/sdf_distance.hpp"

namespace quillmere::plugins::pen_element {
namespace {

using core::Vec2;

TEST(StrokeCoverage, PenOfThicknessFourAtZoomOne) {
  struct Case {
    float distance;
    std::optional<float> alpha;  // none: discarded
  };
  const Case cases[] = {{0.0f, 1.0f}, {1.25f, 1.0f}, {2.0f, 0.5f}, {2.74f, std::nullopt}, {2.75f, std::nullopt},
                        {3.0f, std::nullopt}, {3.6f, std::nullopt}};
  for (const Case& c : cases) {
    const auto alpha = pen_alpha(c.distance, 4.0f, 1.0f);
    ASSERT_EQ(alpha.has_value(), c.alpha.has_value()) << "distance " << c.distance;
    if (alpha) {
      EXPECT_NEAR(*alpha, *c.alpha, 1e-4f) << "distance " << c.distance;
    }
  }
  EXPECT_LT(*pen_alpha(1.3f, 4.0f, 1.0f), 1.0f) << "the fringe starts past 1.25";
  // Zoomed in, the band narrows: 1.5 / 8 units.
  EXPECT_FLOAT_EQ(*pen_alpha(1.9f, 4.0f, 8.0f), 1.0f);
  EXPECT_FALSE(pen_alpha(2.1f, 4.0f, 8.0f).has_value());
}

TEST(StrokeCoverage, HighlighterBandIsAtMostAThirdOfTheHalfWidth) {
  EXPECT_FLOAT_EQ(*highlighter_alpha(1.65f, 4.0f, 1.0f, true), 1.0f);
  EXPECT_LT(*highlighter_alpha(1.7f, 4.0f, 1.0f, true), 1.0f);
  EXPECT_NEAR(*highlighter_alpha(2.0f, 4.0f, 1.0f, true), 0.5f, 1e-4f);
  EXPECT_FALSE(highlighter_alpha(2.35f, 4.0f, 1.0f, true).has_value());
  // Past an interior join: solid up to the edge, nothing beyond it.
  EXPECT_FLOAT_EQ(*highlighter_alpha(1.99f, 4.0f, 1.0f, false), 1.0f);
  EXPECT_FALSE(highlighter_alpha(2.01f, 4.0f, 1.0f, false).has_value());
}

TEST(StrokeDistance, ChordsMeasureToTheSegmentAndDegenerateOnesToTheirFirstPoint) {
  EXPECT_FLOAT_EQ(dist_to_segment({5, 3}, {0, 0}, {10, 0}), 3.0f);
  EXPECT_FLOAT_EQ(dist_to_segment({13, 4}, {0, 0}, {10, 0}), 5.0f);
  EXPECT_FLOAT_EQ(dist_to_segment({3, 4}, {0, 0}, {0.005f, 0}), 5.0f) << "a chord shorter than 0.01";
  const CappedDistance degenerate = dist_to_segment_caps({3, 4}, {0, 0}, {0.001f, 0}, false, false);
  EXPECT_FLOAT_EQ(degenerate.distance, 5.0f);
  EXPECT_EQ(degenerate.cap_aa, 0.0f);
  EXPECT_EQ(dist_to_segment_caps({3, 4}, {0, 0}, {0.001f, 0}, true, false).cap_aa, 1.0f);
}

TEST(StrokeDistance, BeyondAnEndWithoutACapTheEdgeIsHard) {
  // The pixel lies past the chord's end: hard when that end is an interior join, soft at a true end.
  EXPECT_EQ(dist_to_segment_caps({12, 0}, {0, 0}, {10, 0}, true, false).cap_aa, 0.0f);
  EXPECT_EQ(dist_to_segment_caps({12, 0}, {0, 0}, {10, 0}, true, true).cap_aa, 1.0f);
  EXPECT_EQ(dist_to_segment_caps({-2, 0}, {0, 0}, {10, 0}, false, true).cap_aa, 0.0f);
  EXPECT_EQ(dist_to_segment_caps({5, 2}, {0, 0}, {10, 0}, false, false).cap_aa, 1.0f) << "beside the chord";
  // A whole segment whose end is a join: the last chord carries the flag.
  const CappedDistance past_join = distance_to_cubic_caps({31, 0}, {0, 0}, {10, 0}, {20, 0}, {30, 0}, 4.0f, true, false);
  EXPECT_NEAR(past_join.distance, 1.0f, 1e-4f);
  EXPECT_EQ(past_join.cap_aa, 0.0f);
  EXPECT_EQ(distance_to_cubic_caps({31, 0}, {0, 0}, {10, 0}, {20, 0}, {30, 0}, 4.0f, true, true).cap_aa, 1.0f);
}

TEST(StrokeDistance, CubicsAreMeasuredThroughFiveSamplesAndRejectedOutsideTheirHull) {
  // A symmetric arch: its top at t = 1/2 is (15, 7.5), a sample, so the distance from above is exact.
  EXPECT_NEAR(distance_to_cubic({15, 10}, {0, 0}, {0, 10}, {30, 10}, {30, 0}, 5.0f), 2.5f, 1e-3f);
  EXPECT_NEAR(distance_to_cubic({0, -1}, {0, 0}, {0, 10}, {30, 10}, {30, 0}, 5.0f), 1.0f, 1e-4f);
  EXPECT_EQ(distance_to_cubic({15, 40}, {0, 0}, {0, 10}, {30, 10}, {30, 0}, 5.0f), 1e10f);
}

}  // namespace
}  // namespace quillmere::plugins::pen_element
