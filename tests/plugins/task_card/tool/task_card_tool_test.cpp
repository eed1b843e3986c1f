// The task-card tool: its settings, its one-shot placements, and a placement carried out by the host.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/plugins/plugin_registry.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/task_card/components.hpp"
#include "quillmere/plugins/task_card/task_card_plugin.hpp"
#include "support/host_harness.hpp"
#include "tool/task_card_tool.hpp"

namespace quillmere::plugins::task_card {
namespace {

using core::Vec2;
using nlohmann::json;
namespace te = core::tool_event;

// Calls the tool directly, with no host to carry out its responses. A placement can therefore be
// checked as a request, and the world stays empty.
class TaskCardToolCalls : public ::testing::Test {
 protected:
  // The context is built anew for each call, so input that a test changes between two calls
  // reaches the tool.
  core::ToolResponse event(const core::ToolEvent& e) {
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.handle_event(e, context);
  }
  // Stands for one frame passing. This is the path by which a spawn armed through the settings
  // gets placed, without a pointer event.
  core::ToolResponse frame() {
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.update(context);
  }

  // The response of a placement at the point.
  void expect_placement(const core::ToolResponse& response, Vec2 at) {
    // A placement is a single answer: it asks for one card, selected and with editing begun, and
    // hands over to the select tool. The empty commands and events show that nothing is sent by
    // another way.
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, "select");
    // Fatal because the next line indexes the list. It leaves this helper only; the calling test
    // carries on.
    ASSERT_EQ(response.spawn_requests.size(), 1u);
    const core::SpawnRequest& spawn = response.spawn_requests[0];
    EXPECT_TRUE(spawn.select);
    EXPECT_TRUE(spawn.begin_editing);
    ASSERT_EQ(spawn.components.size(), 1u);
    EXPECT_EQ(spawn.components[0]["x"].get<double>(), at.x);
    EXPECT_EQ(spawn.components[0]["y"].get<double>(), at.y);
    EXPECT_TRUE(response.commands.empty());
    EXPECT_TRUE(response.events.empty());
  }

  // The tool keeps its colour and an armed spawn between calls, so the order of calls within a
  // test matters.
  TaskCardTool tool;
  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
};

TEST_F(TaskCardToolCalls, ANewCardIsBlank340By168OnLayerOne) {
  // Both coordinates have exact binary values, so they can be compared with equality after the
  // change from float to JSON number.
  const std::vector<json> components = tool.new_element_json(Vec2{12.5f, -3.0f});
  ASSERT_EQ(components.size(), 1u);
  const json& card = components[0];
  EXPECT_EQ(card["type"], "task-card");
  EXPECT_EQ(card["title"], "");
  EXPECT_EQ(card["color"], "#4C6FFF");
  EXPECT_EQ(card["width"], 340.0);
  EXPECT_EQ(card["height"], 168.0);
  EXPECT_EQ(card["x"], 12.5);
  EXPECT_EQ(card["y"], -3.0);
  // JSON numbers compare by value, so 1.0 would pass the equality below; the type is checked
  // separately to keep the layer an integer.
  EXPECT_TRUE(card["zIndex"].is_number_integer());
  EXPECT_EQ(card["zIndex"], 1);
}

TEST_F(TaskCardToolCalls, ColourSettingsKeepTheLastUsableOne) {
  // The rows share one tool and run in order, so a row that keeps the colour expects what an
  // earlier row set. "#00FF00" from the first row lasts until the fifth replaces it. Moving a row
  // changes what the later ones should expect.
  const struct {
    const char* name;
    json settings;
    std::string color;
  } cases[] = {
      {"a colour", json{{"color", "#00FF00"}}, "#00FF00"},
      {"blank keeps it", json{{"color", "   "}}, "#00FF00"},
      {"empty keeps it", json{{"color", ""}}, "#00FF00"},
      {"a number keeps it", json{{"color", 5}}, "#00FF00"},
      {"blanks around are kept", json{{"color", " #FF0000 "}}, " #FF0000 "},
      {"not an object keeps it", json::array({1}), " #FF0000 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tool.configure(c.settings);
    EXPECT_EQ(tool.color(), c.color);
  }
  // The colour reaches a new card exactly as it was set, blanks included.
  EXPECT_EQ(tool.new_element_json(Vec2{})[0]["color"], " #FF0000 ");
}

TEST_F(TaskCardToolCalls, OnlyTrueArmsTheSpawnAndItPlacesOneCardAtTheViewCentre) {
  // The view centre and the pointer are set to different points, so the placement shows which of
  // them was used.
  input.view_center = Vec2{300.0f, -40.0f};
  input.world_position = Vec2{1.0f, 2.0f};
  // The number 1 and the text "true" might pass for true in a looser reading; here the JSON value
  // itself has to be true.
  for (const json& value : {json(1), json("true"), json(false), json(nullptr)}) {
    tool.configure(json{{"spawn", value}});
    EXPECT_FALSE(tool.spawn_pending()) << value.dump();
  }
  EXPECT_FALSE(frame().is_handled);

  tool.configure(json{{"spawn", true}});
  // A later false does not cancel. The armed state ends when a frame places the card, so settings
  // sent twice before that frame cannot lose it.
  tool.configure(json{{"spawn", false}});
  EXPECT_TRUE(tool.spawn_pending()) << "false leaves an armed spawn armed";
  expect_placement(frame(), Vec2{300.0f, -40.0f});
  EXPECT_FALSE(tool.spawn_pending());
  // The frame before used up the request, so without a new setting this one must not place a
  // second card.
  const core::ToolResponse next = frame();
  EXPECT_FALSE(next.is_handled);
  EXPECT_TRUE(next.spawn_requests.empty());
}

TEST_F(TaskCardToolCalls, APrimaryPressPlacesUnderThePointerAndOtherEventsAreNotHandled) {
  input.world_position = Vec2{40.0f, 60.0f};
  // Button 2 is not the primary one. The press at the end of the test leaves the button at its
  // default, which counts as primary.
  te::PointerDown secondary;
  secondary.button = 2;
  const core::ToolResponse ignored = event(secondary);
  EXPECT_FALSE(ignored.is_handled);
  EXPECT_TRUE(ignored.spawn_requests.empty());
  // No tool is named, so an ignored press also leaves the current tool active.
  EXPECT_FALSE(ignored.activate_tool);
  EXPECT_FALSE(event(te::PointerMove{}).is_handled);
  EXPECT_FALSE(event(te::PointerUp{}).is_handled);
  te::KeyDown other;
  other.code = "KeyA";
  other.key = "a";
  EXPECT_FALSE(event(other).is_handled);

  // The event carries no position of its own here; the point comes from the input state set at the
  // top.
  expect_placement(event(te::PointerDown{}), Vec2{40.0f, 60.0f});
}

TEST_F(TaskCardToolCalls, EscapeOnlyHandsOverToSelect) {
  // Escape is handled even though nothing has been armed or placed, and it leaves without asking
  // for a card.
  te::KeyDown escape;
  escape.code = "Escape";
  escape.key = "Escape";
  const core::ToolResponse response = event(escape);
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(response.activate_tool, "select");
  EXPECT_TRUE(response.spawn_requests.empty());
}

TEST(TaskCardToolIdentity, TheRowBuildsTheToolUnderItsIdWithoutAShortcut) {
  auto set = builtin::load_plugins();
  ASSERT_TRUE(set) << set.error();
  // The pointer refers to a tool owned by the loaded set, so the set has to outlive its use.
  const core::Tool* found = nullptr;
  for (const auto& tool : set->tools) {
    if (tool->id() == "task-card") found = tool.get();
  }
  ASSERT_NE(found, nullptr);
  // An id is just text, so the concrete type is checked as well.
  EXPECT_NE(found->as<TaskCardTool>(), nullptr);
  EXPECT_EQ(found->icon(), "task-card");
  EXPECT_FALSE(found->shortcut());
}

// ---- On the host ----

class TaskCardToolOnHost : public ::testing::Test {
 protected:
  // The plugin brings the card kind and the tool is added beside it, so the host has both what
  // places a card and what the placed card needs.
  static kavelo::test::TestHostOptions options() {
    kavelo::test::TestHostOptions options;
    options.plugins.push_back(std::make_unique<TaskCardPlugin>());
    options.extra_tools.push_back(std::make_unique<TaskCardTool>());
    return options;
  }

  // The view is centred on (640, 360) at zoom 1 in a 1280 by 720 window, so screen and world
  // points coincide. A press at (100, 120) therefore lands at world (100, 120).
  TaskCardToolOnHost() : host(options()), driver(*host) {
    host->place_view(640.0f, 360.0f, 1.0f);
    host->resize(1280, 720, 1.0f, 1280, 720);  // the host's view snapshot takes the camera from here
  }

  // Finds cards by their component, so the tests need not know the entity id that the host picked.
  std::vector<core::Entity> cards() {
    std::vector<core::Entity> out;
    for (auto [entity, card] : host->world.query<const TaskCard>()) {
      (void)card;
      out.push_back(entity);
    }
    return out;
  }

  kavelo::test::TestHost host;
  kavelo::test::InputDriver driver;
};

TEST_F(TaskCardToolOnHost, APressPlacesACardSelectedWithItsTitleBeingEdited) {
  host->activate_tool("task-card", json{{"color", " #FF0000 "}});
  // Fatal because with another tool active the press below would test something else.
  ASSERT_EQ(host->tools.active(), "task-card");
  driver.pointer_down(100.0f, 120.0f);

  // The press has been carried out in full by now: no frame is run between it and these checks.
  EXPECT_EQ(host->tools.active(), "select");
  const auto placed = cards();
  ASSERT_EQ(placed.size(), 1u);
  const core::Entity card = placed[0];
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{card});
  const auto box = host->world.get<core::text::TextBoxContent>(card);
  ASSERT_TRUE(box);
  EXPECT_TRUE(box->is_editing);
  // Editing is recorded both on the text box and in the interaction state, and the two have to
  // agree.
  EXPECT_EQ(host->interaction.borrow()->editing_entities, std::vector<core::Entity>{card});
  EXPECT_EQ(host->world.get<TaskCard>(card)->color, " #FF0000 ");
  EXPECT_EQ(host->world.get<TaskCard>(card)->title, "");
  const auto transform = host->world.get<core::Transform>(card);
  EXPECT_FLOAT_EQ(transform->position.x, 100.0f);
  EXPECT_FLOAT_EQ(transform->position.y, 120.0f);
}

TEST_F(TaskCardToolOnHost, ASpawnSettingPlacesOneCardInTheMiddleOfTheViewOnTheNextFrame) {
  // Moves the view away from the fixture's centre, so a card placed at the old centre (640, 360)
  // would be noticed. The resize that follows makes the host take up the new camera.
  host->place_view(200.0f, -50.0f, host->camera().zoom);
  host->resize(1280, 720, 1.0f, 1280, 720);
  host->activate_tool("task-card", json{{"spawn", true}});
  // Activating the tool only arms the spawn; the card appears when the next frame updates the
  // tool.
  EXPECT_TRUE(cards().empty());
  host.frame();
  const auto placed = cards();
  ASSERT_EQ(placed.size(), 1u);
  const auto transform = host->world.get<core::Transform>(placed[0]);
  EXPECT_FLOAT_EQ(transform->position.x, 200.0f);
  EXPECT_FLOAT_EQ(transform->position.y, -50.0f);
  EXPECT_EQ(host->tools.active(), "select");
  // A second frame shows that the setting placed one card and was then spent.
  host.frame();
  EXPECT_EQ(cards().size(), 1u);
}

// ---- The selection outline ----

TEST(TaskCardOutline, ASelectedCardThatChangedSinceTheLastFrameMakesTheOutlineStale) {
  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  core::ToolCallContext context{world, input, behaviors, interaction};
  const core::Entity card = world.spawn();
  ASSERT_TRUE(world.insert_component(card, TaskCard{}));
  const core::Entity other = world.spawn();
  ASSERT_TRUE(world.insert_component(other, core::Transform{}));
  // Drops the marks left by the set-up, so the first check starts from a world where nothing has
  // changed.
  world.changes.clear();
  const TaskCardPlugin plugin;
  const std::vector<core::Entity> both{card, other};

  EXPECT_FALSE(plugin.previews_stale(context, both));
  // This entity has a transform but no TaskCard, so its move does not concern the card outline
  // even though it is selected.
  world.changes.mark_changed<core::Transform>(other);
  EXPECT_FALSE(plugin.previews_stale(context, both)) << "not a card";
  // The plus sign turns each lambda into a plain function pointer. Lambdas have distinct types,
  // and the list needs one common type.
  for (const auto mark : {+[](core::WorldContext& w, core::Entity e) { w.changes.mark_changed<core::Transform>(e); },
                          +[](core::WorldContext& w, core::Entity e) { w.changes.mark_changed<core::BoundingBox>(e); },
                          +[](core::WorldContext& w, core::Entity e) { w.changes.mark_changed<TaskCard>(e); }}) {
    // Clearing before each mark means that each kind of change is shown to be enough by itself.
    world.changes.clear();
    mark(world, card);
    EXPECT_TRUE(plugin.previews_stale(context, both));
    // The changed card is left out of the selection here, so its change must not make the outline
    // stale.
    EXPECT_FALSE(plugin.previews_stale(context, std::vector<core::Entity>{other}));
  }
}

}  // namespace
}  // namespace quillmere::plugins::task_card
