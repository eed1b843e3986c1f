/*
 * Checks the basic measures of elbow connectors with plain values and no shared state: the outward
 * normal of a side in world space, the axis, sign and length of a segment, and the turns and
 * length of a path.
 */
#include "quillmere/plugins/line_element/geometry/elbow_metrics.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace quillmere::plugins::line_element {
namespace {

using core::Vec2;

TEST(SideNormalWorld, ScalesTurnsAndNormalises) {
  core::Transform plain;
  EXPECT_EQ(side_normal_world(BindingSide::Top, plain), (Vec2{0, 1}));
  EXPECT_EQ(side_normal_world(BindingSide::Left, plain), (Vec2{-1, 0}));

  // The right normal (1, 0) turned a quarter counter-clockwise is (0, 1).
  core::Transform quarter;
  quarter.rotation = std::numbers::pi_v<float> / 2;
  const Vec2 right = side_normal_world(BindingSide::Right, quarter);
  EXPECT_NEAR(right.x, 0.0f, 1e-6f);
  EXPECT_NEAR(right.y, 1.0f, 1e-6f);

  // A scale of -3 flips the normal and its size is normalised away: (1, 0), (-3, 0), (-1, 0).
  core::Transform mirrored;
  mirrored.scale = {-3, 2};
  EXPECT_EQ(side_normal_world(BindingSide::Right, mirrored), (Vec2{-1, 0}));
  EXPECT_EQ(side_normal_world(BindingSide::Bottom, mirrored), (Vec2{0, -1}));

  // Neither a zero nor an infinite length can be normalised; both give the zero vector.
  core::Transform flat;
  flat.scale = {1, 0};
  EXPECT_EQ(side_normal_world(BindingSide::Top, flat), (Vec2{0, 0}));
  core::Transform broken;
  broken.scale = {std::numeric_limits<float>::infinity(), 1};
  EXPECT_EQ(side_normal_world(BindingSide::Right, broken), (Vec2{0, 0}));
}

TEST(ClassifySegmentAxis, AxisSignAndLength) {
  const SegmentAxis down = classify_segment_axis({0, 0}, {0.8f, -30});
  EXPECT_EQ(down.axis, SegmentAxisKind::Vertical);
  EXPECT_EQ(down.sign, -1.0f);
  EXPECT_EQ(down.length, 30.0f);
  const SegmentAxis right = classify_segment_axis({0, 0}, {12, 1});
  EXPECT_EQ(right.axis, SegmentAxisKind::Horizontal);
  EXPECT_EQ(right.sign, 1.0f);
  EXPECT_EQ(classify_segment_axis({0, 0}, {0.5f, 0.5f}).axis, SegmentAxisKind::Other);
  EXPECT_EQ(classify_segment_axis({0, 0}, {10, 10}).axis, SegmentAxisKind::Other);
}

TEST(ElbowMeasures, DirectionChangesAndLength) {
  // Horizontal, vertical, horizontal, vertical makes 3 changes; the 0.001 piece must add none.
  const std::vector<Vec2> path{{0, 0}, {10, 0}, {10, 0.001f}, {10, 20}, {30, 20}, {30, 25}};
  EXPECT_EQ(count_direction_changes(path), 3u);
  EXPECT_NEAR(polyline_length(path), 10 + 20 + 20 + 5, 1e-3f);
  EXPECT_EQ(count_direction_changes(std::vector<Vec2>{{0, 0}}), 0u);
  EXPECT_EQ(polyline_length(std::vector<Vec2>{}), 0.0f);
}

}  // namespace
}  // namespace quillmere::plugins::line_element
