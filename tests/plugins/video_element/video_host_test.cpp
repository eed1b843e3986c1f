// Video cards on the board engine host and under the select tool's gestures.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/commands/apply_command.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/spatial/world_transform.hpp"
#include "quillmere/plugins/video_element/components.hpp"
#include "quillmere/plugins/video_element/video_plugin.hpp"
#include "quillmere/renderer/tools/select_state.hpp"
#include "quillmere/renderer/tools/select_tool.hpp"
#include "quillmere/scene/snapshot_order.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"
#include "support/host_harness.hpp"
#include "support/snapshot_elements.hpp"

namespace quillmere::plugins::video_element {
namespace {

using core::Entity;
using core::Vec2;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;


// Each call makes a plug-in of its own, so two hosts built from these options do not share one.
TestHostOptions video_host_options() {
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<VideoPlugin>());
  return options;
}

// Cards as the codec writes them, so that a saved card compares equal to the loaded one.
json first_card() {
  // The numbers are written as doubles because the saved text is compared: 640.0 prints as
  // "640.0", while an integer 640 would print as "640". Values such as 61.5 and -50.5 are exact in
  // a float, so the way through float components does not change them. Rotation, scale and z-index
  // are left out, since a card at their defaults saves without those keys.
  return json{{"type", "video.source"}, {"url", "https://files/clip.mp4"}, {"poster_url", "posters/clip.png"},
              {"object_key", "uploads/clip.mp4"}, {"poster_object_key", "uploads/clip.png"},
              {"filename", "clip.mp4"}, {"duration", 61.5}, {"width", 640.0}, {"height", 360.0},
              {"x", 100.0}, {"y", -50.5}};
}

// Differs from the first card in its address and x, and carries the three optional keys, so the
// pair covers both the short and the long saved form. The z-index stays an integer because it is
// saved as one, and 0.25 is exact in a float.
json second_card() {
  json card = first_card();
  card["url"] = "https://files/other.mp4";
  card["x"] = 900.0;
  card["rotation"] = 0.25;
  card["scale"] = json::array({2.0, 2.0});
  card["zIndex"] = 3;
  return card;
}

class VideoOnHost : public ::testing::Test {
 protected:
  // The tests pair the returned entities with the cards by index, so a card that does not load
  // would shift the pairs; they check the size first.
  std::vector<Entity> load(const std::vector<json>& cards) { return kavelo::test::load_snapshot_elements(*host, cards); }

  // Selects the entity, lets the host work off its events, and only then reads the preview items,
  // since the frame is expected as a result of the selection. The frames are copied out, so the
  // result stays valid when the preview list changes later.
  std::vector<core::preview::SelectionFrame> frames_of(Entity entity) {
    host->select_single(entity);
    host->flush_events();
    std::vector<core::preview::SelectionFrame> out;
    for (const auto& item : host->interaction.borrow()->preview_items) {
      // The list holds preview items of several types; those that are not selection frames are
      // passed over.
      if (const auto* frame = std::get_if<core::preview::SelectionFrame>(&item)) out.push_back(*frame);
    }
    return out;
  }

  // GoogleTest builds a new fixture object for each test, so cards loaded in one test do not show
  // up in another.
  TestHost host{video_host_options()};
};

TEST_F(VideoOnHost, CardsOfASnapshotLoadAndSaveBackEqual) {
  const std::vector<json> cards = {first_card(), second_card()};
  const auto loaded = load(cards);
  // An assertion that stops the test, because the loop below indexes cards by the number of loaded
  // entities.
  ASSERT_EQ(loaded.size(), 2u);
  for (std::size_t i = 0; i < loaded.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(owns_video_source(host->world, loaded[i]));
    const std::vector<json> saved = host->component_registry->serialize_entity(host->world, loaded[i]);
    // Comparing text is stricter than comparing values, as nlohmann::json treats 3 and 3.0 as
    // equal but prints them differently. The one-element array around the card also demands that
    // the entity saves exactly one component.
    EXPECT_EQ(json(saved).dump(), json::array({cards[i]}).dump());
  }
}

TEST_F(VideoOnHost, SelectedCardShowsCornerHandlesAndTheRotationHandleUnlessItMayNotTurn) {
  struct Case {
    const char* name;
    bool no_rotation;
    bool rotate_handle;
  };
  // One host serves both cases, so the second pass adds a second card at the same place. Selecting
  // a single entity is what keeps the expected number of frames at one.
  for (const Case c : {Case{"free card", false, true}, Case{"card without rotation", true, false}}) {
    SCOPED_TRACE(c.name);
    const auto loaded = load({first_card()});
    ASSERT_EQ(loaded.size(), 1u);
    // Inserted before frames_of() selects the card, so the frame is built with the component
    // already in place.
    if (c.no_rotation) (void)host->world.insert_component(loaded[0], core::NoRotation{});
    const auto shown = frames_of(loaded[0]);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].handle_mode, 1) << "corner handles, no side handles";
    EXPECT_EQ(shown[0].rotate_handle, c.rotate_handle);
    // The position is the card's centre: half of 640 to the left gives 100 - 320 = -220, and half
    // of 360 added to y gives -50.5 + 180 = 129.5. Both are exact in a float, so plain equality
    // holds.
    EXPECT_EQ(shown[0].x0, 100.0f - 320.0f);
    EXPECT_EQ(shown[0].y1, -50.5f + 180.0f);
  }
}

// The select tool's gestures against the plug-in's behaviours alone.
struct VideoGesture {
  // Replaces the fixture's behaviours with an empty set before the plug-in registers its own, so
  // no other behaviour can answer for a card. The component registry is only added to.
  VideoGesture() {
    f.behaviors = core::ElementBehaviors{};
    VideoPlugin{}.register_behaviors(f.behaviors);
    VideoPlugin{}.register_components(f.components);
  }

  // EXPECT_TRUE is used because a fatal assertion needs a function that returns void; a refused
  // component is reported and the entity is still returned.
  Entity card(const char* component) {
    const Entity entity = f.world.spawn();
    EXPECT_TRUE(f.components.factory_for_name("video.source")->create(f.world, entity, json::parse(component)));
    return entity;
  }

  Entity hit_target(float x, float y, float w, float h) {
    const Entity entity = f.box(x, y, w, h);
    (void)f.world.insert_component(entity, VideoHitTarget{});
    return entity;
  }

  // Calls the tool's transform step directly, so the two drag flags are set here by hand. A
  // gesture runs as begin(), one or more to(), then finish(), all on the same state.
  void begin(renderer::DragMode mode, Vec2 pointer) {
    f.input.world_position = pointer;
    auto context = f.context();
    tool.begin_transform(context, state, mode, pointer);
    state.drag_active = true;
    f.interaction.dragging = true;
  }
  void to(Vec2 pointer) {
    f.input.world_position = pointer;
    auto context = f.context();
    tool.update_transform_gesture(context, state);
    clock.advance(std::chrono::milliseconds(20));  // past the snap throttle, on the manual clock
  }
  core::ToolResponse finish() {
    auto context = f.context();
    return tool.finish_transform(context, state);
  }

  // During a drag, shown() gives the placement with the interaction state taken into account,
  // while own() gives the component stored in the world. Both dereference without a check, so the
  // entity must have a transform.
  core::Transform shown(Entity e) const { return *core::world_transform(f.interaction, f.world, e); }
  core::Transform own(Entity e) const { return *f.world.get<core::Transform>(e); }

  renderer::test::ToolFixture f;
  utils::ManualClock clock{1'765'000'000'000};
  // Must stay below the clock: members are initialised in the order of their declaration, and the
  // tool is built from the clock.
  renderer::SelectTool tool{clock};
  renderer::SelectState state;
};

// A 320 × 180 card spanning (0, 0)-(320, 180): the bottom-right corner dragged to (640, 270) would ask for
// (2, 1.5); the card takes one factor for both.
TEST(VideoCardGesture, CornerDragKeepsTheRatio) {
  VideoGesture g;
  const Entity card = g.card(R"({"url": "v", "x": 160, "y": 90})");
  g.f.interaction.selection = {card};
  // The pointer starts on the card's corner: its centre (160, 90) plus half of the default 320 ×
  // 180 size gives (320, 180).
  g.begin(renderer::drag_mode::Resize{4}, {320, 180});
  g.to({640, 270});
  const core::Transform during = g.shown(card);
  EXPECT_NEAR(during.scale.x, during.scale.y, 1e-4f);
  // The height alone asks for 270 / 180 = 1.5, so a factor above that shows that the wider
  // horizontal pull counts as well.
  EXPECT_GT(during.scale.x, 1.5f);
  (void)g.finish();
  // Read from the stored component, since the gesture must end in the world and not only in what
  // was shown during the drag.
  const core::Transform after = g.own(card);
  EXPECT_NEAR(after.scale.x, after.scale.y, 1e-4f);
  EXPECT_GT(after.scale.x, 1.5f);
}

TEST(VideoCardGesture, HitTargetIsNeitherMovedNorResized) {
  struct Case {
    const char* name;
    renderer::DragMode mode;
    Vec2 from;
    Vec2 to;
  };
  const Case cases[] = {
      {"move", renderer::drag_mode::Move{}, {10, 10}, {60, 40}},
      {"corner resize", renderer::drag_mode::Resize{4}, {20, 20}, {80, 50}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new world and tool for each case, so the resize does not start from what the move left
    // behind.
    VideoGesture g;
    const Entity target = g.hit_target(0, 0, 20, 20);
    const core::Transform before = g.own(target);
    // The target is put into the selection directly, so the gesture does reach it and its own
    // refusal is what gets tested.
    g.f.interaction.selection = {target};
    g.begin(c.mode, c.from);
    g.to(c.to);
    // Checked in the middle of the drag too: a target that moved on screen and sprang back at the
    // end would pass the last check alone.
    EXPECT_EQ(g.shown(target), before);
    (void)g.finish();
    EXPECT_EQ(g.own(target), before);
  }
}

}  // namespace
}  // namespace quillmere::plugins::video_element
