// The frame tool: drags that draw frames, presets armed by its settings and placed by a click or at the view
// centre, Escape, activation, and its answers carried out by the host with the built-in set.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "frame_board.hpp"
#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/ecs/world_context.hpp"
#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/preview_item.hpp"
#include "quillmere/core/interaction/tool_event.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "quillmere/plugins/frame/components.hpp"
#include "tool/frame_tool.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Vec2;
using nlohmann::json;
namespace te = core::tool_event;

// Calls the tool directly, without a host, so a test sees the bare response before anything acts
// on it. Tool, input and interaction state last for the whole test, so what one call leaves behind
// is what the next one finds, and the order of calls matters.
class FrameToolCalls : public ::testing::Test {
 protected:
  core::ToolResponse send(const core::ToolEvent& event, Vec2 at) {
    // The pointer events carry buttons and modifiers but no place, so the position must be in the
    // input state before the tool is called. It stays there afterwards, which lets escape() pass
    // the current position back unchanged.
    input.world_position = at;
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.handle_event(event, context);
  }
  core::ToolResponse down(Vec2 at, std::uint16_t button = 0) { return send(te::PointerDown{.button = button, .modifiers = {}}, at); }
  core::ToolResponse move(Vec2 at) { return send(te::PointerMove{.buttons = 1, .modifiers = {}}, at); }
  core::ToolResponse up(Vec2 at, std::uint16_t button = 0) { return send(te::PointerUp{.button = button, .modifiers = {}}, at); }
  core::ToolResponse escape() { return send(te::KeyDown{.modifiers = {}, .code = "Escape", .key = "Escape"}, input.world_position); }
  core::ToolResponse drag(Vec2 from, Vec2 to) {
    down(from);
    move(to);
    return up(to);
  }
  core::ToolResponse frame() {
    core::ToolCallContext context{world, input, behaviors, interaction};
    return tool.update(context);
  }
  void activate() {
    core::ToolCallContext context{world, input, behaviors, interaction};
    tool.activate(context);
  }
  void deactivate() {
    core::ToolCallContext context{world, input, behaviors, interaction};
    tool.deactivate(context);
  }

  // The one preview outline the tool shows, or none.
  std::optional<core::preview::RotatedOutline> outline() const {
    if (interaction.preview_items.size() != 1) return std::nullopt;
    const auto* item = std::get_if<core::preview::RotatedOutline>(&interaction.preview_items[0]);
    return item ? std::optional(*item) : std::nullopt;
  }

  // The one created frame's JSON; empty when the response creates none.
  static json created(const core::ToolResponse& response) {
    // Two requests, or one request with two components, also give the null value. A lookup such as
    // created(...)["title"] on it yields null, so the comparison fails instead of throwing.
    if (response.spawn_requests.size() != 1 || response.spawn_requests[0].components.size() != 1) return json();
    return response.spawn_requests[0].components[0];
  }

  FrameTool tool;
  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::InteractionState interaction;
};

// A drawn frame is described by its centre and size: corners (100, 100) and (300, 250) give x =
// (100 + 300) / 2 = 200, y = 175, width 200 and height 150. The second drag uses the same tool, so
// its title shows the counter going on.
TEST_F(FrameToolCalls, ADragDrawsAFrameOfItsSizeAndHandsOverToSelect) {
  down({100, 100});
  move({200, 180});
  EXPECT_EQ(outline(), (core::preview::RotatedOutline{0.0f, 100, 100, 200, 180}));
  move({300, 250});
  const core::ToolResponse response = up({300, 250});
  EXPECT_TRUE(response.is_handled);
  EXPECT_EQ(created(response), (json{{"type", "frame"}, {"x", 200.0}, {"y", 175.0}, {"width", 200.0},
                                     {"height", 150.0}, {"title", "Frame 1"}}));
  EXPECT_FALSE(response.spawn_requests[0].select);
  EXPECT_FALSE(response.spawn_requests[0].begin_editing);
  EXPECT_TRUE(response.commands.empty());
  EXPECT_EQ(response.activate_tool, "select");
  EXPECT_FALSE(response.zoom_rect);
  EXPECT_TRUE(interaction.preview_items.empty());
  EXPECT_EQ(created(drag({0, 0}, {50, 50}))["title"], "Frame 2");
}

TEST_F(FrameToolCalls, DragsInEveryDirectionGiveTheSameFrame) {
  const json forwards = created(drag({100, 100}, {300, 250}));
  // A new tool starts its titles at "Frame 1" again. Without the reset the second title would
  // differ and the whole-object comparison would fail even with equal geometry.
  tool = FrameTool();
  const json backwards = created(drag({300, 250}, {100, 100}));
  tool = FrameTool();
  const json crossed = created(drag({300, 100}, {100, 250}));
  EXPECT_EQ(backwards, forwards);
  EXPECT_EQ(crossed, forwards);
}

// Each side is judged on its own: 10 by 200 and 200 by 10 are both refused, while 20 by 20 passes.
// A refused release is still handled and ends the drag, but it names no next tool, so the user can
// draw again at once.
TEST_F(FrameToolCalls, ASmallDragCreatesNothing) {
  const core::ToolResponse narrow = drag({0, 0}, {10, 200});
  EXPECT_TRUE(narrow.is_handled);
  EXPECT_TRUE(narrow.spawn_requests.empty());
  EXPECT_FALSE(narrow.activate_tool);
  EXPECT_FALSE(tool.dragging());
  EXPECT_TRUE(drag({0, 0}, {200, 10}).spawn_requests.empty());
  EXPECT_EQ(created(drag({0, 0}, {20, 20}))["title"], "Frame 1") << "nothing counted";
}

// The numbers tell the possible starts apart. From the press at (100, 100) the frame is 200 wide
// with its centre at x = 200; a start at (0, 0), kept from the first press or taken from the
// button 2 press, would give a width of 300 and x = 150.
TEST_F(FrameToolCalls, ASecondPressRestartsTheDragAndOtherButtonsDoNotEndIt) {
  down({0, 0});
  move({500, 500});
  down({100, 100});
  move({300, 250});
  EXPECT_FALSE(down({0, 0}, 2).is_handled);
  EXPECT_FALSE(up({300, 250}, 2).is_handled);
  EXPECT_TRUE(tool.dragging());
  const json frame = created(up({300, 250}));
  EXPECT_EQ(frame["x"], 200.0);
  EXPECT_EQ(frame["width"], 200.0);
  EXPECT_FALSE(up({300, 250}).is_handled) << "a release without a drag";
}

TEST_F(FrameToolCalls, AnArmedPresetFollowsThePointerAndAClickPlacesIt) {
  tool.configure(json{{"size", "16:9"}});
  ASSERT_EQ(tool.size_preset(), FrameSizePreset::Widescreen);
  EXPECT_TRUE(tool.landscape());
  EXPECT_TRUE(move({1000, 1000}).is_handled);
  // The preset is 960 by 540 with the pointer at its centre, so the outline runs from 1000 - 480 =
  // 520 to 1480 across and from 730 to 1270 down.
  EXPECT_EQ(outline(), (core::preview::RotatedOutline{0.0f, 520, 730, 1480, 1270}));
  // No move comes before the click, so the frame must take its centre from the press and not from
  // the last outline. The JSON carries preset and orientation in place of a width and height.
  const core::ToolResponse response = down({10, 20});
  EXPECT_EQ(created(response), (json{{"type", "frame"}, {"x", 10.0}, {"y", 20.0}, {"title", "Frame 1"},
                                     {"sizePreset", "16:9"}, {"orientation", "landscape"}}));
  EXPECT_TRUE(response.spawn_requests[0].select);
  EXPECT_FALSE(response.spawn_requests[0].begin_editing);
  EXPECT_EQ(response.activate_tool, "select");
  EXPECT_FALSE(response.zoom_rect) << "no focus asked";
  EXPECT_TRUE(interaction.preview_items.empty());
  EXPECT_FALSE(tool.size_preset());
}

// Each preset brings its own orientation, portrait for a4 and letter and landscape for 4:3, and a
// valid orientation setting replaces it.
TEST_F(FrameToolCalls, TheSizeSettingArmsOnlyPresetsAndTheOrientationOverridesTheirs) {
  struct Case {
    const char* name;
    json settings;
    std::optional<FrameSizePreset> preset;
    bool landscape;
  };
  const Case cases[] = {
      {"a4 is portrait", {{"size", "a4"}}, FrameSizePreset::A4, false},
      {"a4 turned", {{"size", "a4"}, {"orientation", "landscape"}}, FrameSizePreset::A4, true},
      {"4:3 is landscape", {{"size", "4:3"}}, FrameSizePreset::Standard, true},
      {"1:1", {{"size", "1:1"}}, FrameSizePreset::Square, false},
      {"custom arms nothing", {{"size", "custom"}}, std::nullopt, false},
      {"names are exact", {{"size", "A4"}}, std::nullopt, false},
      {"an unknown orientation changes nothing", {{"size", "letter"}, {"orientation", "sideways"}},
       FrameSizePreset::Letter, false},
  };
  // Settings add to what a tool already holds, as the calls after the loop show, so each row needs
  // a fresh one.
  for (const Case& c : cases) {
    FrameTool fresh;
    fresh.configure(c.settings);
    EXPECT_EQ(fresh.size_preset(), c.preset) << c.name;
    EXPECT_EQ(fresh.landscape(), c.landscape) << c.name;
  }
  tool.configure(json{{"size", "a4"}, {"orientation", "landscape"}});
  // Landscape puts the 842 side across and the 595 side down, so the halves around the origin are
  // 421 and 297.5.
  move({0, 0});
  EXPECT_EQ(outline(), (core::preview::RotatedOutline{0.0f, -421, -297.5f, 421, 297.5f})) << "the wider side across";
  tool.configure(json{{"size", 5}});
  EXPECT_EQ(tool.size_preset(), FrameSizePreset::A4) << "a size that is no text changes nothing";
  tool.configure(json{{"size", "custom"}});
  EXPECT_FALSE(tool.size_preset());
  EXPECT_TRUE(tool.landscape()) << "custom leaves the orientation";
}

// The spawn is carried out by the next update, not by a pointer event. The zoom rectangle is the
// portrait frame itself, 595 by 842 around (50, -40), which is -247.5 to 347.5 across and -461 to
// 381 down.
TEST_F(FrameToolCalls, ASpawnPlacesThePresetAtTheViewCentreAndZoomsOntoIt) {
  input.view_center = {50, -40};
  tool.configure(json{{"size", "a4"}, {"spawn", true}, {"focus", true}});
  const core::ToolResponse response = frame();
  EXPECT_EQ(created(response), (json{{"type", "frame"}, {"x", 50.0}, {"y", -40.0}, {"title", "Frame 1"},
                                     {"sizePreset", "a4"}, {"orientation", "portrait"}}));
  ASSERT_TRUE(response.zoom_rect);
  EXPECT_EQ(*response.zoom_rect, (core::Rect{50 - 297.5f, -40 - 421.0f, 50 + 297.5f, -40 + 421.0f}));
  // One placement uses up preset, spawn and focus together. If preset and spawn stayed set, the
  // next update would create another frame.
  EXPECT_FALSE(tool.size_preset());
  EXPECT_FALSE(tool.spawn_pending());
  EXPECT_FALSE(tool.focus());
  EXPECT_TRUE(frame().spawn_requests.empty());
}

// The waiting request survives both the idle update and a drawn frame. The second configure names
// only a size, so the placement and the zoom that follow come from the spawn and focus flags of
// the first call.
TEST_F(FrameToolCalls, ASpawnWithoutPresetWaitsAndACustomPickStillDraws) {
  tool.configure(json{{"size", "custom"}, {"spawn", true}, {"focus", true}});
  EXPECT_FALSE(frame().is_handled);
  EXPECT_TRUE(tool.spawn_pending());
  EXPECT_EQ(created(drag({0, 0}, {100, 100}))["width"], 100.0);
  tool.configure(json{{"size", "1:1"}});
  const core::ToolResponse response = frame();
  EXPECT_EQ(created(response)["sizePreset"], "1:1");
  EXPECT_TRUE(response.zoom_rect);
}

// Escape is handled in two states, dragging and armed, and unhandled once neither is left.
// Deactivation in the middle of a drag must also remove the outline and reset the cursor, and a
// release after the next activation must find no drag.
TEST_F(FrameToolCalls, EscapeEndsADragOrDisarmsAndActivationStartsIdle) {
  activate();
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  down({0, 0});
  move({100, 100});
  EXPECT_TRUE(escape().is_handled);
  EXPECT_FALSE(tool.dragging());
  EXPECT_TRUE(interaction.preview_items.empty());
  EXPECT_FALSE(up({100, 100}).is_handled);

  tool.configure(json{{"size", "a4"}});
  move({0, 0});
  const core::ToolResponse disarmed = escape();
  EXPECT_TRUE(disarmed.is_handled);
  EXPECT_FALSE(disarmed.activate_tool) << "the host switches to select after an Escape";
  EXPECT_FALSE(tool.size_preset());
  EXPECT_TRUE(interaction.preview_items.empty());
  EXPECT_FALSE(escape().is_handled);

  down({0, 0});
  move({50, 50});
  deactivate();
  EXPECT_TRUE(interaction.preview_items.empty());
  EXPECT_EQ(interaction.cursor, core::CursorKind(core::CursorKind::Named::Default));
  activate();
  EXPECT_FALSE(tool.dragging());
  EXPECT_FALSE(up({50, 50}).is_handled);
  EXPECT_TRUE(created(drag({0, 0}, {40, 40})).is_object()) << "the next press starts a drag";
}

// ---- Through the host, with the built-in set ----

using testing::FrameBoard;

// The order is whatever the query gives, so callers must not take the last entry for the newest
// frame.
std::vector<core::Entity> frames_of(const core::WorldContext& world) {
  std::vector<core::Entity> frames;
  world.query<const Frame>().for_each([&](core::Entity entity, const Frame&) { frames.push_back(entity); });
  return frames;
}

Vec2 size_of(const core::WorldContext& world, core::Entity entity) {
  const auto box = world.get<core::BoundingBox>(entity);
  return box ? Vec2{box->max.x - box->min.x, box->max.y - box->min.y} : Vec2{};
}

TEST_F(FrameBoard, TheFrameToolsAnswersBecomeFramesEachOneUndoStep) {
  const std::size_t steps = host->history().undo_list().size();
  host->activate_tool("frame", json{{"size", "a4"}, {"spawn", true}, {"focus", true}});
  frame();
  frame();
  auto frames = frames_of(host->world);
  ASSERT_EQ(frames.size(), 1u);
  const core::Entity placed = frames[0];
  EXPECT_EQ(size_of(host->world, placed), (Vec2{595.0f, 842.0f}));
  EXPECT_EQ(host->world.get<Frame>(placed)->title, "Frame 1");
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{placed});
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_EQ(host->history().undo_list().size(), steps + 1);

  host->activate_tool("frame", json{{"size", "custom"}});
  frame();
  drag({1000, 0}, {1300, 200});
  frames = frames_of(host->world);
  ASSERT_EQ(frames.size(), 2u);
  const core::Entity drawn = frames[0] == placed ? frames[1] : frames[0];
  EXPECT_EQ(size_of(host->world, drawn), (Vec2{300.0f, 200.0f}));
  EXPECT_EQ(host->world.get<Frame>(drawn)->title, "Frame 2");
  EXPECT_EQ(host->tools.active(), "select");
  // Activating the tool adds nothing to the history: the two steps are the placed and the drawn
  // frame, and one undo removes only the later one.
  EXPECT_EQ(host->history().undo_list().size(), steps + 2);
  ASSERT_TRUE(host->undo());
  EXPECT_FALSE(host->world.world.contains(drawn));
  EXPECT_TRUE(host->world.world.contains(placed));

  host->activate_tool("frame", json{{"size", "letter"}});
  frame();
  driver->key("Escape");
  frame();
  EXPECT_EQ(host->tools.active(), "select") << "Escape hands an armed tool over to select";
  EXPECT_FALSE(host->tools.tool("frame")->as<FrameTool>()->size_preset());
}

}  // namespace
}  // namespace quillmere::plugins::frame
