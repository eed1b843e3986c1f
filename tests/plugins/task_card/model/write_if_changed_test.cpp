/*
 * Checks the helpers that write a shape or a bounding box to an entity only when it differs from
 * what is there. Their result says whether a write took place, and a write also appears in the
 * world's change record. same_shape_geometry() compares two shapes by kind and by the sizes that
 * kind uses.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "model/write_if_changed.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

using core::Geometry;

using WriteIfChanged = testing::CardWorld;

// The third value counts for rounded rectangles and documents but not for triangles, and a circle
// looks at the first value alone. NaN is unequal to itself, so a shape with NaN in a size that
// counts does not even match its own copy.
TEST(SameShapeGeometry, ComparesTheSizesOfTheKind) {
  const float nan = std::nanf("");
  struct Case {
    const char* name;
    Geometry a, b;
    bool same;
  } cases[] = {
      {"a circle by its radius only", {Geometry::circle, {5, 1, 2}}, {Geometry::circle, {5, 9, 9}}, true},
      {"a circle of another radius", {Geometry::circle, {5, 1, 2}}, {Geometry::circle, {6, 1, 2}}, false},
      {"a rounded rectangle by its corner radius too", {Geometry::rounded_rect, {10, 20, 1}},
       {Geometry::rounded_rect, {10, 20, 2}}, false},
      {"a document by its fold too", {Geometry::document, {10, 20, 1}}, {Geometry::document, {10, 20, 2}}, false},
      {"a triangle by width and height only", {Geometry::triangle, {10, 20, 1}}, {Geometry::triangle, {10, 20, 2}},
       true},
      {"a triangle of another height", {Geometry::triangle, {10, 20, 1}}, {Geometry::triangle, {10, 21, 1}}, false},
      {"another kind of the same sizes", {Geometry::rect, {10, 20, 0}}, {Geometry::rounded_rect, {10, 20, 0}}, false},
      {"a NaN size differs from itself", {Geometry::rounded_rect, {nan, 20, 1}}, {Geometry::rounded_rect, {nan, 20, 1}},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_shape_geometry(c.a, c.b), c.same) << c.name;
}

TEST_F(WriteIfChanged, GeometryIsWrittenOnlyWhenItDiffers) {
  const core::Entity entity = world.spawn();
  const Geometry card_shape{Geometry::rounded_rect, {340, 168, 8.4f}};

  // An entity without a geometry counts as different, so the first call writes.
  EXPECT_TRUE(set_geometry_if_changed(world, entity, card_shape));
  EXPECT_TRUE(world.changes.changed_entities_of<Geometry>().contains(entity));

  // Cleared after the first write, so that a needless second one would show.
  world.changes.clear();
  EXPECT_FALSE(set_geometry_if_changed(world, entity, card_shape));
  EXPECT_TRUE(world.changes.is_clean());

  EXPECT_TRUE(set_geometry_if_changed(world, entity, Geometry{Geometry::rounded_rect, {340, 100, 5}}));
  EXPECT_EQ(geometry(entity)->values[1], 100.0f);
}

TEST_F(WriteIfChanged, BoundsAreWrittenOnlyWhenAValueDiffers) {
  const core::Entity entity = world.spawn();
  const core::BoundingBox box{{-1, -2}, {1, 2}};

  EXPECT_TRUE(set_bounds_if_changed(world, entity, box));
  world.changes.clear();
  EXPECT_FALSE(set_bounds_if_changed(world, entity, box));
  EXPECT_TRUE(world.changes.is_clean());

  EXPECT_TRUE(set_bounds_if_changed(world, entity, core::BoundingBox{{-1, -2}, {1, 3}}));
  EXPECT_TRUE(world.changes.changed_entities_of<core::BoundingBox>().contains(entity));

  const core::BoundingBox with_nan{{std::nanf(""), -2}, {1, 2}};
  // NaN differs from itself, so neither call finds the bounds equal and the same box is written
  // twice.
  EXPECT_TRUE(set_bounds_if_changed(world, entity, with_nan));
  EXPECT_TRUE(set_bounds_if_changed(world, entity, with_nan));
}

// False stands both for an unchanged value and for an entity that cannot be written, so the result
// alone does not tell a caller that the value is in place.
TEST_F(WriteIfChanged, DespawnedEntityIsNotWritten) {
  const core::Entity entity = world.spawn();
  ASSERT_TRUE(world.despawn(entity));
  EXPECT_FALSE(set_geometry_if_changed(world, entity, Geometry{}));
  EXPECT_FALSE(set_bounds_if_changed(world, entity, core::BoundingBox{}));
}

}  // namespace
}  // namespace quillmere::plugins::task_card
