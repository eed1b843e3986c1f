/*
 * Drives the laser tool with scripted pointer events and a hand-advanced clock, then checks the
 * response and the trail left in the world's LaserTrails resource. The fixture's helpers put the
 * pointer position into the shared input state and then hand the tool an event, so the position
 * travels through that state and not through the event. Points carry the clock's time, so a test
 * has to advance the clock to give them different times or to let them expire. The local user's
 * trail is stored under the key "local".
 */
#include "quillmere/renderer/tools/laser_tool.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/interaction/laser_trails.hpp"
#include "quillmere/core/interaction/tool_response.hpp"
#include "quillmere/utils/clock.hpp"
#include "renderer/tools/tool_fixture.hpp"

namespace quillmere::renderer {
namespace {

using json = nlohmann::json;
namespace ev = core::tool_event;

class LaserToolTest : public ::testing::Test {
 protected:
  // The position must be written before the event is handled: the event's own coordinates keep
  // their defaults, and the tool takes its points from the input state.
  core::ToolResponse send(const core::ToolEvent& event, float x = 0, float y = 0) {
    f.input.world_position = {x, y};
    auto context = f.context();
    return tool.handle_event(event, context);
  }
  core::ToolResponse down(float x, float y) { return send(ev::PointerDown{}, x, y); }
  // A mask of 1 means a button is held. Passing 0 is how a test reports a move with nothing held,
  // which ends a running press.
  core::ToolResponse move(float x, float y, std::uint16_t buttons = 1) {
    ev::PointerMove event;
    event.buttons = buttons;
    return send(event, x, y);
  }
  core::ToolResponse up(float x, float y) { return send(ev::PointerUp{}, x, y); }
  // Null has two causes, no resource at all or a resource without a local trail; a test that must
  // tell them apart asks has_resource itself.
  const core::LaserTrail* local_trail() const {
    const auto* trails = f.world.resource<core::LaserTrails>();
    if (trails == nullptr) return nullptr;
    const auto found = trails->trails.find("local");
    return found == trails->trails.end() ? nullptr : &found->second;
  }

  // Must stay declared above the tool, which receives it on construction, since members are built
  // in declaration order.
  utils::ManualClock clock{1'700'000'000'000};
  test::ToolFixture f;
  LaserTool tool{clock};
};

TEST_F(LaserToolTest, IdentityOperations) {
  EXPECT_EQ(tool.id(), "laser");
  EXPECT_EQ(tool.icon(), "laser");
  EXPECT_EQ(tool.shortcut(), "KeyL");
}

TEST_F(LaserToolTest, PressTwoMovesAndReleaseLeaveThreePoints) {
  std::vector<core::UiEvent> events;
  const std::array<core::Vec2, 3> path{core::Vec2{1, 2}, core::Vec2{3, 4}, core::Vec2{5.5f, 6}};
  for (std::size_t i = 0; i < path.size(); ++i) {
    const auto response = i == 0 ? down(path[i].x, path[i].y) : move(path[i].x, path[i].y);
    EXPECT_TRUE(response.is_handled);
    EXPECT_TRUE(response.commands.empty());
    ASSERT_EQ(response.events.size(), 1u);
    events.push_back(response.events[0]);
    // Advancing after each event stamps the points at 0, 10 and 20 ms. The release then comes at
    // 30 ms, so a third point still at 20 shows that the release adds and restamps nothing.
    clock.advance(std::chrono::milliseconds(10));
  }
  const auto release = up(5.5f, 6);
  EXPECT_TRUE(release.is_handled);
  EXPECT_TRUE(release.events.empty());

  const core::LaserTrail* trail = local_trail();
  ASSERT_NE(trail, nullptr);
  ASSERT_EQ(trail->points.size(), 3u);
  EXPECT_EQ(trail->points[2].x, 5.5f);
  EXPECT_EQ(trail->points[0].time, 1'700'000'000'000.0);
  EXPECT_EQ(trail->points[2].time, 1'700'000'000'020.0);
  EXPECT_TRUE(f.interaction.needs_redraw);
  EXPECT_EQ(events[1].name, "preview");
  // The colour is held as floats, and 0.94f widened to double is not 0.94, so the expected JSON
  // has to take the same way through float to compare equal.
  const double r = 0.94f, g = 0.27f, b = 0.27f;
  EXPECT_EQ(events[1].payload, (json{{"laser", {{"x", 3.0}, {"y", 4.0}, {"color", {r, g, b}}}}}));
}

TEST_F(LaserToolTest, MoveWithoutPressAnnouncesTheCursorOnly) {
  const auto response = move(7, 8, 0);
  EXPECT_FALSE(response.is_handled);
  ASSERT_EQ(response.events.size(), 1u);
  EXPECT_EQ(response.events[0].payload, (json{{"cursor", {{"x", 7.0}, {"y", 8.0}}}, {"mode", "cursor"}}));
  EXPECT_FALSE(f.world.has_resource<core::LaserTrails>());
}

TEST_F(LaserToolTest, PressEndsOnLeaveOnAMoveWithNothingHeldAndOnDeactivate) {
  // The last move reports a held button, so the tool would answer with a "laser" payload if the
  // press were still running; a "cursor" payload proves that it ended.
  const auto cursor_after = [&](auto end_press) {
    down(0, 0);
    end_press();
    const auto response = move(1, 1);
    return response.events.size() == 1 && response.events[0].payload->contains("cursor");
  };
  EXPECT_TRUE(cursor_after([&] { EXPECT_FALSE(send(ev::PointerLeave{}).is_handled); }));
  EXPECT_TRUE(cursor_after([&] { move(0, 0, 0); }));
  EXPECT_TRUE(cursor_after([&] {
    auto context = f.context();
    tool.deactivate(context);
  }));
  EXPECT_EQ(local_trail()->points.size(), 3u);  // one press point each time
}

TEST_F(LaserToolTest, PointsAgeOutAfterTwoSeconds) {
  down(0, 0);
  // A point lives while its age is below 2000 ms: it is kept at 1999 and dropped at exactly 2000.
  // With its last point gone, the trail itself is removed.
  clock.advance(std::chrono::milliseconds(1999));
  auto context = f.context();
  EXPECT_FALSE(tool.update(context).is_handled);
  ASSERT_NE(local_trail(), nullptr);
  clock.advance(std::chrono::milliseconds(1));
  tool.update(context);
  EXPECT_EQ(local_trail(), nullptr);
}

TEST_F(LaserToolTest, ConfigureColour) {
  struct Case {
    const char* name;
    json settings;
    std::array<float, 3> expected;
  };
  // Non-numbers are dropped before counting, so {1, "x", 0, 0} leaves three numbers and is
  // accepted, while {1, 0, 0, 1} has four and is refused. Byte values are divided by 255, so 128
  // becomes about 0.502.
  const Case cases[] = {
      {"bytes", json{{"color", {255, 128, 0}}}, {1.0f, 128.0f / 255.0f, 0.0f}},
      {"fractions kept", json{{"color", {0.2, 0.4, 0.6}}}, {0.2f, 0.4f, 0.6f}},
      {"non-numbers skipped", json{{"color", {1, "x", 0, 0}}}, {1.0f, 0.0f, 0.0f}},
      {"one number: unchanged", json{{"color", {"a"}}}, LaserTool::default_color},
      {"four numbers: unchanged", json{{"color", {1, 0, 0, 1}}}, LaserTool::default_color},
      {"a string: unchanged", json{{"color", "red"}}, LaserTool::default_color},
  };
  for (const Case& c : cases) {
    // A new tool for each case, so that a colour accepted earlier cannot hide a refused one.
    LaserTool fresh{clock};
    fresh.configure(c.settings);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(fresh.color()[i], c.expected[i], 1e-6f) << c.name;
  }
}

// The trail has one colour for all its points, and the move after the change rewrites it.
TEST_F(LaserToolTest, ColourChangedDuringAPressRecoloursTheTrail) {
  down(0, 0);
  tool.configure(json{{"color", {0, 0, 1}}});
  move(1, 1);
  EXPECT_EQ(local_trail()->colour, (std::array<float, 3>{0, 0, 1}));
}

}  // namespace
}  // namespace quillmere::renderer
