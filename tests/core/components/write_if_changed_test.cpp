/*
 * Checks that the set_..._if_changed functions write a component only when its value differs, and
 * that their result agrees with the world's change marks. The writes of a test build on one
 * another: each is judged against what the one before left on the shared entity, so their order
 * matters.
 */
#include "quillmere/core/components/write_if_changed.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_style.hpp"
#include "quillmere/core/ecs/world_context.hpp"

namespace quillmere::core {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// entity is initialised from world, so world must stay declared first. Each test gets a new
// fixture and thus a new world.
struct WriteIfChanged : ::testing::Test {
  WorldContext world;
  Entity entity = world.spawn();

  // Runs the write on a world whose change marks were cleared; true when it wrote and marked T.
  template <typename T, typename Write>
  bool wrote(Write write) {
    // Marks left by earlier writes would otherwise answer for this one and hide a skipped write.
    world.changes.clear();
    const bool result = write();
    const bool marked = !world.changes.changed_entities_of<T>().empty();
    EXPECT_EQ(result, marked) << "the result and the change mark disagree";
    return result;
  }
};

TEST_F(WriteIfChanged, BoundsWriteOnlyWhenAValueDiffers) {
  const BoundingBox box{{-30.0f, -21.0f}, {30.0f, 21.0f}};
  EXPECT_TRUE(wrote<BoundingBox>([&] { return set_bounds_if_changed(world, entity, box); })) << "first write";
  EXPECT_FALSE(wrote<BoundingBox>([&] { return set_bounds_if_changed(world, entity, box); })) << "same box";
  EXPECT_TRUE(wrote<BoundingBox>([&] {
    return set_bounds_if_changed(world, entity, BoundingBox{{-30.0f, -21.0f}, {30.0f, 22.0f}});
  })) << "one corner moved";
  // NaN is unequal even to itself, so a box holding one never counts as unchanged and the same
  // write goes through twice.
  const BoundingBox not_a_number{{nan, 0.0f}, {1.0f, 1.0f}};
  EXPECT_TRUE(wrote<BoundingBox>([&] { return set_bounds_if_changed(world, entity, not_a_number); }));
  EXPECT_TRUE(wrote<BoundingBox>([&] { return set_bounds_if_changed(world, entity, not_a_number); })) << "NaN again";
}

TEST_F(WriteIfChanged, FillComparesKindAndColour) {
  const Fill pale = Fill::solid_color({0.9f, 0.88f, 1.0f, 1.0f});
  EXPECT_TRUE(wrote<Fill>([&] { return set_fill_if_changed(world, entity, pale); }));
  EXPECT_FALSE(wrote<Fill>([&] { return set_fill_if_changed(world, entity, pale); })) << "same solid colour";

  Fill solid_with_other_end = pale;
  // Only end differs from the stored fill, and a solid fill does not use it, so the write is
  // skipped.
  solid_with_other_end.end = {0.0f, 0.0f, 0.0f, 1.0f};
  EXPECT_FALSE(wrote<Fill>([&] { return set_fill_if_changed(world, entity, solid_with_other_end); }))
      << "a solid fill is its colour only";

  Fill gradient = pale;
  gradient.gradient_kind = Fill::linear_gradient;
  EXPECT_TRUE(wrote<Fill>([&] { return set_fill_if_changed(world, entity, gradient); })) << "kind changed";
  gradient.angle = 0.5f;
  EXPECT_TRUE(wrote<Fill>([&] { return set_fill_if_changed(world, entity, gradient); })) << "gradient angle";
  EXPECT_FALSE(wrote<Fill>([&] { return set_fill_if_changed(world, entity, gradient); }));

  EXPECT_TRUE(wrote<Fill>([&] { return set_fill_if_changed(world, entity, Fill::solid_color({0, 0, 0, 0})); }))
      << "transparent";
}

TEST_F(WriteIfChanged, StrokeComparesWidthAndColour) {
  const Stroke outline{{124.0f / 255.0f, 92.0f / 255.0f, 1.0f, 1.0f}, 2.0f};
  EXPECT_TRUE(wrote<Stroke>([&] { return set_stroke_if_changed(world, entity, outline); }));
  EXPECT_FALSE(wrote<Stroke>([&] { return set_stroke_if_changed(world, entity, outline); }));
  // Width changes first and colour second, one at a time, so each difference has to be enough by
  // itself.
  EXPECT_TRUE(wrote<Stroke>([&] { return set_stroke_if_changed(world, entity, Stroke{outline.color, 2.5f}); }));
  EXPECT_TRUE(wrote<Stroke>([&] { return set_stroke_if_changed(world, entity, Stroke{{0, 0, 0, 0}, 2.5f}); }));
}

TEST_F(WriteIfChanged, AGoneEntityIsNotWritten) {
  // The handle outlives its entity. Each setter must report false for it, although nothing equal
  // was ever stored there.
  const Entity gone = world.spawn();
  ASSERT_TRUE(world.despawn(gone));
  EXPECT_FALSE(set_bounds_if_changed(world, gone, BoundingBox{}));
  EXPECT_FALSE(set_fill_if_changed(world, gone, Fill{}));
  EXPECT_FALSE(set_stroke_if_changed(world, gone, Stroke{}));
}

}  // namespace
}  // namespace quillmere::core
