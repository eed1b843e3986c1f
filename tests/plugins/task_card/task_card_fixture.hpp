#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/shape_geometry.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/core/text/text_layout_types.hpp"
#include "quillmere/plugins/task_card/components.hpp"

namespace quillmere::plugins::task_card::testing {

// The card of the worked example: 340 wide, 168 high, its font size derived (17), one status and one tag,
// so that the meta row is 23.8 and the tag row 22.1.
inline TaskCard example_card() {
  TaskCard card;
  card.title = "Ship it";
  card.width = 340.0f;
  card.height = 168.0f;
  card.title_font_size = 0.5f;
  card.status = "s1";
  card.tags = {TaskLabel{"t1", "Design", "#64748B"}};
  return card;
}

// A title box as layout leaves it: the padding given and text laid out `text_height` high.
inline core::text::TextBoxContent laid_out_box(float padding, float text_height, bool editing = false) {
  core::text::TextBoxContent box(100.0f);
  box.padding = padding;
  box.is_editing = editing;
  box.layout = core::text::CachedTextLayout{};
  box.layout->content_height = text_height + 2.0f * padding;
  return box;
}

// A world with helpers to place cards directly, without the codec, and read back what the model wrote.
class CardWorld : public ::testing::Test {
 protected:
  core::Entity place(TaskCard card, core::Transform transform = {}) {
    const core::Entity entity = world.spawn();
    EXPECT_TRUE(world.insert_component(entity, std::move(card)));
    EXPECT_TRUE(world.insert_component(entity, transform));
    return entity;
  }

  void give_box(core::Entity entity, core::text::TextBoxContent box) {
    EXPECT_TRUE(world.insert_component(entity, std::move(box)));
  }

  TaskCard card(core::Entity entity) const {
    const auto stored = world.get<TaskCard>(entity);
    EXPECT_TRUE(stored);
    return stored ? *stored : TaskCard{};
  }

  std::optional<core::Geometry> geometry(core::Entity entity) const {
    const auto stored = world.get<core::Geometry>(entity);
    return stored ? std::optional<core::Geometry>(*stored) : std::nullopt;
  }

  std::optional<core::BoundingBox> bounds(core::Entity entity) const {
    const auto stored = world.get<core::BoundingBox>(entity);
    return stored ? std::optional<core::BoundingBox>(*stored) : std::nullopt;
  }

  // The card's shape and box are those of a width × height card, within a thousandth.
  void expect_shaped(core::Entity entity, float width, float height, const std::string& what = "") const {
    const auto shape = geometry(entity);
    ASSERT_TRUE(shape) << what;
    EXPECT_EQ(shape->kind, core::Geometry::rounded_rect) << what;
    EXPECT_NEAR(shape->values[0], width, 1e-3) << what;
    EXPECT_NEAR(shape->values[1], height, 1e-3) << what;
    EXPECT_NEAR(shape->values[2], 0.05f * std::min(width, height), 1e-3) << what;
    const auto box = bounds(entity);
    ASSERT_TRUE(box) << what;
    EXPECT_NEAR(box->min.x, -width / 2.0f, 1e-3) << what;
    EXPECT_NEAR(box->min.y, -height / 2.0f, 1e-3) << what;
    EXPECT_NEAR(box->max.x, width / 2.0f, 1e-3) << what;
    EXPECT_NEAR(box->max.y, height / 2.0f, 1e-3) << what;
  }

  core::WorldContext world;
};

}  // namespace quillmere::plugins::task_card::testing
