/*
 * Drives the line tool with made-up pointer and key events and checks its settings, its drag
 * state, its preview and the components it asks to have spawned. The tool does not create elements
 * itself: its answer to an event carries spawn requests and the name of the tool to switch to. The
 * fixture plays the part of the host by setting the pointer position, passing the event to the
 * active tool and carrying out the switch, but it does not spawn anything. A finished or cancelled
 * drag therefore leaves "select" active, and the line tool must be activated again before the next
 * drag.
 */
#include "quillmere/plugins/line/tool/line_tool.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "quillmere/core/interaction/interaction_state.hpp"
#include "quillmere/core/interaction/polyline_preview.hpp"
#include "quillmere/core/interaction/tool_manager.hpp"
#include "quillmere/core/plugins/element_behaviors.hpp"
#include "plugins/line/tool/tool_world.hpp"

namespace quillmere::plugins::line {
namespace {

namespace te = core::tool_event;
using core::Vec2;
using line_element::BindingSide;
using nlohmann::json;

TEST(LineToolConfigure, SettingsTable) {
  // The defaults are the values expected when no setting touches them, so a row lists its fields
  // only up to the one it is about.
  struct Case {
    const char* name;
    // Applied in order to one tool, so a later entry can show whether a value it cannot use keeps
    // or resets the earlier one.
    std::vector<json> settings;
    ToolLineType type = ToolLineType::Straight;
    std::uint32_t arrow = 1;
    std::uint32_t arrow_style = 0;
    float thickness = 2.0f;
    utils::Color color{0, 0, 0, 1};
    std::uint32_t pattern = 0;
  };
  // Unusable values are not all treated alike. An unknown line type, a numeric arrow, a text
  // thickness and an unreadable colour keep what was set before, while an unknown arrow style or
  // pattern falls back to 0. Thus "dotted" followed by "zigzag" ends at 0 and not at 2. The
  // thickness is not held to a range: -1.5 is stored as given.
  const Case cases[] = {
      {"line", {{{"lineType", "elbow"}}, {{"lineType", "line"}}}, ToolLineType::Straight},
      {"elbow", {{{"lineType", "elbow"}}}, ToolLineType::ElbowHorizontal},
      {"elbowV", {{{"lineType", "elbowV"}}}, ToolLineType::ElbowVertical},
      {"curve", {{{"lineType", "curve"}}}, ToolLineType::Curve},
      {"rounded and 5 leave it", {{{"lineType", "curved"}}, {{"lineType", "rounded"}}, {{"lineType", 5}}},
       ToolLineType::Curve},
      {"start-half", {{{"arrow", "start-half"}}}, ToolLineType::Straight, 0},
      {"arrow both", {{{"arrow", "both"}}}, ToolLineType::Straight, 3},
      {"arrow flag on", {{{"arrow", false}}, {{"arrow", true}}}, ToolLineType::Straight, 1},
      {"arrow flag off", {{{"arrow", false}}}, ToolLineType::Straight, 0},
      {"arrow number leaves it", {{{"arrow", "start"}}, {{"arrow", 3}}}, ToolLineType::Straight, 2},
      {"bogus style", {{{"arrowStyle", "diamond"}}, {{"arrowStyle", "bogus"}}}, ToolLineType::Straight, 1, 0},
      {"stealth", {{{"arrowStyle", "stealth"}}}, ToolLineType::Straight, 1, 2},
      {"thickness text", {{{"thickness", 7}}, {{"thickness", "3"}}}, ToolLineType::Straight, 1, 0, 7.0f},
      {"thickness unchecked", {{{"thickness", -1.5}}}, ToolLineType::Straight, 1, 0, -1.5f},
      {"hash colour", {{{"color", "#FF0000"}}}, ToolLineType::Straight, 1, 0, 2.0f, {1, 0, 0, 1}},
      {"two hashes", {{{"color", "##ff0000"}}}, ToolLineType::Straight, 1, 0, 2.0f, {1, 0, 0, 1}},
      {"plus sign", {{{"color", "+00ff00"}}}, ToolLineType::Straight, 1, 0, 2.0f, {0, 1, 0, 1}},
      {"red leaves it", {{{"color", "#0000FF"}}, {{"color", "red"}}, {{"color", ""}}, {{"color", 255}}},
       ToolLineType::Straight, 1, 0, 2.0f, {0, 0, 1, 1}},
      {"pattern", {{{"pattern", "dotted"}}}, ToolLineType::Straight, 1, 0, 2.0f, {0, 0, 0, 1}, 2},
      {"unknown pattern", {{{"pattern", "dotted"}}, {{"pattern", "zigzag"}}}, ToolLineType::Straight, 1, 0, 2.0f,
       {0, 0, 0, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tool for each row, since settings last as long as the tool does.
    LineTool tool;
    for (const json& settings : c.settings) tool.configure(settings);
    EXPECT_EQ(tool.drag.line_type, c.type);
    EXPECT_EQ(tool.arrow, c.arrow);
    EXPECT_EQ(tool.arrow_style, c.arrow_style);
    EXPECT_EQ(tool.thickness, c.thickness);
    EXPECT_EQ(tool.color, c.color);
    EXPECT_EQ(tool.pattern, c.pattern);
  }
}

// The tool registered with a manager beside a "select" tool, on a world with shape A at (0, 0) and shape B
// at (300, 0), each 100 × 100; events go to the active tool and its tool switches are carried out.
class LineToolScript : public ::testing::Test {
 protected:
  // Does nothing but exist under the id that the line tool names in its answers, so that the
  // manager has something to switch to.
  class SelectTool final : public core::Tool {
   public:
    std::string_view id() const override { return "select"; }
    std::string_view icon() const override { return ""; }
    core::ToolResponse handle_event(const core::ToolEvent&, core::ToolCallContext&) override { return {}; }
    core::ToolResponse update(core::ToolCallContext&) override { return {}; }
    void deactivate(core::ToolCallContext&) override {}
    std::optional<std::string_view> shortcut() const override { return std::nullopt; }
    void configure(const json&) override {}
  };

  LineToolScript() {
    a = test::connectable_box(world, 0, 0, 100, 100);
    b = test::connectable_box(world, 300, 0, 100, 100);
    // Both tools must be registered before activate(), which looks up the line tool by its id and
    // uses it unchecked.
    manager.register_tool(std::make_unique<SelectTool>());
    manager.register_tool(std::make_unique<LineTool>());
    activate();
  }
  // Configures first and activates second, so the drag starts with the new settings. An empty
  // object changes none, which makes a plain activate() the way back after a switch to "select".
  void activate(const json& settings = json::object()) {
    manager.tool("line")->configure(settings);
    manager.activate_tool("line", world, input, behaviors);
  }
  LineTool& tool() { return *manager.tool("line")->as<LineTool>(); }
  // The borrow ends when this returns and only the plain reference is handed out, so a check does
  // not keep the state borrowed while send borrows it again.
  core::InteractionState& state() { return *interaction_ref(); }
  core::RefMut<core::InteractionState> interaction_ref() { return manager.interaction().borrow_mut(); }

  core::ToolResponse send(Vec2 p, const core::ToolEvent& event) {
    // The events carry buttons and keys but no position; the tool reads it from the input state,
    // so it must be set before the call.
    input.world_position = p;
    core::ToolResponse response;
    {
      // Borrowed in a block of its own, so that it is given back before activate_tool below, where
      // the manager works with the same interaction state.
      auto interaction = manager.interaction().borrow_mut();
      core::ToolCallContext context{world, input, behaviors, *interaction};
      response = manager.active_tool()->handle_event(event, context);
    }
    // The answer only names the next tool. Once this has run, active_tool() is a different one,
    // and later events no longer reach the line tool.
    if (response.activate_tool) manager.activate_tool(*response.activate_tool, world, input, behaviors);
    responses.push_back(response);
    return response;
  }
  core::ToolResponse press(Vec2 p, std::uint16_t button = 0) {
    te::PointerDown down;
    down.button = button;
    // A mask with one bit per button: button 0 gives 1, the value that move() sends by default for
    // a held button.
    down.buttons = static_cast<std::uint16_t>(1u << button);
    return send(p, down);
  }
  // Passing 0 for the buttons makes it a hover, or, in the middle of a drag, a move without the
  // button held.
  core::ToolResponse move(Vec2 p, std::uint16_t buttons = 1) {
    te::PointerMove m;
    m.buttons = buttons;
    return send(p, m);
  }
  core::ToolResponse release(Vec2 p, std::uint16_t button = 0) {
    te::PointerUp up;
    up.button = button;
    return send(p, up);
  }
  core::ToolResponse escape() {
    te::KeyDown down;
    down.code = down.key = "Escape";
    // Also puts the pointer at (0, 0), which is inside shape A.
    return send({}, down);
  }
  // Press, a move half way, a move to the end, release; the release's answer.
  core::ToolResponse drag(Vec2 from, Vec2 to) {
    press(from);
    move({(from.x + to.x) / 2, (from.y + to.y) / 2});
    move(to);
    return release(to);
  }
  const core::PolylinePreview* preview() { return core::polyline_preview(state()); }
  static const json& component(const core::ToolResponse& response, std::size_t i) {
    // at() throws when no spawn request or component was made, so the test fails there instead of
    // reading past the end.
    return response.spawn_requests.at(0).components.at(i);
  }

  core::WorldContext world;
  core::InputState input;
  core::ElementBehaviors behaviors;
  core::ToolManager manager;
  core::Entity a, b;
  std::vector<core::ToolResponse> responses;
};

TEST_F(LineToolScript, ShortDragsMakeNothingAndSwitchToSelect) {
  // The lengths are 0, 5 and again 5, as (3, 4) has length 5. A drag of exactly 5 units still
  // counts as too short. The start lies 350 left of A's edge, so nothing binds.
  for (const Vec2 end : {Vec2{-400, 0}, Vec2{-395, 0}, Vec2{-397, 4}}) {
    // The answer to the drag before has switched to "select", so the line tool has to be made
    // active again.
    activate();
    const core::ToolResponse response = drag({-400, 0}, end);
    EXPECT_TRUE(response.is_handled);
    EXPECT_TRUE(response.spawn_requests.empty()) << end.x;
    EXPECT_EQ(response.activate_tool, "select");
    EXPECT_EQ(manager.active(), "select");
  }
}

TEST_F(LineToolScript, IgnoredEventsLeaveTheDragGoing) {
  // Only button 0 starts a drag. The release that follows is ignored as well because no drag is
  // going on.
  EXPECT_FALSE(press({-400, 0}, 2).is_handled);
  EXPECT_FALSE(tool().dragging);
  EXPECT_FALSE(release({-400, 0}).is_handled);
  ASSERT_TRUE(press({-400, 0}).is_handled);
  move({-300, 100});
  const Vec2 end = tool().drag.end_point;
  // A move without a held button must not shift the end point of a running drag, and neither the
  // release of another button nor another key may end it.
  EXPECT_FALSE(move({-200, 300}, 0).is_handled);
  EXPECT_EQ(tool().drag.end_point, end);
  EXPECT_FALSE(release({-200, 300}, 2).is_handled);
  EXPECT_TRUE(tool().dragging);
  te::KeyDown other;
  other.code = other.key = "KeyA";
  EXPECT_FALSE(send({}, other).is_handled);
  const core::ToolResponse done = release({-300, 100});
  ASSERT_EQ(done.spawn_requests.size(), 1u);
  // The end is where the accepted release happened. The drag slopes at 45 degrees, so it is not
  // laid on an axis.
  EXPECT_EQ(component(done, 0).at("endX"), -300.0);
}

TEST_F(LineToolScript, EscapeMidDragClearsAndMakesNothing) {
  press({-400, 0});
  move({0, 40});  // over A: markers shown
  EXPECT_FALSE(state().preview_items.empty());
  ASSERT_NE(preview(), nullptr);
  // send also carries out the switch to "select", so the checks below see the state after both the
  // key and the tool change.
  const core::ToolResponse response = escape();
  EXPECT_TRUE(response.is_handled);
  EXPECT_TRUE(response.spawn_requests.empty());
  EXPECT_EQ(manager.active(), "select");
  EXPECT_TRUE(state().preview_items.empty());
  EXPECT_EQ(preview(), nullptr);
  EXPECT_FALSE(tool().dragging);
}

TEST_F(LineToolScript, AnUnboundDragNearTheAxisIsCreatedOnIt) {
  // The slope is 40 over 200. Close to the axis the end takes over the start's y and keeps its own
  // x, and both ends are too far from A to bind.
  const core::ToolResponse response = drag({-400, 0}, {-200, 40});  // 11.3 degrees
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  const json& line = component(response, 0);
  EXPECT_EQ(line.at("type"), "line");
  EXPECT_EQ(line.at("startY"), 0.0);
  EXPECT_EQ(line.at("endY"), 0.0);
  EXPECT_EQ(line.at("endX"), -200.0);
  EXPECT_EQ(response.spawn_requests[0].components.size(), 1u) << "no binding for free ends";
  EXPECT_TRUE(response.spawn_requests[0].select);
  EXPECT_FALSE(response.spawn_requests[0].begin_editing);
  EXPECT_FALSE(line.contains("zIndex"));
  // Near vertical: laid on x.
  activate();
  // 10 across and 200 down is about 3 degrees off the vertical.
  const json upright = component(drag({-400, 0}, {-390, -200}), 0);
  EXPECT_EQ(upright.at("endX"), -400.0);
  // 13 degrees stays.
  activate();
  // 46.2 over 200 is 13 degrees, just too steep to be laid on the axis, so the end keeps a y of
  // its own.
  const json sloped = component(drag({-400, 0}, {-200, 46.2f}), 0);
  EXPECT_NE(sloped.at("endY"), 0.0);
}

TEST_F(LineToolScript, CurveControlsAreTheCrossCorners) {
  activate({{"lineType", "curve"}, {"color", "#336699"}, {"thickness", 3}, {"arrow", "both"}, {"pattern", "dashed"}});
  press({-500, -300});
  move({-450, -275});
  move({-400, -250});
  ASSERT_NE(preview(), nullptr);
  // 33 points are 32 straight pieces along the curve.
  EXPECT_EQ(preview()->points.size(), 33u);
  EXPECT_EQ(preview()->width, 3.0f);
  EXPECT_EQ(preview()->arrow, 3u);
  EXPECT_FALSE(preview()->closed);
  const core::ToolResponse response = release({-400, -250});
  const json& line = component(response, 0);
  // The first control takes its x from the end and its y from the start, the second the other way
  // round. From (-500, -300) to (-400, -250) that is (-400, -300) and (-500, -250).
  EXPECT_EQ(line.at("ctrl1X"), -400.0);
  EXPECT_EQ(line.at("ctrl1Y"), -300.0);
  EXPECT_EQ(line.at("ctrl2X"), -500.0);
  EXPECT_EQ(line.at("ctrl2Y"), -250.0);
  EXPECT_EQ(line.at("color"), "#336699");
  EXPECT_EQ(line.at("pattern"), "dashed");
  EXPECT_EQ(line.at("arrow"), "both");
}

TEST_F(LineToolScript, CurveFromTheOriginHasTheListedControls) {
  // A world of its own without shapes: in the fixture's world the origin is inside A, and the
  // start would bind there.
  core::WorldContext empty;
  LineTool tool;
  tool.configure({{"lineType", "curve"}});
  core::InteractionState interaction;
  core::ToolCallContext context{empty, input, behaviors, interaction};
  // Here send is not used, so the position must be set by hand before each event. The release
  // reuses the one from the move.
  input.world_position = {0, 0};
  tool.handle_event(te::PointerDown{}, context);
  input.world_position = {100, 50};
  te::PointerMove held;
  held.buttons = 1;
  tool.handle_event(held, context);
  const core::ToolResponse response = tool.handle_event(te::PointerUp{}, context);
  const json& line = response.spawn_requests.at(0).components.at(0);
  EXPECT_EQ(line.at("ctrl1X"), 100.0);
  EXPECT_EQ(line.at("ctrl1Y"), 0.0);
  EXPECT_EQ(line.at("ctrl2X"), 0.0);
  EXPECT_EQ(line.at("ctrl2Y"), 50.0);
  // No manager carries out the switch to "select", so the tool is not deactivated and its route
  // can still be read after the release.
  const Path points = tool.route_points();
  EXPECT_EQ(points.front(), (Vec2{0, 0}));
  EXPECT_EQ(points.back(), (Vec2{100, 50}));
}

TEST_F(LineToolScript, FromShapeAToShapeBBindsBothEnds) {
  // Starts 10 inside A's right edge and ends 10 inside B's left edge, which is at x 300 - 50 =
  // 250.
  const core::ToolResponse response = drag({40, 5}, {260, 20});
  ASSERT_EQ(response.spawn_requests.size(), 1u);
  const auto& components = response.spawn_requests[0].components;
  // The line comes first and its binding second; other tests read them by these positions.
  ASSERT_EQ(components.size(), 2u);
  EXPECT_EQ(components[0].at("type"), "line");
  const json& binding = components[1];
  EXPECT_EQ(binding.at("type"), "line.binding");
  EXPECT_EQ(binding.at("start").at("target"), a.to_bits());
  EXPECT_EQ(binding.at("end").at("target"), b.to_bits());
  EXPECT_EQ(binding.at("end").at("side"), "left");
  // The end sits on B's left edge, the start where A's binding put it.
  EXPECT_EQ(components[0].at("endX"), 250.0);
  EXPECT_EQ(response.activate_tool, "select");
  EXPECT_EQ(manager.active(), "select");
}

TEST_F(LineToolScript, AnAutoCenterStartTurnsToTheSideFacingThePointer) {
  press({5, 10});  // deep inside A: autoCenter on the top
  ASSERT_TRUE(tool().drag.start_binding);
  EXPECT_EQ(tool().drag.start_binding->side, BindingSide::Top);
  EXPECT_EQ(tool().drag.start_point, (Vec2{0, 50}));
  // The pointer is now far left of A. The anchor is not fixed to the top by the press: side and
  // start point both follow the pointer, from (0, 50) to (-50, 0).
  move({-200, 5});  // behind A's left side
  EXPECT_EQ(tool().drag.start_binding->side, BindingSide::Left);
  EXPECT_EQ(tool().drag.start_point, (Vec2{-50, 0}));
  move({5, -220});
  EXPECT_EQ(tool().drag.start_binding->side, BindingSide::Bottom);
  EXPECT_EQ(tool().drag.start_point, (Vec2{0, -50}));
  const core::ToolResponse response = release({5, -220});
  const json& binding = component(response, 1);
  EXPECT_EQ(binding.at("start").at("side"), "bottom");
  // Turning changes the side only; the anchor stays autoCenter.
  EXPECT_EQ(binding.at("start").at("anchor"), "autoCenter");
  // The end hangs free 170 below A, and a free end gets no entry.
  EXPECT_FALSE(binding.contains("end"));
}

TEST_F(LineToolScript, AnElbowIsCreatedWithTheLastPreviewsPoints) {
  // C stands between A and B, so the preview is led around it.
  test::connectable_box(world, 150, 0, 40, 300);
  activate({{"lineType", "elbow"}});
  // A's right edge is at x 50 and B's left edge at 250, so the plain path would cross over at x
  // 150, right through C, which covers x 130 to 170.
  press({40, 5});
  move({150, 200});
  move({260, 20});
  ASSERT_TRUE(tool().drag.preview_points);
  // Copied before the release, because send then switches tools and the drag's own points need not
  // last beyond that.
  const Path last = *tool().drag.preview_points;
  ASSERT_NE(preview(), nullptr);
  EXPECT_EQ(preview()->points, last);
  const core::ToolResponse response = release({260, 20});
  const json& polyline = component(response, 0);
  EXPECT_EQ(polyline.at("type"), "line");
  EXPECT_EQ(polyline.at("orthogonal"), true);
  // The release must store exactly the points last shown. Routing once more could give the user a
  // path other than the one on screen.
  ASSERT_EQ(polyline.at("points").size(), last.size());
  for (std::size_t i = 0; i < last.size(); ++i) {
    EXPECT_EQ(polyline.at("points")[i], (json{last[i].x, last[i].y}));
  }
  // Two points would be a straight line; more of them, together with a router run, show that the
  // path was led around C.
  EXPECT_GT(last.size(), 2u);
  EXPECT_TRUE(tool().drag.router_runs > 0);
}

TEST_F(LineToolScript, HoverShowsAnchorsAndKeepsAHoverInReach) {
  move({20, 20}, 0);
  ASSERT_EQ(state().preview_items.size(), 4u);
  EXPECT_EQ(tool().drag.hovered_target, a);
  // 85 right of A's edge: the search reaches 60 units and would not find A, but the re-test of the
  // hovered element reaches 90.
  move({135, 0}, 0);  // beyond the search's reach, within the re-test's
  EXPECT_EQ(state().preview_items.size(), 4u);
  EXPECT_EQ(tool().drag.hovered_target, a);
  // 550 left of A, out of both reaches, so the markers and the remembered target must go together.
  move({-600, 0}, 0);
  EXPECT_TRUE(state().preview_items.empty());
  EXPECT_FALSE(tool().drag.hovered_target);
  EXPECT_EQ(preview(), nullptr) << "hovering draws no path";
}

TEST_F(LineToolScript, SettingsSurviveDeactivateAndActivate) {
  activate({{"lineType", "elbowV"}, {"color", "#FF0000"}});
  // Leaves the line tool and comes back without configure, so the values checked below can only
  // come from the tool itself.
  manager.activate_tool("select", world, input, behaviors);
  manager.activate_tool("line", world, input, behaviors);
  EXPECT_EQ(tool().drag.line_type, ToolLineType::ElbowVertical);
  EXPECT_EQ(tool().color, (utils::Color{1, 0, 0, 1}));
  // The cursor is in the shared interaction state, and returning to the line tool has to leave the
  // crosshair set there.
  EXPECT_EQ(state().cursor, core::CursorKind(core::CursorKind::Named::Crosshair));
  EXPECT_EQ(tool().icon(), "minus");
  EXPECT_FALSE(tool().shortcut());
}

}  // namespace
}  // namespace quillmere::plugins::line
