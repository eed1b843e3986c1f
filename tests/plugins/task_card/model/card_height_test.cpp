/*
 * Checks how a card's height is computed from its title text or a pinned height, then stored and
 * passed to its shapes. Each test places a card, runs `fit_task_card_height` once and compares the
 * stored height with the geometry, which may differ slightly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "model/task_card_model.hpp"
#include "plugins/task_card/task_card_fixture.hpp"

namespace quillmere::plugins::task_card {
namespace {

using testing::example_card;
using testing::laid_out_box;

using FitTaskCardHeight = testing::CardWorld;

// Text height counts one for one on top of 69.7 for the rest and the box padding on both sides:
// 69.7 + 2 × 1.36 + 20.4 = 92.82, and with 227.58 of text 300. While editing, that natural height
// overrides the pin of 120.
TEST_F(FitTaskCardHeight, HeightFollowsContentOrPin) {
  struct Case {
    const char* name;
    std::optional<float> pinned;
    std::optional<core::text::TextBoxContent> box;
    float expected;
  } cases[] = {
      {"without a title box: one line of text, padding 8", std::nullopt, std::nullopt, 102.7f},
      {"a laid-out title sets the natural height", std::nullopt, laid_out_box(1.36f, 20.4f), 92.82f},
      {"a pin below the minimum is raised to it", 10.0f, laid_out_box(1.36f, 20.4f), 89.42f},
      {"a pin above the minimum is kept", 120.0f, laid_out_box(1.36f, 20.4f), 120.0f},
      {"a pin is kept even above the natural height", 150.0f, laid_out_box(1.36f, 20.4f), 150.0f},
      {"editing grows a pinned card to all of its text", 120.0f, laid_out_box(1.36f, 227.58f, true), 300.0f},
      {"after editing the pin holds again", 120.0f, laid_out_box(1.36f, 227.58f, false), 120.0f},
      {"a box not laid out yet counts no text", std::nullopt, core::text::TextBoxContent(10.0f), 102.7f},
  };
  for (const Case& c : cases) {
    TaskCard data = example_card();
    data.collapsed_height = c.pinned;
    const core::Entity entity = place(data);
    if (c.box) give_box(entity, *c.box);

    fit_task_card_height(world, entity);

    EXPECT_NEAR(card(entity).height, c.expected, 1e-3) << c.name;
    expect_shaped(entity, 340.0f, c.expected, c.name);
  }
}

// A gap of 0.4 is too small to store, which spares a write, but the shapes still get the exact
// 102.7.
TEST_F(FitTaskCardHeight, SmallDifferenceKeepsTheStoredHeightButShapesUseTheComputedOne) {
  TaskCard data = example_card();
  data.height = 102.7f + 0.4f;
  const core::Entity entity = place(data);

  fit_task_card_height(world, entity);

  EXPECT_FLOAT_EQ(card(entity).height, 102.7f + 0.4f);
  expect_shaped(entity, 340.0f, 102.7f);
}

TEST_F(FitTaskCardHeight, DifferenceAboveHalfAUnitIsWritten) {
  TaskCard data = example_card();
  data.height = 102.7f + 0.6f;
  const core::Entity entity = place(data);

  fit_task_card_height(world, entity);

  EXPECT_NEAR(card(entity).height, 102.7f, 1e-3);
}

TEST_F(FitTaskCardHeight, NoPositiveWidthWritesNothing) {
  // NaN is neither above nor below zero, so a check for width <= 0 alone would let it through.
  for (const float width : {0.0f, -5.0f, std::nanf("")}) {
    TaskCard data = example_card();
    data.width = width;
    const core::Entity entity = place(data);
    world.changes.clear();

    fit_task_card_height(world, entity);

    // 168 is the example card's own height, still untouched.
    EXPECT_FLOAT_EQ(card(entity).height, 168.0f) << width;
    EXPECT_FALSE(geometry(entity)) << width;
    EXPECT_FALSE(bounds(entity)) << width;
    EXPECT_TRUE(world.changes.is_clean()) << width;
  }
}

// An entity without a card must gain no geometry and record no change.
TEST_F(FitTaskCardHeight, EntityWithoutCardIsLeftAlone) {
  const core::Entity entity = world.spawn();
  world.changes.clear();
  fit_task_card_height(world, entity);
  EXPECT_FALSE(geometry(entity));
  EXPECT_TRUE(world.changes.is_clean());
}

}  // namespace
}  // namespace quillmere::plugins::task_card
