// The placement tool called directly: its settings, clicks and drags, the preview, Escape and the buttons
// it leaves alone.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "quillmere/core/interaction/preview_item.hpp"
#include "support/tool_calls.hpp"
#include "tool/animation_tool.hpp"

namespace quillmere::plugins::animation {
namespace {

using nlohmann::json;
namespace te = core::tool_event;

// The event helpers put the pointer into `input` before sending the event, because the events they
// build carry no position: the tool reads it from the input. Changing that order would make the
// tool see the previous point.
class AnimationToolCalls : public kavelo::testing::ToolCalls<AnimationTool> {
 protected:
  // Without a document the tool swallows a press and starts no drag, so most tests need one set
  // from the start.
  AnimationToolCalls() { tool.configure({{"filePath", "Paper_plane.json"}}); }

  core::ToolResponse press_at(float x, float y, std::uint16_t button = 0) {
    input.world_position = {x, y};
    return event(press(button));
  }
  // A move carries the set of buttons held down as bits, while a press and a release carry the
  // index of one button, where 0 is the primary one.
  core::ToolResponse move_to(float x, float y, std::uint16_t buttons = te::primary_button_bit) {
    input.world_position = {x, y};
    te::PointerMove move;
    move.buttons = buttons;
    return event(move);
  }
  core::ToolResponse release_at(float x, float y, std::uint16_t button = 0) {
    input.world_position = {x, y};
    te::PointerUp up;
    up.button = button;
    return event(up);
  }
  core::ToolResponse drag(float x0, float y0, float x1, float y1) {
    press_at(x0, y0);
    move_to(x1, y1);
    return release_at(x1, y1);
  }

  // The one record of a placement, which selects the element, edits nothing and hands over to "select".
  static json placed(const core::ToolResponse& response) {
    // These checks do not stop the helper, since a function that returns a value cannot use the
    // ASSERT macros. The sizes are therefore tested by hand before the first element is taken, and
    // a bad response gives a null record.
    EXPECT_TRUE(response.is_handled);
    EXPECT_EQ(response.activate_tool, "select");
    EXPECT_TRUE(response.commands.empty());
    if (response.spawn_requests.size() != 1 || response.spawn_requests[0].components.size() != 1) {
      ADD_FAILURE() << "not one spawn of one record";
      return json();
    }
    const core::SpawnRequest& spawn = response.spawn_requests[0];
    EXPECT_TRUE(spawn.select);
    EXPECT_FALSE(spawn.begin_editing);
    EXPECT_FALSE(spawn.source);
    return spawn.components[0];
  }
  // Lists just the keys the tool writes. The numbers used in the tests are exact in a float, so
  // they can be compared with these doubles without a tolerance.
  static json record(double x, double y, double size) {
    return json{{"type", "animation"}, {"x", x}, {"y", y}, {"size", size}, {"filePath", "Paper_plane.json"}};
  }
};

TEST_F(AnimationToolCalls, ItIsTheAnimationToolWithoutAShortcut) {
  EXPECT_EQ(tool.id(), "animation");
  EXPECT_EQ(tool.icon(), "animation");
  EXPECT_FALSE(tool.shortcut());
  // A tool that was never configured has an empty path, unlike the fixture's.
  EXPECT_EQ(AnimationTool{}.file_path(), "");
}

TEST_F(AnimationToolCalls, PlacementsByClickAndDrag) {
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
    json expected;
  };
  // Up to and including 20 on both axes counts as a click: 200 at the release point. Past that on
  // either axis, the longer side becomes the size and the middle of the drag the position. From
  // (0, 0) to (10, 25), y is past 20, so the size is 25 and the centre (5, 12.5).
  const Case cases[] = {
      {"a click places 200 at the point", 40, -15, 40, -15, record(40, -15, 200)},
      {"within 20 on both axes it is a click at the release point", 0, 0, 20, -20, record(20, -20, 200)},
      {"a drag takes the longer side, centred", 0, 0, 100, 30, record(50, 15, 100)},
      {"one axis past 20 is enough", 0, 0, 10, 25, record(5, 12.5, 25)},
      {"reversed, the same square", 100, 30, 0, 0, record(50, 15, 100)},
      {"just past 20", 0, 0, 20.5f, 0, record(10.25, 0, 20.5)},
  };
  // One tool goes through all the cases in turn, so state left over from one placement would show
  // up in the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(placed(drag(c.x0, c.y0, c.x1, c.y1)), c.expected);
    EXPECT_FALSE(tool.dragging());
    EXPECT_EQ(interaction.cursor, core::CursorKind{core::CursorKind::Named::Default});
  }
}

TEST_F(AnimationToolCalls, ThePreviewIsTheRawRectangleAndGoesAfterTheRelease) {
  // An item put in beforehand, so that the empty list after the frame means something.
  interaction.push_preview_item(core::preview::FaintRect{1, 2, 3, 4});
  frame();
  EXPECT_TRUE(interaction.preview_items.empty()) << "idle, the tool shows nothing";
  press_at(100, 30);
  move_to(0, 0);
  EXPECT_FALSE(frame().is_handled);
  // The corners are sorted, from the smallest x and y to the largest, though the drag ran
  // backwards. The preview shows the rectangle as dragged, 100 by 30, whereas the placement would
  // be a square of 100.
  EXPECT_EQ(interaction.preview_items, (std::vector<core::PreviewItem>{core::preview::FaintRect{0, 0, 100, 30}}));
  // With x not a number, the press point's 100 serves as both edges, and y runs from 30 to 50. The
  // preview keeps finite corners.
  move_to(std::numeric_limits<float>::quiet_NaN(), 50);
  frame();
  EXPECT_EQ(interaction.preview_items, (std::vector<core::PreviewItem>{core::preview::FaintRect{100, 30, 100, 50}}))
      << "a NaN coordinate gives way to the other";
  release_at(10, 50);
  frame();
  EXPECT_TRUE(interaction.preview_items.empty());
}

TEST_F(AnimationToolCalls, EscapeLeavesForSelectAndPlacesNothing) {
  press_at(0, 0);
  move_to(80, 80);
  const core::ToolResponse escaped = event(key("Escape"));
  EXPECT_TRUE(escaped.is_handled);
  EXPECT_EQ(escaped.activate_tool, "select");
  EXPECT_TRUE(escaped.spawn_requests.empty());
  EXPECT_FALSE(tool.dragging());
  EXPECT_FALSE(release_at(80, 80).is_handled) << "the drag is over";

  // Escape also leaves the tool when no drag is running.
  const core::ToolResponse idle = event(key("Escape"));
  EXPECT_TRUE(idle.is_handled);
  EXPECT_EQ(idle.activate_tool, "select");
  EXPECT_FALSE(event(key("Enter")).is_handled);
}

TEST_F(AnimationToolCalls, OnlyThePrimaryButtonDrags) {
  EXPECT_FALSE(press_at(5, 5, 2).is_handled);
  EXPECT_FALSE(tool.dragging());
  EXPECT_FALSE(move_to(50, 50).is_handled) << "no drag to move";
  press_at(0, 0);
  // No button is held during this move, so the tool ignores it and the drag goes on with its old
  // end.
  EXPECT_FALSE(move_to(300, 300, 0).is_handled);
  EXPECT_EQ(tool.end(), (core::Vec2{0, 0})) << "a move without the primary button keeps the end";
  // Releasing another button does not end the drag, which still waits for the primary one.
  EXPECT_FALSE(release_at(0, 0, 2).is_handled);
  EXPECT_TRUE(tool.dragging());
  EXPECT_EQ(placed(release_at(10, -10)), record(10, -10, 200)) << "placed at the release point, not the press point";
}

TEST_F(AnimationToolCalls, OnlyATextFilePathChangesTheDocument) {
  // A number, an array and an object without the key are all passed over, and the earlier document
  // stays.
  tool.configure({{"filePath", 7}});
  tool.configure(json::array({"x.json"}));
  tool.configure(json::object());
  EXPECT_EQ(tool.file_path(), "Paper_plane.json");
  tool.configure({{"filePath", "laughing cat.json"}});
  EXPECT_EQ(tool.file_path(), "laughing cat.json");

  // An empty text is still text, so it is taken and leaves the tool without a document. The press
  // is then handled, so nothing else acts on it, but no drag starts and the release has nothing to
  // end.
  tool.configure({{"filePath", ""}});
  const core::ToolResponse swallowed = press_at(10, 10);
  EXPECT_TRUE(swallowed.is_handled);
  EXPECT_TRUE(swallowed.spawn_requests.empty());
  EXPECT_FALSE(swallowed.activate_tool);
  EXPECT_FALSE(tool.dragging());
  EXPECT_FALSE(release_at(10, 10).is_handled);
}

TEST_F(AnimationToolCalls, TheCursorIsACrosshairWhileActiveAndDeactivateEndsADrag) {
  // Built on the fixture's own members, so the cursor the tool sets can be read back from
  // `interaction`.
  core::ToolCallContext context{world, input, behaviors, interaction};
  tool.activate(context);
  EXPECT_EQ(interaction.cursor, core::CursorKind{core::CursorKind::Named::Crosshair});
  press_at(0, 0);
  tool.deactivate(context);
  EXPECT_FALSE(tool.dragging());
  EXPECT_EQ(interaction.cursor, core::CursorKind{core::CursorKind::Named::Default});
}

}  // namespace
}  // namespace quillmere::plugins::animation
