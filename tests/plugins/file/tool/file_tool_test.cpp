// The file tool: its settings, its placements, and a placement carried out by the host with the card system.

#include "tool/file_tool.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/builtin/builtin_plugins.hpp"
#include "quillmere/plugins/file/components.hpp"
#include "quillmere/plugins/file/file_plugin.hpp"
#include "support/host_harness.hpp"
#include "system/file_card_system.hpp"

namespace quillmere::plugins::file {
namespace {

using core::Vec2;
using nlohmann::json;
namespace te = core::tool_event;

// Each call builds a new ToolCallContext over the same world, input, behaviours and interaction,
// so a test sets up a call by changing `input` first and reads the effects from `interaction`
// afterwards. The tool itself lives as long as the test, which is how settings from one
// configure() call are still there at a later press or frame.
class FileToolCalls : public ::testing::Test {
 protected:
  core::ToolResponse event(const core::ToolEvent& e) {
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.handle_event(e, context);
  }
  core::ToolResponse frame() {
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.update(context);
  }

  // The card JSON of a placement response, after checking that it is one.
  json placed_card(const core::ToolResponse& response) {
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, "select");
    EXPECT_TRUE(response.commands.empty());
    // The function returns a value, so gtest's ASSERT macros cannot be used here. ADD_FAILURE
    // records the failure, and the early return keeps the index below from reading an empty list.
    if (response.spawn_requests.size() != 1) {
      ADD_FAILURE() << "one new element expected";
      return nullptr;
    }
    const core::SpawnRequest& spawn = response.spawn_requests[0];
    // A placed card comes out selected but not in text editing, and it travels as a spawn request;
    // the command list stays empty.
    EXPECT_TRUE(spawn.select);
    EXPECT_FALSE(spawn.begin_editing);
    EXPECT_EQ(spawn.components.size(), 1u);
    return spawn.components.empty() ? json() : spawn.components[0];
  }

  FileTool tool;
  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
};

TEST_F(FileToolCalls, AFreshToolPlacesAnEmptyDocCardAtThePress) {
  // The press position goes into x and y as it is: (50, 60) gives x 50 and y 60, with no shift for
  // the 120 by 140 size.
  input.world_position = Vec2{50, 60};
  EXPECT_EQ(placed_card(event(te::PointerDown{})),
            json::parse(R"({"type": "file", "x": 50.0, "y": 60.0, "width": 120.0, "height": 140.0, "label": "DOC",
                            "url": "", "object_key": "", "fileName": "", "sizeBytes": 0})"));
  // The first press does not use the settings up, so a second press gives a card with the same
  // label.
  EXPECT_EQ(placed_card(event(te::PointerDown{}))["label"], "DOC") << "the same file can be placed again";
}

TEST_F(FileToolCalls, SettingsAreReadKeyByKey) {
  struct Case {
    const char* name;
    const char* settings;
    const char* key;
    json expected;
  };
  // Applied in order to one tool: each row sees what the rows before it left.
  const std::vector<Case> cases = {
      {"a name with a type sets the label", R"({"fileName": "Plan.PDF"})", "label", "PDF"},
      {"a name without one keeps it", R"({"fileName": "notes"})", "label", "PDF"},
      {"an empty label wins over the name", R"({"label": "", "fileName": "x.zip"})", "label", ""},
      {"a label alone", R"({"label": "Slides"})", "label", "Slides"},
      {"width below one", R"({"width": 0.5})", "width", 1.0},
      {"width as a string is ignored", R"({"width": "200"})", "width", 1.0},
      {"height", R"({"height": 300})", "height", 300.0},
      {"negative size ignored", R"({"sizeBytes": 52000})", "sizeBytes", 52000},
      {"negative size ignored", R"({"sizeBytes": -5})", "sizeBytes", 52000},
      {"fractional size ignored", R"({"sizeBytes": 1.5})", "sizeBytes", 52000},
      {"an address", R"({"url": "/files/plan.pdf"})", "url", "/files/plan.pdf"},
      {"a blank address keeps the last", R"({"url": "   "})", "url", "/files/plan.pdf"},
      {"an address keeps its blanks", R"({"url": " a "})", "url", " a "},
      {"a key", R"({"object_key": "k1"})", "object_key", "k1"},
      {"an empty key replaces it", R"({"object_key": ""})", "object_key", ""},
      {"not an object changes nothing", R"([1, 2])", "label", "Slides"},
  };
  // configure() merges into the settings it finds, which is why row order matters. "Plan.PDF"
  // gives the label "PDF", "notes" has no extension and leaves "PDF", and an explicit empty label
  // beats the "zip" that "x.zip" would give. A width of 0.5 is raised to 1, and the string "200"
  // then leaves that 1 alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tool.configure(json::parse(c.settings));
    EXPECT_EQ(tool.card_json(Vec2{})[c.key], c.expected);
  }
}

TEST_F(FileToolCalls, OnlyTrueArmsASpawnAndItPlacesOneCardAtTheViewCentre) {
  // The view centre differs from the pointer's position, so the card's coordinates below show
  // which of the two a spawn uses.
  input.view_center = Vec2{300, -40};
  // Values that other code might take as true, such as 1 and "true", must not arm a placement; the
  // setting has to be the JSON boolean.
  for (const json& value : {json(1), json("true"), json(false), json(nullptr)}) {
    tool.configure(json{{"spawn", value}});
    EXPECT_FALSE(tool.spawn_pending()) << value.dump();
  }
  EXPECT_FALSE(frame().is_handled);

  // The file name and the spawn flag arrive in one call. The label "PDF" on the placed card shows
  // that the name was taken in before the placement was made.
  tool.configure(json{{"fileName", "Plan.PDF"}, {"spawn", true}});
  tool.configure(json{{"spawn", false}});
  EXPECT_TRUE(tool.spawn_pending()) << "false does not withdraw a pending placement";
  // update() carries out the pending placement and clears it, so the next frame has nothing to
  // handle.
  const json card = placed_card(frame());
  EXPECT_EQ(card["x"], 300.0);
  EXPECT_EQ(card["y"], -40.0);
  EXPECT_EQ(card["label"], "PDF");
  EXPECT_FALSE(frame().is_handled) << "one placement per spawn";
}

TEST_F(FileToolCalls, OtherEventsAreNotHandledAndEscapeHandsOver) {
  // A default PointerDown places a card, as the tests above rely on; changing the button alone
  // must be enough to stop that.
  te::PointerDown secondary;
  secondary.button = 2;
  te::KeyDown other;
  other.code = "KeyA";
  other.key = "a";
  for (const core::ToolEvent& e : {core::ToolEvent(secondary), core::ToolEvent(te::PointerMove{}),
                                   core::ToolEvent(te::PointerUp{}), core::ToolEvent(other)}) {
    const core::ToolResponse response = event(e);
    EXPECT_FALSE(response.is_handled);
    EXPECT_TRUE(response.spawn_requests.empty());
    // An unhandled event must also leave the active tool as it is, so the response names no tool.
    EXPECT_FALSE(response.activate_tool);
  }
  te::KeyDown escape;
  escape.code = "Escape";
  escape.key = "Escape";
  // Escape returns to the select tool as a placement does, but with no element in the response.
  const core::ToolResponse response = event(escape);
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(response.activate_tool, "select");
  EXPECT_TRUE(response.spawn_requests.empty());
}

TEST_F(FileToolCalls, CursorIsACrosshairWhileActive) {
  // One context serves both calls. It refers to the fixture's interaction state, so the cursor can
  // be read there after each call.
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  tool.deactivate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
}

TEST(FileToolIdentity, TheRowBuildsTheToolAndTheLateSystem) {
  auto set = builtin::load_plugins();
  // The tests that follow dereference the set, so a failed load has to end the test here, with its
  // error text.
  ASSERT_TRUE(set) << set.error();
  const core::Tool* found = nullptr;
  for (const auto& tool : set->tools) {
    if (tool->id() == "file") found = tool.get();
  }
  ASSERT_NE(found, nullptr);
  // The id alone could belong to another type, so the cast checks that the tool found is a
  // FileTool.
  EXPECT_NE(found->as<FileTool>(), nullptr);
  EXPECT_EQ(found->icon(), "file");
  EXPECT_FALSE(found->shortcut());
  bool has_system = false;
  // Late systems are held by their base type, so a dynamic_cast picks out the card system wherever
  // it stands in the list.
  for (const auto& system : set->late_systems) has_system = has_system || dynamic_cast<FileCardSystem*>(system.get());
  EXPECT_TRUE(has_system);
  EXPECT_NE(set->get("file"), nullptr);
}

}  // namespace
}  // namespace quillmere::plugins::file
