// The CPU copy of the shader's signed distances: signs at telling points of each kind, the special paths
// and the zero-size guards.

#include <cmath>

#include <gtest/gtest.h>

#include "render/shape_distance.hpp"

namespace {

using namespace quillmere::plugins::shape_element;

struct Probe {
  std::uint32_t type;
  Float2 point;
  float expected;
  float tolerance;
};

TEST(ShapeDistance, KnownPointsOfEveryKind) {
  const Float2 half{50.0f, 50.0f};
  const Probe probes[] = {
      {0, {60.0f, 0.0f}, 10.0f, 1e-4f},   {0, {0.0f, 0.0f}, -50.0f, 1e-4f},
      {1, {60.0f, 0.0f}, 10.0f, 1e-4f},   {1, {0.0f, -45.0f}, -5.0f, 1e-4f},
      {3, {0.0f, 60.0f}, 10.0f, 1e-3f},   {5, {0.0f, -49.0f}, -0.4f, 0.5f},
      {5, {45.0f, -45.0f}, 20.0f, 20.0f}, {6, {50.0f, 0.0f}, 0.0f, 1e-3f},
      {6, {40.0f, 40.0f}, 21.2f, 0.1f},   {7, {0.0f, -50.0f}, 0.0f, 1e-3f},
      {8, {50.0f, 0.0f}, 0.0f, 1e-3f},    {8, {0.0f, -43.30127f}, 0.0f, 1e-3f},
      {9, {0.0f, -50.0f}, 0.0f, 1e-3f},   {9, {0.0f, 0.0f}, -15.0f, 5.0f},
      {10, {46.19398f, 0.0f}, 0.0f, 1e-3f}, {11, {50.0f, 0.0f}, 0.0f, 1e-3f},
      {11, {-50.0f, -30.0f}, 10.0f, 1e-3f}, {12, {-50.0f, 0.0f}, 0.0f, 1e-3f},
      {14, {45.0f, 0.0f}, -5.0f, 1e-4f},  {14, {45.0f, 45.0f}, 25.0f, 1e-3f},
      {15, {0.0f, -50.0f}, 0.0f, 1e-2f},  {16, {-50.0f, 0.0f}, 0.0f, 1e-3f},
      {16, {50.0f, 0.0f}, 0.0f, 1e-3f},   {17, {0.0f, 0.0f}, -40.0f, 10.0f},
      {17, {-25.0f, 49.0f}, -0.5f, 1.0f}, {99, {0.0f, 60.0f}, 10.0f, 1e-4f},
  };
  for (const Probe& probe : probes) {
    const float d = shape_distance(probe.type, probe.point, half);
    EXPECT_NEAR(d, probe.expected, probe.tolerance)
        << "type " << probe.type << " at (" << probe.point[0] << ", " << probe.point[1] << ")";
  }
}

TEST(ShapeDistance, EqualRadiiTakeTheCirclePathAndUnknownTypesAreEllipses) {
  // Equal semi-axes give the exact circle distance, diagonals included.
  EXPECT_FLOAT_EQ(ellipse_distance({30.0f, 40.0f}, 20.0f, 20.0f), 30.0f);
  EXPECT_FLOAT_EQ(shape_distance(3, {30.0f, 40.0f}, {20.0f, 20.0f}), 30.0f);
  // A flat ellipse: outside past its long axis, inside near its centre.
  EXPECT_NEAR(shape_distance(3, {90.0f, 0.0f}, {80.0f, 20.0f}), 10.0f, 1e-3f);
  EXPECT_LT(shape_distance(3, {0.0f, 10.0f}, {80.0f, 20.0f}), 0.0f);
  EXPECT_GT(shape_distance(3, {0.0f, 25.0f}, {80.0f, 20.0f}), 0.0f);
  for (const Float2 p : {Float2{90.0f, 0.0f}, Float2{10.0f, 10.0f}, Float2{50.0f, 30.0f}}) {
    EXPECT_FLOAT_EQ(shape_distance(99, p, {80.0f, 20.0f}), shape_distance(3, p, {80.0f, 20.0f}));
  }
}

TEST(ShapeDistance, DocumentFoldsAQuarterOfItsHeight) {
  // The fold corner cuts the top right: fold = hy / 2 whatever the document's own fold size.
  for (const float corner_ratio : {0.1f, 0.5f, 0.9f}) {
    const Float2 half{40.0f, 50.0f};
    // Just inside the cut's line along the top edge and just past it.
    EXPECT_LT(shape_distance(4, {40.0f - 25.0f - 1.0f, -49.0f}, half, corner_ratio), 0.0f);
    EXPECT_GT(shape_distance(4, {40.0f - 25.0f + 2.0f, -49.0f}, half, corner_ratio), 0.0f);
    EXPECT_NEAR(shape_distance(4, {40.0f - 12.5f, -50.0f + 12.5f}, half, corner_ratio), 0.0f, 1e-3f);
  }
}

TEST(ShapeDistance, CloudBumpsReachPastTheNominalBox) {
  const Float2 half{100.0f, 100.0f};
  EXPECT_NEAR(shape_distance(13, {113.0f, 14.0f}, half), 0.0f, 1e-3f);
  EXPECT_LT(shape_distance(13, {105.0f, 14.0f}, half), 0.0f);
  EXPECT_GT(shape_distance(13, {115.0f, 14.0f}, half), 0.0f);
  // The quad leaves room for them: its half width passes 1.13 × w / 2.
  const Float2 extent = shape_quad_half_extent(13, {200.0f, 200.0f}, {0.0f, 0.0f}, 0.0f, 1.0f);
  EXPECT_GT(extent[0], 113.0f);
}

TEST(ShapeDistance, ZeroSizeShapesGiveFiniteDistances) {
  for (std::uint32_t type = 0; type <= 18; ++type) {
    for (const Float2 half : {Float2{0.0f, 0.0f}, Float2{0.0f, 30.0f}, Float2{30.0f, 0.0f}}) {
      for (const Float2 p : {Float2{0.0f, 0.0f}, Float2{5.0f, -3.0f}}) {
        const float d = shape_distance(type, p, half);
        EXPECT_TRUE(std::isfinite(d)) << "type " << type << " half (" << half[0] << ", " << half[1] << ")";
      }
    }
  }
  for (const std::uint32_t type : {8u, 9u, 10u}) EXPECT_EQ(shape_distance(type, {0.0f, 0.0f}, {0.0f, 0.0f}), 1.0f);
}

TEST(ShapeDistance, QuadMarginsAreSplitBetweenBothSides) {
  // At zoom 0.5 the anti-aliasing margin is 3 world units: 1.5 on each side of a shape without stroke room.
  const Float2 bare = shape_quad_half_extent(1, {100.0f, 0.0f}, {0.0f, 0.0f}, 0.0f, 0.5f);
  EXPECT_FLOAT_EQ(bare[0], 51.5f);
  // Stroke room (5 % of the smaller side), blur (3 × radius) and the shadow offset add to it.
  const Float2 full = shape_quad_half_extent(1, {100.0f, 40.0f}, {4.0f, -6.0f}, 2.0f, 0.5f);
  EXPECT_FLOAT_EQ(full[0], 50.0f + (4.0f + 6.0f + 3.0f + 2.0f) / 2.0f);
  EXPECT_FLOAT_EQ(full[1], 20.0f + (6.0f + 6.0f + 3.0f + 2.0f) / 2.0f);
  // A document leaves half its width on the right for its label.
  EXPECT_GE(shape_quad_half_extent(4, {80.0f, 100.0f}, {0.0f, 0.0f}, 0.0f, 1.0f)[0], 60.0f);
}

}  // namespace
