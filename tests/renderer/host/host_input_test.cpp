// Pointer, wheel and key input through the host: navigation, what a view change sets off, routing to the
// active tool, read-only clicks, the hit tests and the direct view operations.

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "quillmere/core/components/bounds.hpp"
#include "quillmere/core/components/element_flags.hpp"
#include "quillmere/core/components/group.hpp"
#include "quillmere/core/components/parent.hpp"
#include "quillmere/core/components/transform.hpp"
#include "quillmere/core/components/z_index.hpp"
#include "quillmere/renderer/frame/host_resources.hpp"
#include "quillmere/renderer/host/hit_test.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/host_harness.hpp"
#include "support/log_capture.hpp"

namespace quillmere::renderer {
namespace {

using kavelo::test::InputDriver;
using kavelo::test::ScriptedTool;
using kavelo::test::spawn_box;
using kavelo::test::TestHost;
using kavelo::test::TestHostOptions;
using nlohmann::json;
namespace ev = core::tool_event;

// The 1280 × 720 view centred on the origin at zoom 1: screen (640, 360) shows world (0, 0).
class HostInput : public ::testing::Test {
 protected:
  // The member initialisers run in declaration order, so host exists before driver takes its
  // reference. The body then finds the pen that options() handed over and drops whatever start-up
  // queued, so a recorder count of one in a test means one event from that test's own input.
  HostInput() : host(options()), driver(*host) {
    pen = dynamic_cast<ScriptedTool*>(host->tools.tool("pen"));
    host->flush_events();
    host.recorder.clear();
  }

  // Static because the constructor calls it while initialising host, before any member exists. The
  // pen is bound to KeyP, which the shortcut tests rely on.
  static TestHostOptions options() {
    TestHostOptions options;
    options.extra_tools.push_back(std::make_unique<ScriptedTool>("pen", "KeyP"));
    return options;
  }

  // The events of that name flushed so far.
  std::vector<json> sent(std::string_view name) {
    // An event without a payload becomes a JSON null instead of being skipped, so the size of the
    // result is still the number of events. A test that must tell "no payload" from "null" has to
    // read the recorder directly.
    std::vector<json> out;
    for (const auto& event : host.recorder.named(name)) out.push_back(event.payload.value_or(json()));
    return out;
  }
  std::vector<std::string> reasons(std::string_view name) {
    std::vector<std::string> out;
    // value() throws on a payload that is not an object, so this fits only events that carry an
    // object. A missing reason shows up as an empty string.
    for (const json& payload : sent(name)) out.push_back(payload.value("reason", ""));
    return out;
  }
  // Flushes and clears the recorder so that the selection's own events don't count in the test.
  // The events already held by the scripted tools are kept, so their counts run on across this
  // call.
  void select(core::Entity entity) {
    host->select_single(entity);
    host->flush_events();
    host.recorder.clear();
  }
  void set_camera(float x, float y, float zoom) {
    // Puts the camera in place directly, without a flight and without an input event, so a test
    // can start from an exact view.
    host->place_view(x, y, zoom);
  }
  std::vector<core::preview::SelectionFrame> outlines() {
    std::vector<core::preview::SelectionFrame> out;
    for (const auto& item : host->interaction.borrow()->preview_items) {
      // The preview list mixes several kinds of item; get_if passes over those that are not
      // selection frames. The frames are copied, so the result stays as it was when the host later
      // rebuilds the list.
      if (const auto* frame = std::get_if<core::preview::SelectionFrame>(&item)) out.push_back(*frame);
    }
    return out;
  }

  // Must stay above driver, which is constructed from a reference to the host inside it.
  TestHost host;
  InputDriver driver;
  // Not owned: the tool was moved into the host with the options and lives as long as the host
  // does.
  ScriptedTool* pen = nullptr;
};

// ---- Navigation ----

TEST_F(HostInput, TheWheelZoomsByItsBandAndKeepsThePointOnTheBoard) {
  struct Case {
    float dy;
    bool ctrl;
    float zoom_before;
    float zoom_after;
  };
  // The expected zoom is zoom_before * (1 - dy * s), with the factor held to 0.9..1.1 and the
  // result to 0.02..4.0. For dy 10 that is 1 - 10 * 0.004 = 0.96; for the last row the factor 0.88
  // is raised to 0.9, and 0.021 * 0.9 = 0.0189 is raised to 0.02.
  const Case cases[] = {
      {-120.0f, false, 1.0f, 1.1f},    // s 0.001: 1.12, held at 1.1
      {3.0f, true, 1.0f, 0.997f},      // ctrl: s 0.001
      {-3.0f, false, 1.0f, 1.024f},    // |dy| < 5: s 0.008
      {10.0f, false, 1.0f, 0.96f},     // |dy| < 20: s 0.004
      {40.0f, false, 1.0f, 0.92f},     // |dy| < 100: s 0.002
      {-250.0f, false, 2.0f, 2.2f},    // s 0.001: 1.25, held at 1.1
      {300.0f, false, 1.0f, 0.9f},     // factor held at 0.9
      {-120.0f, false, 3.9f, 4.0f},    // the upper limit
      {120.0f, false, 0.021f, 0.02f},  // the lower limit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "dy " << c.dy << " ctrl " << c.ctrl << " at zoom " << c.zoom_before);
    set_camera(30.0f, -20.0f, c.zoom_before);
    // The point is away from the centre on purpose: at (640, 360) it would stay put even if the
    // camera never moved. Here it shows world (290, -180), and a zoom to 1.1 has to move the
    // camera to x = 290 - 260 / 1.1 = 53.6 to keep it there.
    const Point2 before = host->camera().screen_to_world(900.0f, 200.0f);
    driver.wheel(900.0f, 200.0f, c.dy, c.ctrl);
    EXPECT_FLOAT_EQ(host->camera().zoom, c.zoom_after);
    const Point2 after = host->camera().screen_to_world(900.0f, 200.0f);
    EXPECT_NEAR(after.x, before.x, 1e-3f);
    EXPECT_NEAR(after.y, before.y, 1e-3f);
    // The input snapshot has to take the new zoom along with the camera, since tools and hit tests
    // read their positions from it.
    EXPECT_FLOAT_EQ(host->input.zoom, c.zoom_after);
  }
}

TEST_F(HostInput, AWheelThatCannotZoomChangesNothingAndReachesTheTool) {
  // The selection matters: a wheel that does zoom is kept from the tool while something is
  // selected, so a delivery here can only come from the zoom being stuck at its limit.
  select(spawn_box(host->world, 0, 0, 10, 10));
  set_camera(5.0f, 5.0f, 4.0f);
  driver.wheel(100.0f, 100.0f, -120.0f);
  EXPECT_EQ(host->camera().zoom, 4.0f);
  EXPECT_EQ(host->camera().x, 5.0f);
  // A wheel stopped at the limit does not count as a view change, so nothing that follows a view
  // change may happen, the viewport report included.
  EXPECT_TRUE(sent("viewport").empty());
  ASSERT_EQ(host.select->events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::Wheel>(host.select->events[0]));
}

TEST_F(HostInput, AZoomingWheelReachesTheToolOnlyWithoutASelection) {
  driver.wheel(100.0f, 100.0f, -120.0f);
  EXPECT_EQ(host.select->events.size(), 1u);
  select(spawn_box(host->world, 0, 0, 10, 10));
  driver.wheel(100.0f, 100.0f, -120.0f);
  // Still the one event from before the selection: select() empties the recorder, not the tool's
  // list, so the second wheel added nothing.
  EXPECT_EQ(host.select->events.size(), 1u);
}

TEST_F(HostInput, ARightDragPansByTheDeltaOverTheZoomAndNeverReachesTheTool) {
  set_camera(0.0f, 0.0f, 2.0f);
  driver.route_drag(400.0f, 300.0f, 500.0f, 350.0f, 2);
  // The pointer moved by (100, 50) pixels, which at zoom 2 is (50, 25) in the world. The camera
  // goes the opposite way, so the board follows the pointer.
  EXPECT_FLOAT_EQ(host->camera().x, -50.0f);
  EXPECT_FLOAT_EQ(host->camera().y, -25.0f);
  EXPECT_FALSE(host->view().panning());
  EXPECT_TRUE(host.select->events.empty());
  EXPECT_EQ(host->input.view_center, (core::Vec2{-50.0f, -25.0f}));
}

TEST_F(HostInput, AMoveWithoutTheRightButtonEndsThePan) {
  // Only the press goes through the driver. The move that follows is built by hand so that it can
  // report no held button while the pan is still running.
  driver.press(400.0f, 300.0f, 2);
  ASSERT_TRUE(host->view().panning());
  host->handle_pointer_input(board_input::Pointer{450.0f, 300.0f, 0.5f, 1, board_input::no_button, 0, 1,
                                                  PointerPhase::move, {}});
  EXPECT_FALSE(host->view().panning());
  EXPECT_EQ(host->camera().x, 0.0f);  // the camera stays
  EXPECT_TRUE(host.select->events.empty());  // the move that ended it is not passed on either
}

TEST_F(HostInput, AMiddleDragDoesNotPanAndGoesToTheTool) {
  // The last argument is the number of moves, so with the press and the release the tool gets four
  // events.
  driver.route_drag(400.0f, 300.0f, 500.0f, 350.0f, 1, 2);
  EXPECT_EQ(host->camera().x, 0.0f);
  EXPECT_EQ(host->camera().y, 0.0f);
  ASSERT_EQ(host.select->events.size(), 4u);
  EXPECT_TRUE(std::holds_alternative<ev::PointerDown>(host.select->events.front()));
  // Button numbers and the mask of held buttons are ordered differently: the middle button is
  // number 1 but bit 2 of the mask, while the right button is number 2.
  EXPECT_EQ(std::get<ev::PointerMove>(host.select->events[1]).buttons, 1u << 2);
  EXPECT_TRUE(std::holds_alternative<ev::PointerUp>(host.select->events.back()));
}

// Lets the Space tests count pointer events alone. The tool's list may also hold key events, which
// say nothing about whether the drag reached it.
bool is_pointer_press_move_or_release(const core::ToolEvent& event) {
  return std::holds_alternative<ev::PointerDown>(event) || std::holds_alternative<ev::PointerMove>(event) ||
         std::holds_alternative<ev::PointerUp>(event);
}

TEST_F(HostInput, ALeftDragWhileSpaceIsHeldPansAndReleasingSpaceEndsIt) {
  set_camera(0.0f, 0.0f, 2.0f);
  // The second argument tells a release from a press: false is key down, true is key up.
  driver.key("Space", false, " ");
  driver.route_drag(400.0f, 300.0f, 500.0f, 350.0f, 0);
  EXPECT_FLOAT_EQ(host->camera().x, -50.0f);
  EXPECT_FLOAT_EQ(host->camera().y, -25.0f);
  EXPECT_FALSE(host->view().panning());
  EXPECT_TRUE(std::ranges::none_of(host.select->events, is_pointer_press_move_or_release)) << "the tool sees none of the pan";

  driver.key("Space", true, " ");
  // Drops what the tool received while Space was held and on its release, so the count below
  // covers the second drag alone.
  host.select->events.clear();
  driver.route_drag(400.0f, 300.0f, 500.0f, 350.0f, 0);
  EXPECT_FLOAT_EQ(host->camera().x, -50.0f);  // a plain left drag is the tool's again
  // One press, four moves and one release; four is the number of moves route_drag makes when none
  // is given.
  EXPECT_EQ(std::ranges::count_if(host.select->events, is_pointer_press_move_or_release), 6);
}

TEST_F(HostInput, SpaceTypedIntoATextDoesNotArmThePan) {
  // An entity being edited turns Space into text input, so the left drag that follows must reach
  // the tool in full and leave the camera alone.
  host->interaction.borrow_mut()->push_editing_entity(spawn_box(host->world, 0, 0, 1, 1));
  driver.key("Space", false, " ");
  driver.route_drag(400.0f, 300.0f, 500.0f, 350.0f, 0);
  EXPECT_EQ(host->camera().x, 0.0f);
  EXPECT_EQ(host->camera().y, 0.0f);
  EXPECT_EQ(std::ranges::count_if(host.select->events, is_pointer_press_move_or_release), 6);
}

// ---- What a view change sets off ----

TEST_F(HostInput, AViewChangeCancelsTheFlightAndReportsTheViewport) {
  host->set_view(500.0f, 500.0f, 2.0f);
  // Checked first, because the test would prove nothing if no flight were under way when the wheel
  // arrives.
  ASSERT_TRUE(host->view().animation().animation.running());
  driver.wheel(640.0f, 360.0f, -120.0f);
  EXPECT_FALSE(host->view().animation().animation.running());
  // Stopping the flight is not enough: its own values have to be brought in line with the camera,
  // or the next frame could still work from those of the abandoned flight.
  EXPECT_EQ(host->view().animation().zoom, host->camera().zoom);
  EXPECT_EQ(host->view().animation().x, host->camera().x);
  const auto viewports = sent("viewport");
  // The set_view call alone has reported nothing by this point; the single event belongs to the
  // wheel and is marked interactive.
  ASSERT_EQ(viewports.size(), 1u);
  EXPECT_EQ(viewports[0]["interactive"], true);
  EXPECT_FLOAT_EQ(viewports[0]["zoom"].get<float>(), 1.1f);
  // The flight does not take the view back on the next frame.
  host.frame_after(std::chrono::milliseconds(16));
  EXPECT_FLOAT_EQ(host->camera().zoom, 1.1f);
}

TEST_F(HostInput, TheToolbarHidesOnceAndReturnsWhenTheViewHasBeenStill) {
  const core::Entity box = spawn_box(host->world, 0, 0, 10, 10);
  select(box);
  driver.wheel(640.0f, 360.0f, -120.0f);
  driver.wheel(640.0f, 360.0f, -120.0f);
  // Two view changes but one event: the hide is sent only on the step from shown to hidden.
  EXPECT_EQ(reasons("selection"), (std::vector<std::string>{"toolbar_hide"}));
  EXPECT_TRUE(host->toolbar_hidden);
  // A release while hidden shows nothing.
  driver.press(10.0f, 10.0f);
  // With the toolbar showing, a left release over a selection sends toolbar_show. While the view
  // is still settling that is held back.
  driver.release(10.0f, 10.0f);
  EXPECT_EQ(reasons("selection"), (std::vector<std::string>{"toolbar_hide"}));

  // The wait is 350 ms from the last view change: at 349 the toolbar is still hidden, and one more
  // millisecond brings it back. It is the frame that notices the time has passed, so without
  // frames it would stay hidden.
  host.frame_after(std::chrono::milliseconds(349));
  EXPECT_TRUE(host->toolbar_hidden);
  host.frame_after(std::chrono::milliseconds(1));
  EXPECT_FALSE(host->toolbar_hidden);
  EXPECT_EQ(reasons("selection"), (std::vector<std::string>{"toolbar_hide", "toolbar_show"}));
  // The next view change hides it again.
  driver.wheel(640.0f, 360.0f, 120.0f);
  EXPECT_EQ(reasons("selection").back(), "toolbar_hide");
}

TEST_F(HostInput, StillnessShowsNoToolbarWhileTextIsEdited) {
  const core::Entity box = spawn_box(host->world, 0, 0, 10, 10);
  select(box);
  driver.wheel(640.0f, 360.0f, -120.0f);
  host->interaction.borrow_mut()->push_editing_entity(box);
  host.frame_after(std::chrono::milliseconds(400));
  // The stillness still clears the flag, but no toolbar_show goes out while an entity is being
  // edited. The flag alone therefore doesn't tell whether the application was told to show the
  // toolbar.
  EXPECT_FALSE(host->toolbar_hidden);
  EXPECT_EQ(reasons("selection"), (std::vector<std::string>{"toolbar_hide"}));
}

TEST_F(HostInput, WhileEditingAViewChangeSendsASelectionUpdate) {
  const core::Entity box = spawn_box(host->world, 0, 0, 10, 10);
  select(box);
  driver.wheel(640.0f, 360.0f, -120.0f);
  // The same wheel without an edited entity is the control: it sends no selection_update, so the
  // one below is due to the editing.
  EXPECT_TRUE(sent("selection_update").empty());
  host->interaction.borrow_mut()->push_editing_entity(box);
  driver.wheel(640.0f, 360.0f, -120.0f);
  EXPECT_EQ(reasons("selection_update"), (std::vector<std::string>{"viewport_changed"}));
}

TEST_F(HostInput, TheOutlineOfOneElementIsRebuiltFromItsBounds) {
  const core::Entity box = spawn_box(host->world, 10, 20, 30, 40);
  select(box);
  // The outline and the redraw flag left by the selection are removed, so whatever is found
  // afterwards was made by the wheel.
  host->interaction.borrow_mut()->preview_items.clear();
  host->interaction.borrow_mut()->needs_redraw = false;
  driver.wheel(640.0f, 360.0f, -120.0f);
  const auto frames = outlines();
  // The box is given as position and size, the frame as two corners: (10, 20) with 30 by 40 ends
  // at (40, 60). The corners are in world units, so the zoom has no part in them.
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].x0, 10.0f);
  EXPECT_EQ(frames[0].y0, 20.0f);
  EXPECT_EQ(frames[0].x1, 40.0f);
  EXPECT_EQ(frames[0].y1, 60.0f);
  EXPECT_TRUE(frames[0].rotate_handle);
  EXPECT_TRUE(host->interaction.borrow()->needs_redraw);

  // Unchanged on the next view change: no redraw is asked for.
  host->interaction.borrow_mut()->needs_redraw = false;
  // The zoom changes again, but the rebuilt outline equals the one already there. Asking for a
  // redraw only on a difference keeps the view change from marking the previews dirty each time.
  driver.wheel(640.0f, 360.0f, -120.0f);
  EXPECT_EQ(outlines().size(), 1u);
  EXPECT_FALSE(host->interaction.borrow()->needs_redraw);
}

TEST_F(HostInput, TheOutlineOfSeveralKeepsTheToolsStyleWithTheirBounds) {
  const core::Entity a = spawn_box(host->world, 0, 0, 10, 10);
  const core::Entity b = spawn_box(host->world, 100, 50, 10, 10);
  {
    // The inner scope gives the mutable borrow back before the wheel, whose handling has to change
    // the same interaction state.
    auto state = host->interaction.borrow_mut();
    state->selection = {a, b};
    state->preview_items.clear();
    state->push_preview_item(core::preview::Marquee{});
    // Two frames of different style go in. The first one's style has to survive, its 0.25 and its
    // flags included, while the second frame disappears.
    state->push_preview_item(core::preview::SelectionFrame{2, false, -5, -5, 5, 5, 0.25f, false, {}});
    state->push_preview_item(core::preview::SelectionFrame{1, true, 0, 0, 1, 1, 0.0f, false, {}});
  }
  driver.wheel(640.0f, 360.0f, -120.0f);
  const auto frames = outlines();
  ASSERT_EQ(frames.size(), 1u);
  // The corners are the union of both boxes: 0..10 and 100..110 across, 0..10 and 50..60 down,
  // which gives (0, 0) to (110, 60). The old corners -5..5 are dropped.
  EXPECT_EQ(frames[0], (core::preview::SelectionFrame{2, false, 0, 0, 110, 60, 0.25f, false, {}}));
  // Other previews stay.
  EXPECT_EQ(host->interaction.borrow()->preview_items.size(), 2u);
}

TEST_F(HostInput, CollaboratorsCursorsAreLaidOutAgainForTheNewView) {
  // A collaborator's cursor beyond the right edge of the view (and its margin) is not shown.
  host->store_presence("ann", PresenceEntry{"Ann", json{{"mode", "cursor"}, {"cursor", {{"x", 2000}, {"y", 0}}}},
                                        static_cast<double>(host.clock.now_unix_ms())});
  // Lays the cursors out once for the starting view, where x 2000 falls at pixel 2640 of 1280. The
  // report of that is then thrown away, so only the pan can produce the one counted below.
  host->update_remote_cursors(static_cast<double>(host.clock.now_unix_ms()), 0.0);
  host->flush_events();
  host.recorder.clear();
  // Panning right by 1200 pixels brings it in without any presence update.
  driver.route_drag(1250.0f, 300.0f, 50.0f, 300.0f, 2);
  // After the drag the camera is at x 1200 and the cursor at pixel 640 + 800 = 1440. That is still
  // past the right edge, so it is the margin that lets it in.
  const auto cursors = sent("remote_cursors");
  ASSERT_EQ(cursors.size(), 1u);
  // The quoted lower-case text matches the key the entry was stored under; the display name "Ann"
  // would not match it.
  EXPECT_NE(cursors[0].dump().find("\"ann\""), std::string::npos);
}

TEST_F(HostInput, ThePointerPositionAndTheHoveredElementFollowTheView) {
  host->world.insert_resource(HoverState{});
  // Covers -100..-50 across and -60..-10 down, so the pointer at world (0, 0) starts outside.
  const core::Entity box = spawn_box(host->world, -100, -60, 50, 50);
  // The pointer rests at world (0, 0); zooming out about another point brings the box beneath it.
  driver.move_to(640.0f, 360.0f);
  EXPECT_FALSE(host->world.resource<HoverState>()->hovered.has_value());
  set_camera(0.0f, 0.0f, 1.0f);
  // The corner shows world (640, 360), so the camera moves to (640 - 640 / 0.9, 360 - 360 / 0.9) =
  // (-71.1, -40), and that is now what the resting pointer points at. The wheel's own coordinates
  // serve only as the fixed point of the zoom and do not replace the stored pointer position.
  driver.wheel(1280.0f, 720.0f, 300.0f);  // zoom 0.9 about the bottom-right corner
  const HoverState* hover = host->world.resource<HoverState>();
  EXPECT_FLOAT_EQ(hover->zoom, 0.9f);
  // The pointer stayed at (640, 360) on the screen, which now shows a point inside the box.
  EXPECT_LT(host->input.world_position.x, -50.0f);
  // The hover is worked out again by the view change itself; no pointer move has been sent since
  // the box lay elsewhere.
  EXPECT_EQ(hover->hovered, box);
  EXPECT_EQ(hover->pointer, host->input.world_position);
}

// ---- Routing ----

TEST_F(HostInput, HoverMovesReachTheToolAtMostOnceIn50Milliseconds) {
  // Moves the clock on so that the first hover move can't fall into an interval begun earlier.
  host.clock.advance(std::chrono::milliseconds(1000));
  driver.move_to(10.0f, 10.0f);
  host.clock.advance(std::chrono::milliseconds(49));
  driver.move_to(20.0f, 10.0f);
  EXPECT_EQ(host.select->events.size(), 1u);
  EXPECT_EQ(host->input.screen_position, (core::Vec2{20.0f, 10.0f}));  // held back, but known
  // Makes exactly 50 ms since the last move the tool received. The held-back move in between
  // doesn't restart the interval, or this one would be held back as well.
  host.clock.advance(std::chrono::milliseconds(1));
  driver.move_to(30.0f, 10.0f);
  EXPECT_EQ(host.select->events.size(), 2u);
  // Moves with a button held and moves while editing are never held back.
  driver.press(30.0f, 10.0f);
  driver.move_to(31.0f, 10.0f);
  driver.move_to(32.0f, 10.0f);
  // The two hover moves, the press and both moves made with the button down. The clock has stood
  // still since the second hover move, so the interval would have held these moves back.
  EXPECT_EQ(host.select->events.size(), 5u);
  driver.release(32.0f, 10.0f);
  host->interaction.borrow_mut()->push_editing_entity(spawn_box(host->world, 0, 0, 1, 1));
  driver.move_to(33.0f, 10.0f);
  driver.move_to(34.0f, 10.0f);
  // The release and the two moves made while editing add three, again without any time passing.
  EXPECT_EQ(host.select->events.size(), 8u);
}

TEST_F(HostInput, AShortcutSwitchesTheToolAndNoToolSeesTheKey) {
  driver.key("KeyP");
  EXPECT_EQ(host->tools.active(), "pen");
  EXPECT_TRUE(host.select->events.empty());
  EXPECT_TRUE(pen->events.empty());
  // Neither tool sees the key that switched them, so the tool event is how the switch becomes
  // known outside the host.
  EXPECT_EQ(sent("tool"), (std::vector<json>{json{{"tool", "pen"}}}));
  // The release reaches the new tool.
  driver.key("KeyP", true);
  ASSERT_EQ(pen->events.size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ev::KeyUp>(pen->events[0]));
  // The key was used as a shortcut, yet its release must still take it out of the pressed set, or
  // it would count as held from then on.
  EXPECT_EQ(host->input.pressed_keys.count("KeyP"), 0u);
}

TEST_F(HostInput, WhileEditingAShortcutKeyGoesToTheActiveTool) {
  // Editing turns shortcuts off, so a P typed into a text can't change the tool.
  host->interaction.borrow_mut()->push_editing_entity(spawn_box(host->world, 0, 0, 1, 1));
  driver.key("KeyP");
  EXPECT_EQ(host->tools.active(), "select");
  ASSERT_EQ(host.select->events.size(), 1u);
  EXPECT_EQ(std::get<ev::KeyDown>(host.select->events[0]).code, "KeyP");
}

TEST_F(HostInput, EscapeGoesBackToSelectEvenWhenTheToolIgnoresIt) {
  driver.key("KeyP");
  driver.key("Escape");
  ASSERT_EQ(pen->events.size(), 1u);  // the pen saw it first
  EXPECT_EQ(host->tools.active(), "select");
  // With select active it is just a key for the select tool.
  driver.key("Escape");
  EXPECT_EQ(host->tools.active(), "select");
  // One event from two presses: the first Escape caused the switch but was not passed on to the
  // tool it switched to.
  EXPECT_EQ(host.select->events.size(), 1u);
}

TEST_F(HostInput, TheCursorIsReportedOnlyWhenItChanges) {
  driver.key("KeyA");
  driver.key("KeyA", true);
  // The first input after start-up reports the cursor in force; the release after it finds the
  // same cursor and sends nothing.
  EXPECT_EQ(sent("cursor"), (std::vector<json>{json{{"cursor", "default"}}}));
  // Changing the cursor sends nothing by itself. The next input compares it with the last one
  // reported and sends the difference.
  host->interaction.borrow_mut()->set_cursor(core::CursorKind::Named::Crosshair);
  driver.key("KeyB");
  driver.key("KeyB", true);
  EXPECT_EQ(sent("cursor").size(), 2u);
  EXPECT_EQ(sent("cursor").back(), (json{{"cursor", "crosshair"}}));
}

TEST_F(HostInput, ALeftReleaseShowsTheToolbarForASelection) {
  driver.press(10.0f, 10.0f);
  driver.release(10.0f, 10.0f);
  EXPECT_TRUE(reasons("selection").empty());  // nothing selected
  // The first click had nothing selected; the same click is repeated with a selection to show that
  // the selection is what brings the toolbar.
  select(spawn_box(host->world, 0, 0, 10, 10));
  driver.press(10.0f, 10.0f);
  driver.release(10.0f, 10.0f);
  EXPECT_EQ(reasons("selection"), (std::vector<std::string>{"toolbar_show"}));
}

TEST_F(HostInput, TheInputSnapshotFollowsEachEvent) {
  set_camera(100.0f, 50.0f, 2.0f);
  driver.press(740.0f, 460.0f, 0);
  EXPECT_EQ(host->input.pressed_buttons, (std::set<std::uint8_t>{0}));
  // World is camera plus offset from the centre over the zoom: 100 + (740 - 640) / 2 = 150 and 50
  // + (460 - 360) / 2 = 100.
  EXPECT_EQ(host->input.world_position, (core::Vec2{150.0f, 100.0f}));
  EXPECT_EQ(host->input.view_center, (core::Vec2{100.0f, 50.0f}));
  EXPECT_EQ(host->input.zoom, 2.0f);
  // Buttons above 4 are never stored.
  driver.press(740.0f, 460.0f, 7);
  EXPECT_EQ(host->input.pressed_buttons, (std::set<std::uint8_t>{0}));
  // No release will follow for a pointer that has left, so leaving empties the whole set of held
  // buttons.
  driver.leave();
  EXPECT_TRUE(host->input.pressed_buttons.empty());
}

// ---- Read-only boards ----

class ReadOnlyInput : public HostInput {
 protected:
  ReadOnlyInput() {
    // Set after the base fixture has started the host and cleared its events. The names in
    // click_action_events are the only click actions the host may send out.
    host->read_only = true;
    host->click_action_events = {"open_link"};
  }
  // Returns the entity so that a test can later replace its action; inserting a ClickAction again
  // takes the place of the first.
  core::Entity clickable(float x, float y, std::string action, std::optional<json> payload) {
    const core::Entity entity = spawn_box(host->world, x, y, 40, 40);
    (void)host->world.insert_component(entity, core::ClickAction{std::move(action), std::move(payload)});
    return entity;
  }
  // A left press and release on the screen.
  void click(float x, float y, float release_x, float release_y) {
    // No move is sent in between, so whether it counts as a click depends on the press and release
    // points alone.
    driver.press(x, y);
    driver.release(release_x, release_y);
  }
};

TEST_F(ReadOnlyInput, AClickBelowFivePixelsRaisesTheActionWithItsCoordinates) {
  clickable(100.0f, 50.0f, "open_link", json{{"url", "https://example.org"}});
  // World (110, 50) is on screen at (750, 410).
  click(750.0f, 410.0f, 754.9f, 410.0f);
  const auto actions = sent("open_link");
  ASSERT_EQ(actions.size(), 1u);
  EXPECT_EQ(actions[0]["url"], "https://example.org");
  // The release point is what goes out, not the press: 754.9 - 640 = 114.9.
  EXPECT_FLOAT_EQ(actions[0]["worldX"].get<float>(), 114.9f);
  EXPECT_FLOAT_EQ(actions[0]["worldY"].get<float>(), 50.0f);
  // The element's position, mapped to the screen.
  EXPECT_FLOAT_EQ(actions[0]["screenX"].get<float>(), 740.0f);
  EXPECT_FLOAT_EQ(actions[0]["screenY"].get<float>(), 410.0f);
  EXPECT_TRUE(host.select->events.empty());
  // Flushed at once, ahead of the presence cursor of the same input.
  const auto names = host.recorder.names();
  // The search for the preview starts at the action, so it passes only if the preview comes later.
  // Were the action missing, both searches would end at names.end() and the check would fail.
  const auto action_at = std::find(names.begin(), names.end(), "open_link");
  EXPECT_NE(std::find(action_at, names.end(), "preview"), names.end());
}

TEST_F(ReadOnlyInput, FivePixelsApartIsNoClick) {
  clickable(100.0f, 50.0f, "open_link", json::object());
  click(750.0f, 410.0f, 755.0f, 410.0f);
  EXPECT_TRUE(sent("open_link").empty());
  // The offsets 3 and 4 are each below the limit, but the distance is sqrt(9 + 16) = 5, and a
  // click needs less than 5.
  click(750.0f, 410.0f, 753.0f, 414.0f);  // the distance, not each axis: 5
  EXPECT_TRUE(sent("open_link").empty());
  // A leave between press and release cancels the press.
  driver.press(750.0f, 410.0f);
  driver.leave();
  driver.release(750.0f, 410.0f);
  EXPECT_TRUE(sent("open_link").empty());
}

TEST_F(ReadOnlyInput, AnActionWithoutPayloadGoesOutWithoutOneAndOthersUnchanged) {
  clickable(100.0f, 50.0f, "open_link", std::nullopt);
  click(750.0f, 410.0f, 750.0f, 410.0f);
  // Read from the recorder rather than through sent(), which would turn a missing payload into a
  // null and hide the difference.
  const auto plain = host.recorder.named("open_link");
  ASSERT_EQ(plain.size(), 1u);
  EXPECT_FALSE(plain[0].payload.has_value());
  // The click has left the pointer over the element, so the hit test finds it without a new move.
  host->world.insert_component(host->topmost_clickable_at().value(), core::ClickAction{"open_link", json::array({1, 2})});
  click(750.0f, 410.0f, 750.0f, 410.0f);
  // The coordinates are added as keys of an object. An array has no place for them and goes out as
  // it is.
  EXPECT_EQ(sent("open_link").back(), json::array({1, 2}));
}

TEST_F(ReadOnlyInput, OnlyActionsTheApplicationHandlesGoOut) {
  // Has to exist before the first click, because the warnings are counted over the whole test.
  kavelo::testing::LogCapture log;
  const core::Entity element =
      clickable(100.0f, 50.0f, "world_commit", json{{"actions", json::array({json{{"forward", json::array()}}})}});
  click(750.0f, 410.0f, 750.0f, 410.0f);
  EXPECT_TRUE(sent("world_commit").empty());
  // The payload has the shape of a commit; an empty undo list shows that the host didn't carry it
  // out instead of sending it.
  EXPECT_TRUE(host->history().undo_list().empty());
  // Even when the application claims a host event's name.
  host->click_action_events.insert("world_commit");
  click(750.0f, 410.0f, 750.0f, 410.0f);
  EXPECT_TRUE(sent("world_commit").empty());
  EXPECT_TRUE(host->history().undo_list().empty());
  // A name the application does not handle.
  host->world.insert_component(element, core::ClickAction{"delete_everything", json::object()});
  click(750.0f, 410.0f, 750.0f, 410.0f);
  EXPECT_TRUE(sent("delete_everything").empty());
  const auto lines = log.lines();
  // One warning for each refused click: world_commit unlisted, world_commit listed, and
  // delete_everything. Comparing rfind at position 0 tests for the start of the line.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& line) {
                            return line.rfind("warning quillmere_renderer::host: click action", 0) == 0;
                          }),
            3);
}

TEST_F(ReadOnlyInput, AClickSelectsWhatIsUnderThePointerOrClearsTheSelection) {
  const core::Entity member = spawn_box(host->world, 100.0f, 50.0f, 40, 40);
  // The group has no box of its own, so it can be reached only through its member. The link is
  // stored on both sides.
  const core::Entity group = host->world.spawn();
  (void)host->world.insert_component(group, core::Group{});
  (void)host->world.insert_component(group, core::GroupMembers{{member}});
  (void)host->world.insert_component(member, core::GroupMember{group});
  const core::Entity plain = spawn_box(host->world, -200.0f, -100.0f, 40, 40);

  click(750.0f, 410.0f, 750.0f, 410.0f);
  // The click lands on the member, but the selection holds the group in its place.
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{group});
  click(450.0f, 270.0f, 450.0f, 270.0f);  // world (-190, -90)
  EXPECT_EQ(host->selected_entities(), std::vector<core::Entity>{plain});
  // Drops the events of the two selecting clicks, so the toolbar_hide below belongs to the click
  // on empty board.
  host.recorder.clear();
  click(10.0f, 10.0f, 10.0f, 10.0f);
  EXPECT_TRUE(host->selected_entities().empty());
  EXPECT_EQ(reasons("selection"), (std::vector<std::string>{"toolbar_hide"}));
  // Other buttons select nothing.
  driver.press(750.0f, 410.0f, 1);
  // A middle click over the grouped member, which a left click did select; the selection has to
  // stay empty.
  driver.release(750.0f, 410.0f, 1);
  EXPECT_TRUE(host->selected_entities().empty());
}

TEST_F(ReadOnlyInput, TheCursorShowsGrabPointerAndGrabbing) {
  clickable(100.0f, 50.0f, "open_link", json::object());
  driver.move_to(10.0f, 10.0f);
  driver.move_to(750.0f, 410.0f);
  // Still over the same element, so the pointer cursor is not reported a second time.
  driver.move_to(760.0f, 410.0f);
  driver.press(10.0f, 10.0f, 2);
  driver.move_to(20.0f, 10.0f);
  EXPECT_EQ(sent("cursor"), (std::vector<json>{json{{"cursor", "grab"}}, json{{"cursor", "pointer"}},
                                               json{{"cursor", "grabbing"}}}));
  EXPECT_FLOAT_EQ(host->camera().x, -10.0f);  // viewers pan too
}

TEST_F(ReadOnlyInput, EveryInputSendsThePresenceCursor) {
  driver.move_to(740.0f, 460.0f);
  // A key has no position of its own, yet it sends a preview too, so there are two for two inputs.
  driver.key("KeyA");
  const auto previews = sent("preview");
  ASSERT_EQ(previews.size(), 2u);
  EXPECT_EQ(previews[0], (json{{"cursor", {{"x", 100.0}, {"y", 100.0}}}, {"mode", "cursor"}}));
  EXPECT_TRUE(host.select->events.empty());
}

// ---- Hit tests ----

TEST_F(HostInput, TheTopmostHitWinsByLayerThenValueThenLevel) {
  // A ZIndex is written as value, then layer: 0 is the back, 1 the normal layer and 2 the overlay.
  // The level goes in as a ZOrder. An empty optional means that the component is not added at all,
  // which differs from adding a zero.
  struct Layering {
    std::optional<core::ZIndex> z;
    std::optional<std::uint32_t> level;
  };
  struct Case {
    const char* name;
    Layering first, second;
    int winner;  // 0 first, 1 second
  };
  const Case cases[] = {
      {"the higher level", {core::ZIndex{0, 1}, 1}, {core::ZIndex{0, 1}, 2}, 1},
      {"the higher value beats the level", {core::ZIndex{5, 1}, 1}, {core::ZIndex{4, 1}, 9}, 0},
      {"the normal layer beats a higher value at the back", {core::ZIndex{0, 1}, 0}, {core::ZIndex{50, 0}, 9}, 0},
      {"no ZIndex counts as the normal layer, value 0", {std::nullopt, 3}, {core::ZIndex{0, 1}, 2}, 0},
      {"the overlay wins", {core::ZIndex{9, 1}, 9}, {core::ZIndex{-9, 2}, 0}, 1},
      {"a full tie keeps the first", {core::ZIndex{1, 1}, 1}, {core::ZIndex{1, 1}, 1}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new host for each case, so boxes from earlier cases can't lie under the test point.
    TestHost fresh;
    const core::Entity a = spawn_box(fresh->world, 0, 0, 100, 100);
    // Shifted by 50, so the two overlap from 50 to 100 and (75, 75) lies in both.
    const core::Entity b = spawn_box(fresh->world, 50, 50, 100, 100);
    const Layering* layerings[] = {&c.first, &c.second};
    const core::Entity entities[] = {a, b};
    for (int i = 0; i < 2; ++i) {
      if (layerings[i]->z) (void)fresh->world.insert_component(entities[i], *layerings[i]->z);
      if (layerings[i]->level) (void)fresh->world.insert_component(entities[i], core::ZOrder{*layerings[i]->level});
    }
    // The hit test reads the position from the input snapshot, so setting it there is enough and
    // no pointer event is needed.
    fresh->input.world_position = {75.0f, 75.0f};
    EXPECT_EQ(fresh->topmost_selectable_at(), entities[c.winner]);
  }
}

TEST_F(HostInput, SelectableHitsSkipChildrenAndNonSelectableAndAnswerTheGroup) {
  // The entity that should be found gets no ZIndex. The child and the non-selectable box lie above
  // it with values 5 and 6, so either would win if it were not skipped.
  const core::Entity below = spawn_box(host->world, 0, 0, 100, 100);
  const core::Entity child = spawn_box(host->world, 0, 0, 100, 100);
  (void)host->world.insert_component(child, core::Parent{below});
  (void)host->world.insert_component(child, core::ZIndex{5, 1});
  const core::Entity hidden = spawn_box(host->world, 0, 0, 100, 100);
  (void)host->world.insert_component(hidden, core::NonSelectable{});
  (void)host->world.insert_component(hidden, core::ZIndex{6, 1});
  host->input.world_position = {10.0f, 10.0f};
  EXPECT_EQ(host->topmost_selectable_at(), below);

  const core::Entity group = host->world.spawn();
  (void)host->world.insert_component(below, core::GroupMember{group});
  (void)host->world.insert_component(group, core::GroupMembers{{below}});
  EXPECT_EQ(host->topmost_selectable_at(), group);
  // Clickable hits take children, but only those with an action.
  EXPECT_FALSE(host->topmost_clickable_at().has_value());
  (void)host->world.insert_component(child, core::ClickAction{"open_link", std::nullopt});
  // The child belongs to a parent and was passed over above; for clicks only the action decides
  // whether it may be hit.
  EXPECT_EQ(host->topmost_clickable_at(), child);
}

TEST_F(HostInput, TheIndexedHitTestAgreesWithTheFullWalkBeforeAFrameSeesAMove) {
  std::vector<core::Entity> boxes;
  // The boxes are 40 wide but 30 apart, so neighbours overlap by 10 and some points have two
  // candidates.
  for (int i = 0; i < 50; ++i) boxes.push_back(spawn_box(host->world, static_cast<float>(i * 30), 0.0f, 40.0f, 40.0f));
  host.frame();  // the index learns every box
  ASSERT_FALSE(host->runtime.spatial_index.empty());
  // Moved far away after the frame: the index still has the old place.
  (void)host->world.insert_component(boxes[3], core::Transform{{5000.0f, 5000.0f}, {1, 1}, 0, 0});
  // The first point is box 3's new place, which the index doesn't know yet. The second is its old
  // place, where box 2 (60..100) must now answer. The third lies in boxes 29 and 30, which never
  // moved.
  for (const core::Vec2 at : {core::Vec2{5010.0f, 5010.0f}, core::Vec2{95.0f, 10.0f}, core::Vec2{905.0f, 39.0f}}) {
    host->input.world_position = at;
    const auto state = host->interaction.borrow();
    // The same test runs with the index and with nullptr, which makes it walk every entity. The
    // index may only make the search shorter, never change its answer.
    EXPECT_EQ(topmost_selectable_at(host->world, host->plugin_registry->behaviors, host->input, *state,
                                    &host->runtime.spatial_index),
              topmost_selectable_at(host->world, host->plugin_registry->behaviors, host->input, *state, nullptr));
  }
  host->input.world_position = {5010.0f, 5010.0f};
  // The host's own call has to find the moved box too, without waiting for a frame to bring the
  // index up to date.
  EXPECT_EQ(host->topmost_selectable_at(), boxes[3]);
}

// ---- Direct view operations ----

TEST(NextZoomStep, StepsThroughThePresetsWithAMargin) {
  struct Case {
    float zoom;
    int direction;
    float expected;
  };
  // A preset too close to the current zoom is skipped: from 0.3305 down, 0.33 is passed over for
  // 0.2, while from 0.34 it is taken. Only the sign of the direction counts, and 0 steps up. Where
  // no preset lies further on, the zoom comes back unchanged, as with 0.01 down.
  const Case cases[] = {
      {1.0f, 1, 1.25f},    {1.0f, -1, 0.75f},   {0.34f, -1, 0.33f}, {0.3305f, -1, 0.2f}, {4.0f, 1, 4.0f},
      {0.01f, -1, 0.01f},  {0.01f, 1, 0.02f},   {0.02f, -1, 0.02f}, {0.9995f, 1, 1.25f}, {1.1f, 0, 1.25f},
      {1.1f, -7, 1.0f},    {10.0f, -1, 4.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(next_zoom_step(c.zoom, c.direction), c.expected) << c.zoom << " towards " << c.direction;
  }
}

TEST_F(HostInput, SetViewFliesThereAndRequestsAFrame) {
  (void)host->take_redraw_request();
  // Any earlier redraw request was taken just before, so the one checked next comes from this
  // call. The zoom of 9 is beyond the limit, and the flight ends at 4.
  host->set_view(300.0f, -200.0f, 9.0f);
  EXPECT_TRUE(host->redraw_requested());
  // Forty frames of 16 ms make 640 ms, enough for the flight to arrive.
  for (int i = 0; i < 40; ++i) host.frame_after(std::chrono::milliseconds(16));
  EXPECT_FLOAT_EQ(host->camera().x, 300.0f);
  EXPECT_FLOAT_EQ(host->camera().y, -200.0f);
  EXPECT_FLOAT_EQ(host->camera().zoom, 4.0f);
}

TEST_F(HostInput, ASavedInitialViewIsTakenAtOnce) {
  host->set_initial_view(Host::SavedView{12.0f, 34.0f, 0.005f});
  EXPECT_EQ(host->camera().x, 12.0f);
  EXPECT_EQ(host->camera().y, 34.0f);
  EXPECT_EQ(host->camera().zoom, 0.01f);  // raised to 0.01, not to the flights' 0.02
  EXPECT_FALSE(host->view().animation().animation.running());
  // The values of the idle flight follow the camera here too, so a later frame has no other view
  // to go back to.
  EXPECT_EQ(host->view().animation().zoom, 0.01f);
  // The input snapshot is updated with the view, although no input event has arrived.
  EXPECT_EQ(host->input.view_center, (core::Vec2{12.0f, 34.0f}));
  EXPECT_EQ(host->input.zoom, 0.01f);
}

// The least a renderer needs for its elements to count as content: it claims each entity with a
// bounding box. Without it the initial view would have nothing to frame.
class ContentRenderer final : public ElementRenderer {
 public:
  std::string_view name() const override { return "content"; }
  bool counts_as_content() const override { return true; }
  std::span<const core::TypeId> watched_components() const override {
    // Static because the returned span only points at the array, which must outlive the call.
    static const core::TypeId types[] = {core::TypeId::of<core::BoundingBox>(), core::TypeId::of<core::Transform>()};
    return types;
  }
  bool owns(const core::WorldContext& world, core::Entity entity) const override {
    return static_cast<bool>(world.get<core::BoundingBox>(entity));
  }
};

TEST(InitialView, WithoutASavedViewTheContentIsFramed) {
  TestHostOptions options;
  options.renderers.push_back(std::make_unique<ContentRenderer>());
  TestHost host(std::move(options));
  host->set_initial_view(std::nullopt);
  EXPECT_FALSE(host->view().animation().animation.running());  // nothing drawn yet: nothing to frame
  spawn_box(host->world, 0.0f, 0.0f, 200.0f, 100.0f);
  spawn_box(host->world, 1800.0f, 900.0f, 200.0f, 100.0f);
  // The content's extent becomes known through a frame, so spawning the boxes alone would leave
  // the call below with nothing to frame.
  host.frame();
  host->set_initial_view(std::nullopt);
  ASSERT_TRUE(host->view().animation().animation.running());
  // The boxes together span 0..2000 by 0..1000, whose middle is (1000, 500). Without a saved view
  // the host flies there instead of jumping, so the target is read from the flight and not from
  // the camera.
  EXPECT_FLOAT_EQ(host->view().animation().animation.to_x, 1000.0f);
  EXPECT_FLOAT_EQ(host->view().animation().animation.to_y, 500.0f);
  EXPECT_FLOAT_EQ(host->view().animation().animation.to_zoom, 0.9f * 0.64f);  // min(1280 / 2000, 720 / 1000)
}

TEST_F(HostInput, EntityIdsResolveThroughTheWireMapOrAsLiveHandles) {
  const core::Entity live = spawn_box(host->world, 0, 0, 1, 1);
  // Despawned before the next spawn, which may take over its slot. The old handle must still not
  // resolve, neither to nothing alive nor to the newcomer.
  const core::Entity gone = spawn_box(host->world, 0, 0, 1, 1);
  (void)host->world.despawn(gone);
  const core::Entity mapped = spawn_box(host->world, 0, 0, 1, 1);
  // The wire map is kept in both directions, so both entries are set by hand here.
  host->world.entity_by_wire_id[77] = mapped;
  host->world.wire_id_by_entity[mapped] = 77;
  EXPECT_EQ(host->resolve_entity_id(77), mapped);
  EXPECT_EQ(host->resolve_entity_id(live.to_bits()), live);
  EXPECT_FALSE(host->resolve_entity_id(gone.to_bits()).has_value());
  // Not in the map and not the bits of a live handle, so the answer is empty rather than some
  // nearby entity.
  EXPECT_FALSE(host->resolve_entity_id(78).has_value());
  EXPECT_FALSE(host->resolve_entity_id(live.index).has_value());  // below 2^32 and not mapped
}

}  // namespace
}  // namespace quillmere::renderer
