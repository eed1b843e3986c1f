// The audio tool: its settings, its one-shot placements, Escape, and the component it writes.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/audio_element/tool/audio_tool.hpp"
#include "support/tool_calls.hpp"

namespace quillmere::plugins::audio_element {
namespace {

using nlohmann::json;
namespace te = core::tool_event;

// Feeds settings, input events and frames to the audio tool and checks the response each one
// returns. Settings build up inside the tool. A press then places a card at the pointer, while a
// spawn request waits for the next frame and uses the view centre. Either way the card comes back
// as a spawn request holding one component, which the helper here takes out after checking the
// handover to "select".
class AudioToolCalls : public kavelo::testing::ToolCalls<AudioTool> {
 protected:
  // The one component of a placement, which hands over to "select".
  static json placed_component(const core::ToolResponse& response) {
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, "select");
    // The counts are checked before indexing. A fatal assertion cannot be used in a function that
    // returns a value, so a failure is recorded and a null JSON value returned.
    if (response.spawn_requests.size() != 1 || response.spawn_requests[0].components.size() != 1) {
      ADD_FAILURE() << "not one spawn of one component";
      return json();
    }
    return response.spawn_requests[0].components[0];
  }
};

TEST_F(AudioToolCalls, ItIsTheAudioToolWithoutAShortcut) {
  EXPECT_EQ(tool.id(), "audio");
  EXPECT_EQ(tool.icon(), "audio");
  EXPECT_FALSE(tool.shortcut());
}

TEST_F(AudioToolCalls, SettingsChangeOnlyWhatTheyGiveInTheRightKind) {
  struct Case {
    const char* name;
    json settings;
    // Unset is not the same as empty: a blank address leaves it without a value.
    std::optional<std::string> url;
    std::string object_key;
    std::string filename;
    float duration;
  };
  // Spaces count only for the blank test: " a " is stored as given, not trimmed. A negative
  // duration becomes 0, but one of the wrong type is ignored.
  const Case cases[] = {
      {"nothing", json::object(), std::nullopt, "", "", 0},
      {"blank url ignored", {{"url", "   "}}, std::nullopt, "", "", 0},
      {"url kept with its spaces", {{"url", " a "}}, " a ", "", "", 0},
      {"url of the wrong kind", {{"url", 7}}, std::nullopt, "", "", 0},
      {"object key and file name", {{"object_key", "boards/b/k"}, {"filename", "Колокольчик.wav"}}, std::nullopt,
       "boards/b/k", "Колокольчик.wav", 0},
      {"duration", {{"duration", 3.5}}, std::nullopt, "", "", 3.5f},
      {"negative duration is 0", {{"duration", -5}}, std::nullopt, "", "", 0},
      {"duration as text unchanged", {{"duration", "5"}}, std::nullopt, "", "", 0},
      {"not an object", json::array({1, 2}), std::nullopt, "", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A tool of its own for each row, because settings last from one call to the next.
    AudioTool fresh;
    fresh.configure(c.settings);
    EXPECT_EQ(fresh.url(), c.url);
    EXPECT_EQ(fresh.object_key(), c.object_key);
    EXPECT_EQ(fresh.filename(), c.filename);
    EXPECT_EQ(fresh.duration(), c.duration);
  }
}

TEST_F(AudioToolCalls, LaterSettingsKeepWhatTheyDoNotGive) {
  tool.configure({{"url", "https://files/a.wav"}, {"object_key", "k"}, {"filename", "a.wav"}, {"duration", 5}});
  // Each bad value is dropped on its own and the earlier one stays. It is not reset to a default,
  // and the missing object key is kept as well.
  tool.configure({{"url", "   "}, {"duration", "7"}, {"filename", 3}});
  EXPECT_EQ(tool.url(), "https://files/a.wav");
  EXPECT_EQ(tool.object_key(), "k");
  EXPECT_EQ(tool.filename(), "a.wav");
  EXPECT_EQ(tool.duration(), 5.0f);
}

TEST_F(AudioToolCalls, APressPlacesTheCardUnderThePointer) {
  tool.configure({{"url", "https://files/a.wav"}, {"object_key", "k"}, {"filename", "a.wav"}, {"duration", 3}});
  input.world_position = {100, 50};
  const json component = placed_component(event(press()));
  // The pointer's position goes in unchanged as x and y, with no shift by half the card's size.
  EXPECT_EQ(component, (json{{"type", "audio.source"}, {"url", "https://files/a.wav"}, {"object_key", "k"},
                             {"filename", "a.wav"}, {"duration", 3.0}, {"width", 300.0}, {"height", 102.0},
                             {"x", 100.0}, {"y", 50.0}, {"zIndex", 1}}));
  EXPECT_EQ(tool.new_audio_element_components(100, 50), component);
}

TEST_F(AudioToolCalls, ASpawnPlacesOneCardAtTheViewCentreOnTheNextFrame) {
  tool.configure({{"url", "u"}, {"spawn", true}});
  tool.configure({{"spawn", true}});
  // Neither false nor a missing key withdraws a request already made.
  tool.configure({{"spawn", false}});
  tool.configure(json::object());
  // Set after the request on purpose: the centre is read when the frame runs, not when the spawn
  // is asked for.
  input.view_center = {-40, 25};
  const json component = placed_component(frame());
  EXPECT_EQ(component["x"], -40.0);
  EXPECT_EQ(component["y"], 25.0);
  const core::ToolResponse next = frame();
  EXPECT_FALSE(next.is_handled) << "two requests before a frame place one card";
  EXPECT_TRUE(next.spawn_requests.empty());
}

TEST_F(AudioToolCalls, WithoutAnAddressNothingIsPlaced) {
  // A press without an address is still handled, so it is used up, but the tool stays active and
  // nothing is spawned.
  const core::ToolResponse pressed = event(press());
  EXPECT_TRUE(pressed.is_handled);
  EXPECT_FALSE(pressed.activate_tool);
  EXPECT_TRUE(pressed.spawn_requests.empty());

  // The request is accepted without an address, which is looked at only when the frame comes. That
  // frame clears the request even though it places nothing, so an address set later does not make
  // a card appear by itself.
  tool.configure({{"spawn", true}});
  EXPECT_TRUE(tool.spawn_pending());
  const core::ToolResponse dropped = frame();
  EXPECT_FALSE(dropped.is_handled);
  EXPECT_TRUE(dropped.spawn_requests.empty());
  EXPECT_FALSE(tool.spawn_pending()) << "the request is used up";
}

TEST_F(AudioToolCalls, EscapeHandsOverOtherInputIsNotTheTools) {
  const core::ToolResponse escaped = event(key("Escape"));
  EXPECT_TRUE(escaped.is_handled);
  EXPECT_EQ(escaped.activate_tool, "select");
  EXPECT_TRUE(escaped.spawn_requests.empty());
  EXPECT_FALSE(event(key("ArrowLeft")).is_handled);
  // With an address set, a plain press would place a card, so the refusal below comes from the
  // button alone.
  tool.configure({{"url", "u"}});
  EXPECT_FALSE(event(press(2)).is_handled);
  EXPECT_FALSE(event(te::PointerMove{}).is_handled);
}

TEST_F(AudioToolCalls, TheCursorIsACrosshairWhileActive) {
  // The tool reaches the interaction state through this context, so the cursor it sets can be read
  // from the fixture's own member.
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind{core::CursorKind::Named::Crosshair});
  tool.deactivate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind{core::CursorKind::Named::Default});
}

}  // namespace
}  // namespace quillmere::plugins::audio_element
