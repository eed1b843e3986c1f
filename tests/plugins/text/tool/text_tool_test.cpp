// The text tool driven through the host's tool dispatch as pointer routing drives it: clicks, drags, other
// buttons, Escape and deactivation.

#include "tool/text_tool.hpp"

#include <nlohmann/json.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/core/text/text_box_content.hpp"
#include "quillmere/plugins/text/text_plugin.hpp"
#include "support/host_harness.hpp"

namespace {

namespace core = quillmere::core;
namespace pt = quillmere::plugins::text;
using kavelo::test::InputDriver;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;

// Builds new instances on each call because the options own the plug-in and the tool through
// unique_ptr. Two hosts can't share one set, and the drag test makes a host per case.
TestHostOptions text_options() {
  TestHostOptions options;
  options.plugins.push_back(std::make_unique<pt::TextPlugin>());
  options.extra_tools.push_back(std::make_unique<pt::TextTool>());
  return options;
}

// Each test starts with the text tool active and an empty event record, then checks the world, the
// interaction state and the recorded commits after driving the pointer.
class TextToolTest : public ::testing::Test {
 protected:
  TextToolTest() : host(text_options()), driver(*host) {
    // One screen pixel is one board unit, the board's origin at the canvas's top-left corner.
    host->place_view(640.0f, 360.0f, 1.0f);
    host->activate_tool("text", json::object());
    // Events from the setup are delivered first and then dropped. Clearing without the flush would
    // let pending ones turn up later among a test's commits.
    host->flush_events();
    host.recorder.clear();
  }

  std::vector<core::Entity> text_boxes() const {
    std::vector<core::Entity> boxes;
    for (auto [entity, content] : host->world.query<const core::text::TextBoxContent>()) {
      (void)content;
      boxes.push_back(entity);
    }
    return boxes;
  }
  // Null when no preview is up. The borrow ends with this call, so the tests ask again after each
  // input instead of keeping the pointer.
  const core::PolylinePreview* preview() const { return core::polyline_preview(*host->interaction.borrow()); }
  pt::TextTool& tool() { return *host->tools.tool("text")->as<pt::TextTool>(); }
  // Flushes first, since a commit still waiting in the queue would not yet be in the recorder.
  std::vector<core::UiEvent> commits() {
    host->flush_events();
    return host.recorder.named("world_commit");
  }

  // Must be declared before the driver: members are built in declaration order, and the driver is
  // constructed from *host.
  TestHost host;
  InputDriver driver;
};

TEST_F(TextToolTest, AClickMakesAOneLineBox200WideAndHandsOverToSelect) {
  driver.pointer_down(100.0f, 120.0f);
  driver.pointer_up(100.0f, 120.0f);
  const auto boxes = text_boxes();
  ASSERT_EQ(boxes.size(), 1u);
  const auto content = host->world.get<core::text::TextBoxContent>(boxes[0]);
  EXPECT_FLOAT_EQ(content->width, 200.0f);
  EXPECT_FALSE(content->height.has_value());
  EXPECT_FLOAT_EQ(content->font_size, 16.0f);
  const auto transform = host->world.get<core::Transform>(boxes[0]);
  EXPECT_FLOAT_EQ(transform->position.x, 100.0f);
  EXPECT_FLOAT_EQ(transform->position.y, 120.0f);
  const auto bounds = host->world.get<core::BoundingBox>(boxes[0]);
  // Near y = 155 floats are about 0.000015 apart, so the subtraction carries a rounding error that
  // the absolute tolerance absorbs.
  EXPECT_NEAR(bounds->max.y - bounds->min.y, 35.2f, 1e-4f);  // one line at the defaults
  EXPECT_EQ(host->tools.active(), "select");
  EXPECT_EQ(preview(), nullptr);
  EXPECT_FALSE(tool().dragging);
  // The new box is selected and open for typing, so the next keys go into it.
  EXPECT_EQ(host->interaction.borrow()->selection, std::vector<core::Entity>{boxes[0]});
  EXPECT_EQ(host->interaction.borrow()->editing_entities, std::vector<core::Entity>{boxes[0]});
  EXPECT_TRUE(content->is_editing);

  // A click must give one commit with one action whose first forward step is the spawn, so
  // creating the box is a single step in the history.
  const auto committed = commits();
  ASSERT_EQ(committed.size(), 1u);
  const json& actions = committed[0].payload->at("actions");
  ASSERT_EQ(actions.size(), 1u);
  const json& spawn = actions[0].at("forward").at(0);
  EXPECT_EQ(spawn.at("type"), "spawn");
}

TEST_F(TextToolTest, ADragBeyondTwentyOnBothAxesMakesThatBoxElseAClickBoxAtTheRelease) {
  // A dragged box takes the smaller x and y as its position and the absolute differences as its
  // size: 100,100 to 40,160 gives 60 by 60 at 40,100. Both differences must exceed 20; otherwise
  // the box is placed at the release point, not the press, with width 200 and no height.
  const struct {
    float from_x, from_y, to_x, to_y;
    float x, y, width;
    std::optional<float> height;
  } cases[] = {
      {100, 100, 40, 160, 40, 100, 60, 60.0f},  // dragged up-left: the box spans both corners
      {10, 10, 35, 36, 10, 10, 25, 26.0f},
      {0, 0, 300, 15, 300, 15, 200, std::nullopt},  // too flat
      {50, 50, 70, 200, 70, 200, 200, std::nullopt},  // exactly 20 wide is not beyond 20
  };
  for (const auto& c : cases) {
    // A new host per case, because finishing a box switches to the select tool and leaves the box
    // in the world, which would upset the next case's drag and count.
    TestHost fresh(text_options());
    // Passes the host's own zoom back unchanged. The expected positions equal the pointer
    // positions, so they rely on one pixel being one board unit at that zoom.
    fresh->place_view(640.0f, 360.0f, fresh->camera().zoom);
    fresh->activate_tool("text", json::object());
    InputDriver drag(*fresh);
    drag.drag(c.from_x, c.from_y, c.to_x, c.to_y);
    std::vector<core::Entity> boxes;
    for (auto [entity, content] : fresh->world.query<const core::text::TextBoxContent>()) {
      (void)content;
      boxes.push_back(entity);
    }
    ASSERT_EQ(boxes.size(), 1u) << c.to_x;
    const auto content = fresh->world.get<core::text::TextBoxContent>(boxes[0]);
    const auto transform = fresh->world.get<core::Transform>(boxes[0]);
    EXPECT_FLOAT_EQ(transform->position.x, c.x) << c.to_x;
    EXPECT_FLOAT_EQ(transform->position.y, c.y) << c.to_x;
    EXPECT_FLOAT_EQ(content->width, c.width) << c.to_x;
    EXPECT_EQ(content->height, c.height) << c.to_x;
    EXPECT_EQ(fresh->tools.active(), "select");
  }
}

TEST_F(TextToolTest, TheDragShowsAClosedOutlineOfTheSpannedRectangle) {
  driver.pointer_down(100.0f, 100.0f);
  driver.pointer_move(40.0f, 160.0f);
  const auto* shown = preview();
  ASSERT_NE(shown, nullptr);
  // The corners run from the top left through top right and bottom right, whichever corner the
  // drag began at; here it began at the top right. Four points are enough because the closed flag
  // supplies the last edge.
  EXPECT_THAT(shown->points, ::testing::ElementsAre(core::Vec2{40, 100}, core::Vec2{100, 100}, core::Vec2{100, 160},
                                                    core::Vec2{40, 160}));
  EXPECT_EQ(shown->color, (quillmere::utils::Color{0.12f, 0.47f, 0.92f, 1.0f}));
  EXPECT_FLOAT_EQ(shown->width, 2.0f);
  EXPECT_TRUE(shown->closed);
  // No release has been sent, so the drag is still open.
  EXPECT_TRUE(tool().dragging);
}

TEST_F(TextToolTest, OtherButtonsDoNothing) {
  // Press and release share one spot, which with the default button would make a box and switch to
  // select.
  for (const std::uint16_t button : {1, 2}) {
    driver.pointer_down(100.0f, 100.0f, button);
    driver.pointer_up(100.0f, 100.0f, button);
  }
  EXPECT_TRUE(text_boxes().empty());
  EXPECT_EQ(preview(), nullptr);
  EXPECT_FALSE(tool().dragging);
  EXPECT_EQ(host->tools.active(), "text");
  EXPECT_TRUE(commits().empty());
}

TEST_F(TextToolTest, EscapeMidDragCreatesNothingAndRemovesThePreview) {
  driver.pointer_down(100.0f, 100.0f);
  driver.pointer_move(200.0f, 200.0f);
  ASSERT_NE(preview(), nullptr);
  driver.key_down("Escape", "Escape");
  EXPECT_EQ(preview(), nullptr);
  EXPECT_EQ(host->tools.active(), "select");
  // The release still arrives after Escape. The pointer has moved 100 on both axes, enough for a
  // dragged box, so a drag that was merely hidden would create one here.
  driver.pointer_up(200.0f, 200.0f);
  EXPECT_TRUE(text_boxes().empty());
  EXPECT_TRUE(commits().empty());
}

TEST_F(TextToolTest, DeactivationEndsTheDragAndAnotherKeyIsIgnored) {
  driver.pointer_down(100.0f, 100.0f);
  driver.pointer_move(200.0f, 200.0f);
  // A key other than Escape must leave both the drag and the active tool as they were.
  driver.key_down("KeyA", "a");
  EXPECT_EQ(host->tools.active(), "text");
  EXPECT_NE(preview(), nullptr);
  // Taken before the switch so that the same tool object can be examined once it is no longer
  // active.
  pt::TextTool& text = tool();
  // No release or Escape comes first, so deactivation itself has to reset the drag flag and remove
  // the preview.
  host->activate_tool("select", json::object());
  EXPECT_FALSE(text.dragging);
  EXPECT_EQ(preview(), nullptr);
  EXPECT_TRUE(text_boxes().empty());
}

}  // namespace
