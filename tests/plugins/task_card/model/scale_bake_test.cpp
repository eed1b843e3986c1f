/*
 * Checks that a card's transform scale is folded into its width, height, title font size and
 * pinned height, after which the scale is reset to one. Tests place a card with a scale, bake it
 * once and read back card, shapes and transform. The position stays as it was.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "model/task_card_model.hpp"
#include "quillmere/core/components/transform.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

using testing::example_card;

using BakeTaskCardScale = testing::CardWorld;

// The example card is 340 × 168. Width follows |x|, height and pin follow |y|, and the font
// follows their mean: a scale of (−2, 1) gives 17 × 1.5 = 25.5. A zero factor counts as 0.001, so
// the mean is 0.5005 and the width 0.34.
TEST_F(BakeTaskCardScale, FoldsScaleIntoTheSizes) {
  struct Case {
    const char* name;
    core::Vec2 scale;
    // A size of 0.5 is not used as stored: the font is derived as 0.05 × the new width of 680,
    // then multiplied by the mean scale, giving 51.
    float stored_font_size;
    std::optional<float> pinned;
    float width, height, font_size;
    std::optional<float> baked_pin;
  } cases[] = {
      {"doubling doubles sizes and a stored font size", {2.0f, 2.0f}, 17.0f, std::nullopt, 680.0f, 336.0f, 34.0f,
       std::nullopt},
      {"a mirrored scale loses its sign", {-2.0f, 1.0f}, 17.0f, std::nullopt, 680.0f, 168.0f, 25.5f, std::nullopt},
      {"a derived font size is stored from the new width", {2.0f, 1.0f}, 0.5f, std::nullopt, 680.0f, 168.0f,
       1.5f * 0.05f * 680.0f, std::nullopt},
      {"a pinned height scales with y", {1.0f, 0.5f}, 17.0f, 120.0f, 340.0f, 84.0f, 12.75f, 60.0f},
      {"a zero scale stops at a thousandth", {0.0f, 1.0f}, 17.0f, std::nullopt, 0.34f, 168.0f, 17.0f * 0.5005f,
       std::nullopt},
  };
  for (const Case& c : cases) {
    TaskCard data = example_card();
    data.title_font_size = c.stored_font_size;
    data.collapsed_height = c.pinned;
    const core::Entity entity = place(data, core::Transform{.position = {5.0f, 6.0f}, .scale = c.scale});
    world.changes.clear();

    bake_task_card_scale(world, entity);

    const TaskCard baked = card(entity);
    EXPECT_NEAR(baked.width, c.width, 1e-3) << c.name;
    EXPECT_NEAR(baked.height, c.height, 1e-3) << c.name;
    EXPECT_NEAR(baked.title_font_size, c.font_size, 1e-3) << c.name;
    EXPECT_EQ(baked.collapsed_height.has_value(), c.baked_pin.has_value()) << c.name;
    // The check above does not stop the test, so both values are tested before being read.
    if (c.baked_pin && baked.collapsed_height) {
      EXPECT_NEAR(*baked.collapsed_height, *c.baked_pin, 1e-3) << c.name;
    }
    expect_shaped(entity, c.width, c.height, c.name);
    const auto transform = world.get<core::Transform>(entity);
    EXPECT_EQ(transform->scale, (core::Vec2{1.0f, 1.0f})) << c.name;
    EXPECT_EQ(transform->position, (core::Vec2{5.0f, 6.0f})) << c.name;
    EXPECT_TRUE(world.changes.changed_entities_of<core::Transform>().contains(entity)) << c.name;
    EXPECT_TRUE(world.changes.changed_entities_of<TaskCard>().contains(entity)) << c.name;
  }
}

// 1.0005 is close enough to one to skip the bake; otherwise tiny rounding errors would keep
// rewriting the card.
TEST_F(BakeTaskCardScale, ScaleWithinAThousandthOfUnitIsLeftAlone) {
  const core::Entity entity = place(example_card(), core::Transform{.position = {}, .scale = {1.0f, 1.0005f}});
  world.changes.clear();

  bake_task_card_scale(world, entity);

  EXPECT_EQ(world.get<core::Transform>(entity)->scale, (core::Vec2{1.0f, 1.0005f}));
  EXPECT_EQ(card(entity), example_card());
  EXPECT_TRUE(world.changes.is_clean());
}

// The NaN factor counts as 1, so the width stays 340, while the valid y factor still doubles the
// height to 336.
TEST_F(BakeTaskCardScale, ScaleThatIsNotANumberIsResetWithoutSpoilingTheSizes) {
  const core::Entity entity = place(example_card(), core::Transform{.position = {}, .scale = {std::nanf(""), 2.0f}});

  bake_task_card_scale(world, entity);

  const TaskCard baked = card(entity);
  EXPECT_FLOAT_EQ(baked.width, 340.0f);
  EXPECT_FLOAT_EQ(baked.height, 336.0f);
  EXPECT_TRUE(std::isfinite(baked.title_font_size));
  EXPECT_EQ(world.get<core::Transform>(entity)->scale, (core::Vec2{1.0f, 1.0f}));
}

// The scale is reset even with no sizes to fold it into, and no card or geometry may be created
// along the way.
TEST_F(BakeTaskCardScale, EntityWithoutCardOnlyHasItsScaleReset) {
  const core::Entity entity = world.spawn();
  ASSERT_TRUE(world.insert_component(entity, core::Transform{.position = {}, .scale = {3.0f, 3.0f}}));
  world.changes.clear();

  bake_task_card_scale(world, entity);

  EXPECT_EQ(world.get<core::Transform>(entity)->scale, (core::Vec2{1.0f, 1.0f}));
  EXPECT_FALSE(world.world.has<TaskCard>(entity));
  EXPECT_FALSE(geometry(entity));
  EXPECT_FALSE(world.changes.changed_entities_of<TaskCard>().contains(entity));
}

}  // namespace
}  // namespace quillmere::plugins::task_card
