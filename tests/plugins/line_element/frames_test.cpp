/*
 * Checks how points are mapped from an entity's own frame to the world and back, and which pivot
 * the mapping turns about. The tests are independent of each other; two helpers build transforms
 * and compare vectors to within 1e-4.
 */
#include "quillmere/plugins/line_element/geometry/frames.hpp"

#include <gtest/gtest.h>

#include <numbers>
#include <optional>

#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::plugins::line_element {
namespace {

using core::Transform;
using core::Vec2;

void expect_vec_near(Vec2 actual, Vec2 expected, const char* name) {
  EXPECT_NEAR(actual.x, expected.x, 1e-4f) << name;
  EXPECT_NEAR(actual.y, expected.y, 1e-4f) << name;
}

Transform make_transform(Vec2 position, Vec2 scale, float rotation) {
  Transform transform;
  transform.position = position;
  transform.scale = scale;
  transform.rotation = rotation;
  return transform;
}

TEST(ApplyTransformToPoint, ScalesThenRotatesAboutThePivotThenMoves) {
  // The pivot (10, 10) scales to (20, 30), and the move by (5, 0) makes it (25, 30).
  const float quarter = std::numbers::pi_v<float> / 2;
  // The pivot itself lands at pivot ⊙ scale + position whatever the rotation.
  expect_vec_near(apply_transform_to_point({10, 10}, {10, 10}, make_transform({5, 0}, {2, 3}, quarter)), {25, 30},
                  "pivot");
  // (1, 0) from the pivot, scaled to (2, 0), turned a quarter to (0, 2).
  expect_vec_near(apply_transform_to_point({11, 10}, {10, 10}, make_transform({5, 0}, {2, 3}, quarter)), {25, 32},
                  "offset from the pivot");
  // With no pivot, (1, 0) scales to (2, 0), turns to (0, 2) and moves to (5, 2).
  expect_vec_near(rect_point_to_world(1, 0, make_transform({5, 0}, {2, 3}, quarter)), {5, 2}, "about the origin");
  expect_vec_near(apply_optional_transform(std::nullopt, {10, 10}, {7, 8}), {7, 8}, "no transform");
}

TEST(WorldToLocalPoint, InvertsApplyTransform) {
  // Unequal scales, one of them negative, and an uneven angle make the round trip fail unless
  // move, turn and scale are undone in reverse order.
  const Transform transform = make_transform({-40, 12}, {1.5f, -0.5f}, 0.7f);
  const Vec2 pivot{30, -20};
  for (const Vec2 local : {Vec2{0, 0}, Vec2{30, -20}, Vec2{-17.5f, 93}}) {
    expect_vec_near(world_to_local_point(apply_transform_to_point(local, pivot, transform), pivot, transform), local,
                    "round trip");
  }
}

TEST(WorldToLocalPoint, NearZeroScaleLeavesItsAxisUndivided) {
  const Transform transform = make_transform({0, 0}, {0, 2}, 0);
  const Vec2 local = world_to_local_point({6, 8}, {0, 0}, transform);
  // The x scale of 0 leaves 6 as it is, while y becomes 8 / 2 = 4.
  EXPECT_EQ(local, (Vec2{6, 4}));
  // 0.001 also counts as near zero; dividing by it would give 6000.
  EXPECT_EQ(world_to_local_point({6, 8}, {0, 0}, make_transform({0, 0}, {0.001f, 2}, 0)), (Vec2{6, 4}));
}

TEST(TransformPivot, ParentedEntityPivotsAtTheOrigin) {
  core::WorldContext world;
  const core::Entity parent = world.spawn();
  const core::Entity child = world.spawn();
  const core::Entity loose = world.spawn();
  ASSERT_TRUE(world.insert_component(child, core::Parent{parent}));
  // Bounds far from the origin keep their centre, (1050, 2200), from being mistaken for the
  // origin.
  const core::Rect far_bounds{1000, 2000, 1100, 2400};
  EXPECT_EQ(transform_pivot(world, child, far_bounds), (Vec2{0, 0}));
  EXPECT_EQ(transform_pivot(world, loose, far_bounds), (Vec2{1050, 2200}));
}

}  // namespace
}  // namespace quillmere::plugins::line_element
