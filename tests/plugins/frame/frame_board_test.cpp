// Frames on a board built as the program builds one: members follow their frame and go with it, and a title
// typed through the select tool is one undo step of the frame.

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include <nlohmann/json.hpp>

#include "frame_board.hpp"
#include "quillmere/core/commands/world_command.hpp"
#include "quillmere/core/components/follower.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/text/display_text.hpp"
#include "quillmere/core/text/text_world.hpp"
#include "quillmere/plugins/frame/components.hpp"

namespace quillmere::plugins::frame {
namespace {

using core::Entity;
using nlohmann::json;
using std::chrono::milliseconds;
using testing::FrameBoard;
using testing::frame_json;
using testing::shape_json;

// An entity with no Transform gives a position far from any used here, so a comparison fails with
// a readable value instead of dereferencing null.
core::Vec2 position_of(const core::WorldContext& world, Entity entity) {
  const auto transform = world.get<core::Transform>(entity);
  return transform ? transform->position : core::Vec2{-1e9f, -1e9f};
}

TEST_F(FrameBoard, AShapeInsideAFrameFollowsItsMoveAndGoesWithIt) {
  // The frame spans x -200 to 200 and y -150 to 150. The shape is centred at (-100, -50) and spans
  // x -140 to -60 and y -80 to -20, wholly inside, which makes it a member once load() has run its
  // frames.
  const auto loaded = load({{frame_json(0, 0, 400, 300, "Plan")}, shape_json(-100, -50, 80, 60)});
  ASSERT_EQ(loaded.size(), 2u);
  const Entity outer = loaded[0];
  const Entity shape = loaded[1];
  // Membership is checked first because the next lines dereference the component. It is stored
  // twice: FrameContent names the frame, and Follower names the same entity as the leader to move
  // with.
  ASSERT_TRUE(host->world.world.has<FrameContent>(shape));
  EXPECT_EQ(host->world.get<FrameContent>(shape)->frame, outer);
  EXPECT_EQ(host->world.get<core::Follower>(shape)->leader, outer);

  // The frame's body away from the shape.
  drag({100, 80}, {160, 120});
  // The pointer moved by (60, 40). The frame goes from (0, 0) to (60, 40) and the shape from
  // (-100, -50) to (-40, -10), so the offset between them is kept.
  EXPECT_EQ(position_of(host->world, outer), (core::Vec2{60, 40}));
  EXPECT_EQ(position_of(host->world, shape), (core::Vec2{-40, -10}));
  EXPECT_EQ(host->world.get<FrameContent>(shape)->frame, outer) << "still inside";

  // An arrow key nudges the selected frame and its member alike.
  host->select_single(outer);
  // The nudge is one unit to the right, and the member, which is not selected, must take it once,
  // not twice.
  driver->key_down("ArrowRight", "ArrowRight");
  frame();
  EXPECT_EQ(position_of(host->world, outer), (core::Vec2{61, 40}));
  EXPECT_EQ(position_of(host->world, shape), (core::Vec2{-39, -10}));

  // The command names the frame alone; the shape has to go because it is a member.
  host->apply_commands({core::WorldCommand::Despawn{outer}});
  frame();
  EXPECT_FALSE(host->world.world.contains(outer));
  EXPECT_FALSE(host->world.world.contains(shape));
}

TEST_F(FrameBoard, TypingATitleIsOneCommitOfTheFrameThatUndoRestores) {
  const auto loaded = load({{frame_json(0, 0, 400, 300, "Old")}});
  ASSERT_EQ(loaded.size(), 1u);
  const Entity outer = loaded[0];
  // The title is an entity of its own. Its handle is kept so that the text can be read from the
  // same entity after the undo.
  const Entity title = *host->world.get<Frame>(outer)->title_entity;

  // The title band above the frame's top-left corner; a double click enters its text.
  press({-180, -170}, 1);
  release({-180, -170});
  press({-180, -170}, 2);
  release({-180, -170});
  frame();
  {
    // The braces end the use of this content before the keys below change the world.
    const auto content = core::text::text_box_content(host->world, title);
    ASSERT_TRUE(content && content->is_editing) << "the title is being edited";
  }
  // "Old" has three letters, so three presses empty it whether a press removes a selection or one
  // letter after the caret.
  for (int i = 0; i < 3; ++i) {
    driver->key_down("Delete", "Delete");
    frame_after(milliseconds(50));
  }
  for (const char* letter : {"P", "l", "a", "n"}) {
    driver->key_down(std::string("Key") + letter, letter);
    frame_after(milliseconds(50));
  }
  driver->key_down("Escape", "Escape");
  frame();
  // Escape ends the editing. The two long steps give a delayed commit time to come out, so the
  // count below would also catch a second one.
  frame_after(milliseconds(1000));
  frame_after(milliseconds(1000));

  EXPECT_EQ(host->world.get<Frame>(outer)->title, "Plan");
  const auto sent = commits();
  // Seven keys changed the text, yet they must arrive as a single commit, or undo would step back
  // through the typing.
  ASSERT_EQ(sent.size(), 1u) << json(sent).dump();
  const json& actions = sent[0]["actions"];
  const auto wire = host->world.mapped_wire_id(outer);
  ASSERT_TRUE(wire);
  std::size_t frame_sets = 0;
  for (const json& action : actions) {
    for (const char* side : {"forward", "inverse"}) {
      for (const json& command : action[side]) {
        // Both directions are checked, since undo uses the inverse commands. The title is a
        // separate entity in the world but must not be named in a commit. A command without an
        // entity key gives null here and fails the comparison too.
        EXPECT_EQ(command.value("entity", json()), *wire) << "only the frame is named: " << command.dump();
        // `side` is a C string, so it is made into a std::string to compare text and not pointers.
        // The inverse is left out of the count because it carries the old title.
        if (std::string(side) == "forward" && command["type"] == "set_component" &&
            command["component"]["type"] == "frame") {
          ++frame_sets;
          EXPECT_EQ(command["entity"], *wire);
          EXPECT_EQ(command["component"]["title"], "Plan");
        }
      }
    }
  }
  EXPECT_EQ(frame_sets, 1u) << actions.dump();

  ASSERT_TRUE(host->undo());
  frame();
  EXPECT_EQ(host->world.get<Frame>(outer)->title, "Old");
  // Undo puts back the frame's record, and the text shown by the title entity has to follow it.
  EXPECT_EQ(core::text::blocks_to_plain_text(core::text::text_box_content(host->world, title)->blocks), "Old");
  frame_after(milliseconds(1000));
  // The first commit is the typing and the second is the undo. The second of waiting before this
  // gives a system that answered the restored title with a commit of its own time to be caught.
  EXPECT_EQ(commits().size(), 2u) << "the undo's own commit, and no step from the system";
}

}  // namespace
}  // namespace quillmere::plugins::frame
