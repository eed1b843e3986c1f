/*
 * Checks how laser trails are kept by key, limited in length and aged out. Times are plain
 * millisecond values passed in by the caller, so expiry is tested without a real clock.
 */
#include "quillmere/core/interaction/laser_trails.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace {

using quillmere::core::LaserTrails;

constexpr std::array<float, 3> red{1, 0, 0};
constexpr std::array<float, 3> blue{0, 0, 1};

TEST(LaserTrails, KeepsTheNewest256Points) {
  LaserTrails trails;
  // One push more than the limit drops the oldest point, x = 0, leaving 1 to 256. No prune runs,
  // so the count alone causes the drop.
  for (int i = 0; i < 257; ++i) trails.push_point("local", red, static_cast<float>(i), 0, 1000.0 + i);
  const auto& points = trails.trails.at("local").points;
  ASSERT_EQ(points.size(), 256u);
  EXPECT_EQ(points.front().x, 1.0f);
  EXPECT_EQ(points.back().x, 256.0f);
}

TEST(LaserTrails, PointLivesUnder2000Ms) {
  LaserTrails trails;
  trails.push_point("u1", red, 0, 0, 1000.0);
  // At age 1999 the point lives and at 2000 it is expired; prune and has_recent_points must agree
  // on that bound.
  trails.prune(2999.0);
  ASSERT_EQ(trails.trails.count("u1"), 1u);
  EXPECT_EQ(trails.trails.at("u1").points.size(), 1u);
  EXPECT_TRUE(trails.has_recent_points(2999.0));
  EXPECT_FALSE(trails.has_recent_points(3000.0));
  trails.prune(3000.0);
  EXPECT_TRUE(trails.trails.empty());  // the trail goes with its last point
}

TEST(LaserTrails, PruneKeepsLivePointsInOrder) {
  LaserTrails trails;
  trails.push_point("local", red, 1, 0, 100.0);
  trails.push_point("local", red, 2, 0, 900.0);
  trails.push_point("local", red, 3, 0, 1500.0);
  trails.push_point("other", blue, 9, 9, 200.0);
  // The local ages are now 2400, 1600 and 1000, so the first point goes. The other trail's only
  // point is 2300 old, so that trail goes too.
  trails.prune(2500.0);
  ASSERT_EQ(trails.trails.size(), 1u);
  const auto& points = trails.trails.at("local").points;
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0].x, 2.0f);
  EXPECT_EQ(points[1].x, 3.0f);
}

TEST(LaserTrails, EmptyHasNoRecentPoints) { EXPECT_FALSE(LaserTrails{}.has_recent_points(0.0)); }

TEST(LaserTrails, LatestPushDecidesTheColour) {
  LaserTrails trails;
  trails.push_point("u2", red, 0, 0, 10.0);
  // Colour belongs to the trail, not the point, so this push recolours the earlier point as well.
  trails.push_point("u2", blue, 1, 1, 20.0);
  ASSERT_EQ(trails.trails.size(), 1u);
  EXPECT_EQ(trails.trails.at("u2").colour, blue);
  EXPECT_EQ(trails.trails.at("u2").points.size(), 2u);
}

TEST(LaserTrails, NanTimeCountsAsExpired) {
  LaserTrails trails;
  // Comparisons with NaN are false, so such a point must fall on the expired side or it would
  // never be pruned.
  trails.push_point("u3", red, 0, 0, std::numeric_limits<double>::quiet_NaN());
  EXPECT_FALSE(trails.has_recent_points(0.0));
  trails.prune(0.0);
  EXPECT_TRUE(trails.trails.empty());
}

}  // namespace
