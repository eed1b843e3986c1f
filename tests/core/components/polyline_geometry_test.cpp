/*
 * Checks the box polyline_path_extent gives for straight points, for curves that bulge past their
 * points and for the closing segment. Handles are offsets from their point, the incoming one
 * first.
 */
#include "quillmere/core/components/polyline_geometry.hpp"

#include <gtest/gtest.h>

namespace quillmere::core {
namespace {

void expect_near(const Rect& actual, const Rect& expected) {
  EXPECT_NEAR(actual.min_x, expected.min_x, 1e-3);
  EXPECT_NEAR(actual.min_y, expected.min_y, 1e-3);
  EXPECT_NEAR(actual.max_x, expected.max_x, 1e-3);
  EXPECT_NEAR(actual.max_y, expected.max_y, 1e-3);
}

TEST(PolylinePathExtent, StraightPointsOnly) {
  PolylineGeometry polyline;
  EXPECT_FALSE(polyline_path_extent(polyline));
  polyline.points = {{3, -1}, {-2, 4}, {5, 0}};
  // Thickness must not count: the box is that of the points, not grown by 5 on each side.
  polyline.thickness = 10;
  EXPECT_EQ(polyline_path_extent(polyline), (Rect{-2, -1, 5, 4}));
}

TEST(PolylinePathExtent, BezierSegmentsReachPastTheirPoints) {
  // A half circle of radius 10 below the axis: its bottom lies between the points.
  const float k = 0.5522848f * 10;
  PolylineGeometry polyline;
  polyline.points = {{-10, 0}, {0, 10}, {10, 0}};
  polyline.handles = std::vector<PolylineHandle>{{std::nullopt, Vec2{0, k}}, {Vec2{-k, 0}, Vec2{k, 0}},
                                                 {Vec2{0, k}, std::nullopt}};
  expect_near(*polyline_path_extent(polyline), Rect{-10, 0, 10, 10});

  // The same points with a bulging curve in the first segment only.
  polyline.points = {{0, 0}, {10, 0}};
  // Both control points lie at y = -40 and both ends at 0, so the curve's middle reaches 3/4 of
  // the way, -30.
  polyline.handles = std::vector<PolylineHandle>{{std::nullopt, Vec2{0, -40}}, {Vec2{0, -40}, std::nullopt}};
  expect_near(*polyline_path_extent(polyline), Rect{0, -30, 10, 0});
}

TEST(PolylinePathExtent, ClosingSegmentCountsWhenClosed) {
  PolylineGeometry polyline;
  polyline.points = {{0, 0}, {10, 0}};
  // These handles shape only the segment from the last point back to the first, so its 3/4 * 40 =
  // 30 appears once closed is set.
  polyline.handles = std::vector<PolylineHandle>{{Vec2{0, 40}, std::nullopt}, {std::nullopt, Vec2{0, 40}}};
  expect_near(*polyline_path_extent(polyline), Rect{0, 0, 10, 0});
  polyline.closed = true;
  expect_near(*polyline_path_extent(polyline), Rect{0, 0, 10, 30});
}

}  // namespace
}  // namespace quillmere::core
