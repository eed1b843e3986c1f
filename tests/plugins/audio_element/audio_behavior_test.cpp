// The two behaviours: a card keeps its proportions under a resize, a click area stays where the layout
// puts it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include <nlohmann/json.hpp>

#include "audio_behaviors.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/audio_element/audio_element_plugin.hpp"
#include "quillmere/plugins/audio_element/components.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using core::Entity;
using core::Vec2;
using nlohmann::json;

// One factor is returned for both axes, so a card cannot be stretched. A corner takes the smaller
// of the two, whatever the horizontal flag says; an edge takes the factor of the axis it is
// dragged along. For (2, 3) a side edge gives 2 and a top edge gives 3.
TEST(AudioCardBehavior, ResizeFactorsAreOneForBothAxes) {
  struct Case {
    const char* name;
    float sx;
    float sy;
    bool corner;
    bool horizontal;
    Vec2 result;
  };
  const float nan = std::nanf("");
  const Case cases[] = {
      {"corner takes the smaller", 2, 3, true, false, {2, 2}},
      {"corner takes the smaller either way", 3, 2, true, true, {2, 2}},
      {"left or right edge takes the horizontal", 2, 3, false, true, {2, 2}},
      {"top or bottom edge takes the vertical", 2, 3, false, false, {3, 3}},
  };
  const AudioElementBehavior behavior;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(behavior.adjust_resize_scale(c.sx, c.sy, c.corner, c.horizontal), c.result);
  }
  // Comparing with NaN is false either way, so the choice falls to the horizontal factor: 2 when
  // the vertical one is NaN, and NaN on both axes when the horizontal one is.
  EXPECT_EQ(behavior.adjust_resize_scale(2, nan, true, false).x, 2.0f) << "no comparison: the horizontal one";
  EXPECT_TRUE(std::isnan(behavior.adjust_resize_scale(nan, 2, true, false).y));
}

// The box of ±10 by ±5 is scaled by (2, 1) to ±20 by ±5 and set around (100, 50), which gives 80 …
// 120 and 45 … 55. The turn of 0.7 is left out of the bounds, and the angles come back as 0.
TEST(AudioHitTargetBehavior, ItsBoxIsPlacedUnturnedAndItNeverMoves) {
  const AudioHitTargetBehavior behavior;
  const core::Transform turned{{100, 50}, {2, 1}, 0.7f, 0};
  const core::BoundingBox box{{-10, -5}, {10, 5}};
  const core::Rect bounds = behavior.world_bounds(turned, box);
  EXPECT_EQ(bounds.min_x, 80.0f);
  EXPECT_EQ(bounds.max_x, 120.0f);
  EXPECT_EQ(bounds.min_y, 45.0f);
  EXPECT_EQ(bounds.max_y, 55.0f);
  core::WorldContext world;
  EXPECT_EQ(behavior.oriented_bounds(turned, box, world, Entity{}).angle, 0.0f);
  EXPECT_EQ(behavior.outline_bounds(turned, box).angle, 0.0f);
  EXPECT_EQ(behavior.can_move(world, Entity{}), false);
  EXPECT_EQ(behavior.can_resize(world, Entity{}), false);
  EXPECT_EQ(behavior.joins_selection_bounds(world, Entity{}), false);
  EXPECT_EQ(behavior.adjust_resize_scale(2, 3, true, false), (Vec2{2, 3}));
  // Picking turns the point back: a point on the turned long axis is inside, one off it is not.
  EXPECT_TRUE(behavior.contains_point({100 + 18 * std::cos(0.7f), 50 + 18 * std::sin(0.7f)}, turned, box));
  // This point lies within the unturned bounds, but turning it back by 0.7 puts it about 14.7 from
  // the long axis, where the box reaches 5. Bounds and picking can therefore disagree for a turned
  // area.
  EXPECT_FALSE(behavior.contains_point({118, 50 - 4}, turned, box));
}

// A behaviour is found by the component an entity carries: a source makes it a card, a hit target
// makes it a click area. An entity with neither gets null, so callers of find must allow for that.
TEST(AudioBehaviors, CardsAndClickAreasAreMatchedInThatOrder) {
  core::ElementBehaviors behaviors;
  AudioElementPlugin{}.register_behaviors(behaviors);
  core::WorldContext world;
  const Entity card = world.spawn();
  ASSERT_TRUE(world.insert_component(card, AudioSource{.url = "u"}));
  const Entity area = world.spawn();
  ASSERT_TRUE(world.insert_component(area, AudioHitTarget{card}));
  EXPECT_NE(dynamic_cast<const AudioElementBehavior*>(behaviors.find(world, card)), nullptr);
  EXPECT_NE(dynamic_cast<const AudioHitTargetBehavior*>(behaviors.find(world, area)), nullptr);
  EXPECT_EQ(behaviors.find(world, world.spawn()), nullptr);
}

// A 300 × 102 card spanning (0, 0)-(300, 102): the bottom-right corner dragged to (600, 153) asks for
// (2, 1.5); the card takes one factor for both, and its width stays as stored.
TEST(AudioCardGesture, CornerDragScalesBothAxesAlike) {
  renderer::test::ToolFixture f;
  // An empty registry replaces the fixture's own, so the resize can meet no behaviour but the
  // plugin's.
  f.behaviors = core::ElementBehaviors{};
  AudioElementPlugin{}.register_behaviors(f.behaviors);
  AudioElementPlugin{}.register_components(f.components);
  const Entity card = f.world.spawn();
  // The position is the card's centre: (150, 51) puts the 300 × 102 card's top-left corner at the
  // origin.
  ASSERT_TRUE(f.components.factory_for_name("audio.source")->create(f.world, card,
                                                                    json::parse(R"({"url": "u", "x": 150, "y": 51})")));
  utils::ManualClock clock{1'765'000'000'000};
  renderer::SelectTool tool{clock};
  renderer::SelectState state;
  f.interaction.selection = {card};
  f.input.world_position = {300, 102};
  {
    auto context = f.context();
    tool.begin_transform(context, state, renderer::drag_mode::Resize{4}, {300, 102});
  }
  // The gesture is driven step by step, so the drag flags are set by hand between its start and
  // its first update.
  state.drag_active = true;
  f.interaction.dragging = true;
  f.input.world_position = {600, 153};
  {
    auto context = f.context();
    tool.update_transform_gesture(context, state);
  }
  clock.advance(std::chrono::milliseconds(20));
  {
    auto context = f.context();
    (void)tool.finish_transform(context, state);
  }
  const core::Transform after = *f.world.get<core::Transform>(card);
  // The two factors asked for differ, 2 and 1.5, so equal scales show that the behaviour's single
  // factor was used.
  EXPECT_NEAR(after.scale.x, after.scale.y, 1e-4f);
  EXPECT_GT(after.scale.x, 1.2f);
  // The resize goes into the transform's scale; the stored width does not change, so the size on
  // the board is width times scale.
  EXPECT_EQ(f.world.get<AudioSource>(card)->width, 300.0f);
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
