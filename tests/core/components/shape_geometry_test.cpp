/*
 * Checks geometry_local_bounds and geometry_extent for a table of shape kinds, plus a star
 * stretched in one direction. Bounds are the box around the outline about a local origin, while
 * the extent can keep the size the shape was given, so the two are compared separately.
 */
#include "quillmere/core/components/shape_geometry.hpp"

#include <gtest/gtest.h>

namespace quillmere::core {
namespace {

struct BoundsCase {
  const char* name;
  Geometry geometry;
  Rect bounds;
  Vec2 extent;
};

TEST(GeometryBounds, EveryKindByTable) {
  // The polygon numbers come from a radius of 50: the pentagon reaches 50 * sin 72° = 47.5528
  // sideways and 50 * cos 36° = 40.4508 down. The cloud is lopsided, and its extent is 2 * 113 =
  // 226 by 2 * 43 = 86. Without a positive width and height the star and hexagon have empty bounds
  // but keep their given extent.
  const BoundsCase cases[] = {
      {"circle", {Geometry::circle, {50, 0, 0}}, {-50, -50, 50, 50}, {100, 100}},
      {"rect", {Geometry::rect, {100, 60, 0}}, {-50, -30, 50, 30}, {100, 60}},
      {"roundedRect", {Geometry::rounded_rect, {80, 40, 10}}, {-40, -20, 40, 20}, {80, 40}},
      {"ellipse", {Geometry::ellipse, {50, 30, 0}}, {-50, -30, 50, 30}, {100, 60}},
      {"document", {Geometry::document, {80, 100, 40}}, {-40, -50, 40, 50}, {80, 100}},
      {"triangle", {Geometry::triangle, {100, 80, 0}}, {-50, -40, 50, 40}, {100, 80}},
      {"diamond", {Geometry::diamond, {100, 80, 0}}, {-50, -40, 50, 40}, {100, 80}},
      // Vertex 0 straight up; the lowest pair at 54 degrees below the axis.
      {"pentagon", {Geometry::pentagon, {100, 100, 0}}, {-47.5528f, -50, 47.5528f, 40.4508f}, {100, 100}},
      {"hexagon", {Geometry::hexagon, {100, 100, 0}}, {-50, -43.3013f, 50, 43.3013f}, {100, 100}},
      {"star", {Geometry::star, {100, 100, 0}}, {-47.5528f, -50, 47.5528f, 40.4508f}, {100, 100}},
      {"octagon", {Geometry::octagon, {100, 100, 0}}, {-46.194f, -46.194f, 46.194f, 46.194f}, {100, 100}},
      {"arrowRight", {Geometry::arrow_right, {140, 80, 0}}, {-70, -40, 70, 40}, {140, 80}},
      {"cloud", {Geometry::cloud, {200, 100, 0}}, {-112, -43, 113, 38.5f}, {226, 86}},
      {"db", {Geometry::db, {120, 80, 0}}, {-60, -40, 60, 40}, {120, 80}},
      {"cross", {Geometry::cross, {90, 90, 0}}, {-45, -45, 45, 45}, {90, 90}},
      {"star without width", {Geometry::star, {0, 100, 0}}, {0, 0, 0, 0}, {0, 100}},
      {"hexagon of negative height", {Geometry::hexagon, {100, -4, 0}}, {0, 0, 0, 0}, {100, -4}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const Rect bounds = geometry_local_bounds(row.geometry);
    EXPECT_NEAR(bounds.min_x, row.bounds.min_x, 1e-3);
    EXPECT_NEAR(bounds.min_y, row.bounds.min_y, 1e-3);
    EXPECT_NEAR(bounds.max_x, row.bounds.max_x, 1e-3);
    EXPECT_NEAR(bounds.max_y, row.bounds.max_y, 1e-3);
    const Vec2 extent = geometry_extent(row.geometry);
    EXPECT_NEAR(extent.x, row.extent.x, 1e-3);
    EXPECT_NEAR(extent.y, row.extent.y, 1e-3);
  }
}

TEST(GeometryBounds, StretchedStarKeepsItsProportions) {
  // Doubling the width doubles only x: 2 * 47.5528 = 95.1057, with y as in the 100 by 100 star.
  const Rect bounds = geometry_local_bounds(Geometry{Geometry::star, {200, 100, 0}});
  EXPECT_NEAR(bounds.min_x, -95.1057f, 1e-3);
  EXPECT_NEAR(bounds.max_x, 95.1057f, 1e-3);
  EXPECT_NEAR(bounds.min_y, -50, 1e-3);
  EXPECT_NEAR(bounds.max_y, 40.4508f, 1e-3);
}

}  // namespace
}  // namespace quillmere::core
