// The sticky-note tool on its own: where a click or a drag places a note or a stack, the outline shown while
// dragging, what Escape and deactivation abandon, and how the application's settings configure it.

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/core/interaction/tool.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/plugins/sticker/tool/sticker_tool.hpp"

namespace quillmere::plugins::sticker {
namespace {

namespace te = core::tool_event;
using nlohmann::json;

// A tool with the world, input and interaction state a host hands it; pointer events carry world points.
class StickerToolInput : public ::testing::Test {
 protected:
  // The event structs hold only buttons, modifiers and keys, so the point has to be in the shared
  // input before the context is built. It stays there afterwards, which lets key() send its event
  // from wherever the pointer last was.
  core::ToolResponse send(const core::ToolEvent& event, core::Vec2 at) {
    input.world_position = at;
    core::ToolCallContext context{world, input, behaviors, interaction, nullptr, nullptr};
    return tool.handle_event(event, context);
  }
  core::ToolResponse down(float x, float y, std::uint16_t button = 0) {
    // The mask gives the held buttons as bits, one per button number: button 0 becomes 1 and
    // button 2 becomes 4.
    return send(te::PointerDown{.button = button, .buttons = static_cast<std::uint16_t>(1u << button), .modifiers = {}}, {x, y});
  }
  // The default mask of 1 means the primary button is still held, as during a drag. Passing 0
  // plays a pointer that moves after its release went unseen.
  core::ToolResponse move(float x, float y, std::uint16_t buttons = 1) { return send(te::PointerMove{.buttons = buttons, .modifiers = {}}, {x, y}); }
  core::ToolResponse up(float x, float y, std::uint16_t button = 0) { return send(te::PointerUp{.button = button, .modifiers = {}}, {x, y}); }
  core::ToolResponse key(const char* name) { return send(te::KeyDown{.modifiers = {}, .code = name, .key = name}, input.world_position); }

  // Press, one move, release: what the tool places for that gesture.
  std::optional<json> gesture(core::Vec2 from, core::Vec2 to) {
    // The answers to the press and the move are dropped here because the element to place comes
    // with the release. The outline tests check those two steps.
    down(from.x, from.y);
    move(to.x, to.y);
    const core::ToolResponse response = up(to.x, to.y);
    // These checks are EXPECT because gtest's ASSERT macros return without a value, which a
    // function returning an optional cannot do.
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, std::optional<std::string>("select"));
    // Anything but one request with one component yields nullopt, which keeps the indexing below
    // in range. Callers therefore assert on the result before they read it.
    if (response.spawn_requests.size() != 1 || response.spawn_requests[0].components.size() != 1) return std::nullopt;
    EXPECT_FALSE(response.spawn_requests[0].select);
    EXPECT_FALSE(response.spawn_requests[0].begin_editing);
    EXPECT_TRUE(response.commands.empty());
    return response.spawn_requests[0].components[0];
  }

  const core::PolylinePreview* outline() const { return core::polyline_preview(interaction); }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
  StickerTool tool;
};

TEST_F(StickerToolInput, AClickPlacesTheDefaultNoteAtTheReleasePoint) {
  const auto placed = gesture({100, 50}, {100, 50});
  ASSERT_TRUE(placed);
  // The whole object is compared, so an extra or missing key fails too. The empty author fields
  // are expected to be written, not left out.
  EXPECT_EQ(*placed, (json{{"type", "sticker"}, {"x", 100.0}, {"y", 50.0}, {"width", 160.0}, {"height", 180.0},
                           {"color", "#FFF7AE"}, {"authorUserId", ""}, {"authorDisplayName", ""}}));
  EXPECT_FALSE(tool.pressing);
  EXPECT_EQ(outline(), nullptr);
}

// The expected x and y are the centre of the placed element, not its corner. After a click the
// centre is the release point; after a drag it lies half the final size away from the press point,
// on the side dragged towards.
TEST_F(StickerToolInput, PlacementTable) {
  struct Case {
    const char* name;
    bool stacks;
    core::Vec2 from;
    core::Vec2 to;
    const char* type;
    double x, y, width, height;
  };
  // A drag has to pass 20 on both axes, so (25, 15) is still a click. A note keeps 160 to 180:
  // dragging 300 across gives 300 × 180 / 160 = 337.5 down, centred at (150, 168.75). A stack is
  // square on the longer side: (-40, -90) gives 90 by 90, centred at (-45, -45).
  const Case cases[] = {
      {"a stack click", true, {-30, 40}, {-30, 40}, "sticker-stack", -30, 40, 176, 176},
      {"a note drag right and a little down grows by the width", false, {0, 0}, {300, 50}, "sticker", 150, 168.75, 300, 337.5},
      {"a stack drag up and left", true, {0, 0}, {-40, -90}, "sticker-stack", -45, -45, 90, 90},
      {"(25, 15) is a click at the release point", false, {0, 0}, {25, 15}, "sticker", 25, 15, 160, 180},
      {"exactly 20 across is a click", false, {0, 0}, {20, 100}, "sticker", 20, 100, 160, 180},
      {"exactly 20 down is a click", false, {0, 0}, {100, 20}, "sticker", 100, 20, 160, 180},
      {"21 × 21 is a drag of the default proportions", false, {10, 10}, {31, 31}, "sticker", 20.5, 21.8125, 21,
       23.625},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tool for each row keeps the mode and press state of the row before from leaking in.
    // The world and interaction state are shared by all rows.
    tool = c.stacks ? StickerTool::stack_tool() : StickerTool{};
    const auto placed = gesture(c.from, c.to);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->at("type"), c.type);
    EXPECT_NEAR(placed->at("x").get<double>(), c.x, 1e-3);
    EXPECT_NEAR(placed->at("y").get<double>(), c.y, 1e-3);
    EXPECT_NEAR(placed->at("width").get<double>(), c.width, 1e-3);
    EXPECT_NEAR(placed->at("height").get<double>(), c.height, 1e-3);
  }
}

TEST_F(StickerToolInput, TheOutlineFollowsTheDragAndGoesOnRelease) {
  // A colour unlike the default shows that the outline takes the tool's own preview colour.
  tool.preview_color = {0.1f, 0.2f, 0.3f, 1.0f};
  ASSERT_TRUE(down(10, 20).is_handled);
  ASSERT_NE(outline(), nullptr);
  EXPECT_EQ(outline()->points, (std::vector<core::Vec2>(4, core::Vec2{10, 20}))) << "one point four times";
  EXPECT_TRUE(outline()->closed);
  EXPECT_EQ(outline()->width, 2.0f);
  EXPECT_EQ(outline()->color, (utils::Color{0.1f, 0.2f, 0.3f, 1.0f}));
  EXPECT_TRUE(tool.pressing);

  // The pointer goes 160 across but only 90 down. The height follows the width, 160 × 180 / 160 =
  // 180, so the lower edge is at 20 + 180 = 200 and not under the pointer at 110.
  ASSERT_TRUE(move(10 + 160, 20 + 90).is_handled);
  ASSERT_NE(outline(), nullptr);
  // The corners start at the press point and go round by way of the horizontal neighbour, so their
  // order matters to this comparison.
  EXPECT_EQ(outline()->points, (std::vector<core::Vec2>{{10, 20}, {170, 20}, {170, 200}, {10, 200}}));

  EXPECT_TRUE(up(170, 110).is_handled);
  EXPECT_EQ(outline(), nullptr);
}

TEST_F(StickerToolInput, OtherEventsAreNotTheTools) {
  EXPECT_FALSE(move(5, 5).is_handled) << "a move without a press";
  EXPECT_FALSE(up(5, 5).is_handled) << "a release without a press";
  EXPECT_FALSE(down(5, 5, 2).is_handled) << "the secondary button";
  EXPECT_FALSE(tool.pressing);
  // From here on a press is in progress. The refused events below must leave it standing, which
  // the later check of pressing confirms.
  ASSERT_TRUE(down(5, 5).is_handled);
  EXPECT_FALSE(move(50, 50, 0).is_handled) << "a move with no button held";
  EXPECT_FALSE(up(50, 50, 2).is_handled) << "releasing another button";
  EXPECT_TRUE(tool.pressing);
  EXPECT_FALSE(key("KeyA").is_handled) << "another key";
  core::ToolCallContext context{world, input, behaviors, interaction, nullptr, nullptr};
  EXPECT_FALSE(tool.update(context).is_handled) << "nothing per frame";
}

TEST_F(StickerToolInput, EscapeMidDragAbandonsItForTheSelectTool) {
  down(0, 0);
  move(200, 200);
  const core::ToolResponse response = key("Escape");
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(response.activate_tool, std::optional<std::string>("select"));
  EXPECT_TRUE(response.spawn_requests.empty());
  EXPECT_TRUE(response.commands.empty());
  EXPECT_EQ(outline(), nullptr);
  EXPECT_FALSE(tool.pressing);
  // Escape has already cleared the press, so this release meets the same refusal as one that had
  // no press before it.
  EXPECT_FALSE(up(200, 200).is_handled) << "the release that follows places nothing";
}

TEST_F(StickerToolInput, DeactivationClearsThePressAndTheOutline) {
  down(0, 0);
  move(100, 100);
  core::ToolCallContext context{world, input, behaviors, interaction, nullptr, nullptr};
  // The host can switch tools in mid-drag. Without this cleanup the outline would remain in the
  // shared interaction state after the tool has gone.
  tool.deactivate(context);
  EXPECT_FALSE(tool.pressing);
  EXPECT_EQ(outline(), nullptr);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
}

TEST(StickerToolStart, TheTwoInstancesStartAsTheyAreRegistered) {
  const StickerTool notes;
  EXPECT_EQ(notes.id(), "sticker");
  EXPECT_EQ(notes.icon(), "sticker");
  EXPECT_EQ(notes.color, "#FFF7AE");
  // The starting preview is the default colour text to three decimals: F7 is 247 / 255 ≈ 0.969 and
  // AE is 174 / 255 ≈ 0.682.
  EXPECT_EQ(notes.preview_color, (utils::Color{1.0f, 0.969f, 0.682f, 1.0f}));
  EXPECT_TRUE(notes.author_user_id.empty());
  EXPECT_TRUE(notes.author_display_name.empty());
  EXPECT_EQ(notes.preview_width, 2.0f);
  EXPECT_FALSE(notes.pressing);
  EXPECT_FALSE(notes.stack_mode);
  EXPECT_EQ(notes.press_point, (core::Vec2{0, 0}));
  EXPECT_FALSE(notes.shortcut());

  const StickerTool stacks = StickerTool::stack_tool();
  EXPECT_EQ(stacks.id(), "sticker-stack");
  EXPECT_EQ(stacks.icon(), "sticker");
  EXPECT_TRUE(stacks.stack_mode);
}

TEST(StickerToolSettings, ModeFollowsEveryConfigureOnTheNoteToolOnly) {
  StickerTool notes;
  notes.configure(json{{"mode", "stack"}});
  EXPECT_TRUE(notes.stack_mode);
  notes.configure(json{{"color", "#FFFFFF"}});
  EXPECT_FALSE(notes.stack_mode) << "a configure without \"mode\" goes back to notes";

  StickerTool stacks = StickerTool::stack_tool();
  // A tool made by stack_tool() stays a stack tool whether the settings ask for notes or give no
  // mode at all.
  stacks.configure(json{{"mode", "note"}});
  EXPECT_TRUE(stacks.stack_mode);
  stacks.configure(json::object());
  EXPECT_TRUE(stacks.stack_mode);
}

TEST(StickerToolSettings, AuthorsAreRewrittenEachTime) {
  StickerTool tool;
  // The blanks and the tab around the name are trimmed off before it is stored.
  tool.configure(json{{"authorUserId", "u-1"}, {"authorDisplayName", "  Анна \t"}});
  EXPECT_EQ(tool.author_user_id, "u-1");
  EXPECT_EQ(tool.author_display_name, "Анна");
  tool.configure(json{{"authorUserId", 42}});
  EXPECT_EQ(tool.author_user_id, "") << "a number is no user id";
  EXPECT_EQ(tool.author_display_name, "") << "an absent name empties it";
}

TEST(StickerToolSettings, TheColourTextIsKeptAndItsPreviewReadAsTheNoteReadsIt) {
  struct Case {
    const char* text;
    utils::Color preview;
  };
  // This colour matches none of the readable rows, so finding it afterwards means that configure
  // left the preview alone.
  const utils::Color kept{0.25f, 0.5f, 0.75f, 1.0f};
  // The leading # is optional and the hex digits may be in either case. An alpha pair is accepted
  // but ignored, so the preview stays opaque. Text that cannot be read, such as a word, a doubled
  // # or nine digits, leaves the preview as it was.
  const Case cases[] = {
      {"#00ff7f", {0.0f, 1.0f, 127.0f / 255.0f, 1.0f}},
      {"00FF7F", {0.0f, 1.0f, 127.0f / 255.0f, 1.0f}},
      {"#FFF7AE80", {1.0f, 247.0f / 255.0f, 174.0f / 255.0f, 1.0f}},
      {"red", kept},
      {"#", kept},
      {"##00ff7f", kept},
      {"#FFFFFFFFF", kept},
      {"#123456789012345678901234567890", kept},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StickerTool tool;
    tool.preview_color = kept;
    tool.configure(json{{"color", c.text}});
    EXPECT_EQ(tool.color, c.text) << "the text goes into the elements as given";
    EXPECT_EQ(tool.preview_color, c.preview);
  }
  StickerTool tool;
  // Unlike the author fields, which a wrong type empties, the colour keeps its earlier value here.
  tool.configure(json{{"color", 0xFF0000}});
  EXPECT_EQ(tool.color, "#FFF7AE") << "a number is no colour text";
}

TEST_F(StickerToolInput, PlacedElementsCarryTheConfiguredColourAndAuthor) {
  // The word "red" has no readable preview, yet it must reach the element unchanged. The stack
  // mode comes from the settings this time, not from stack_tool().
  tool.configure(json{{"color", "red"}, {"mode", "stack"}, {"authorUserId", "u-9"}, {"authorDisplayName", "Борис"}});
  const auto placed = gesture({0, 0}, {0, 0});
  ASSERT_TRUE(placed);
  EXPECT_EQ(placed->at("type"), "sticker-stack");
  EXPECT_EQ(placed->at("color"), "red");
  EXPECT_EQ(placed->at("authorUserId"), "u-9");
  EXPECT_EQ(placed->at("authorDisplayName"), "Борис");
}

}  // namespace
}  // namespace quillmere::plugins::sticker
