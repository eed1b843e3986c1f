/*
 * Drives the board's update logic with messages and checks what each one leaves behind. A case
 * usually opens a board, arranges the application state or the camera by hand, calls send with a
 * message, and then reads the shared state, the host's camera and event queue, or the settings
 * that the tools received. Cases that skip open_board, or reset the active board id, show that the
 * state still follows when no board is there. The fit_view calculation is also tested directly,
 * without a host. Counts of events and settings add up within a case, so several cases clear them
 * or take a count before the message under test.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/board_commands_fixture.hpp"
#include "kavelo/app/update/board_commands.hpp"
#include "quillmere/core/components/sticker_reactions.hpp"
#include "quillmere/renderer/host/host.hpp"
#include "support/host_test_access.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;
using quillmere::renderer::Host;

// Copies the payloads of the events with this name, in queue order. An event without a payload
// becomes a JSON null, so the size of the result is still the number of events. The queue is only
// read, so calling this twice in a row gives the same answer, and events queued earlier in a case
// are counted until something clears them.
std::vector<json> queued(const Host& host, std::string_view name) {
  std::vector<json> found;
  for (const auto& event : host.queued_events()) {
    if (event.name == name) found.push_back(event.payload.value_or(json()));
  }
  return found;
}

// Sets the zoom and keeps the position. Placing the view like this queues no viewport event, which
// the cases that expect exactly one such event, or none, depend on.
void put_zoom(Host& host, float zoom) { host.place_view(host.camera().x, host.camera().y, zoom); }

// ---- Camera and overlays ----

TEST_F(BoardCommandsTest, ZoomStepsGoToTheNextPresetAndStillReportAtTheEnds) {
  Host& host = open_board();
  // Each row gives the starting zoom, the direction and the zoom expected after one step. A start
  // between presets goes to the neighbour in that direction: 0.9 steps in to 1, and 0.33 steps out
  // to 0.2. At 4 and at 0.02 the zoom stays where it is.
  const struct {
    const char* name;
    float from;
    bool in;
    float to;
  } cases[] = {
      {"in from 0.9", 0.9f, true, 1.0f},    {"in from 1", 1.0f, true, 1.25f},     {"in at 4", 4.0f, true, 4.0f},
      {"out at 0.02", 0.02f, false, 0.02f}, {"out from 0.33", 0.33f, false, 0.2f},
  };
  for (const auto& c : cases) {
    put_zoom(host, c.from);
    // An x of 40 marks the place where the view must stay. The flight started below heads for 900,
    // so any progress it made would show up in x.
    host.place_view(40.0f, host.camera().y, host.camera().zoom);
    // The rows share one host, so events and redraw requests from the row before must go first.
    // The redraw request is taken a second time after set_view; otherwise a request raised by the
    // flight could satisfy the last check of the row in place of the step's own.
    quillmere::renderer::HostTestAccess::event_queue(host).clear();
    (void)host.take_redraw_request();
    (void)host.set_view(900.0f, 900.0f, 3.0f);  // a flight under way is cancelled by the step
    (void)host.take_redraw_request();
    if (c.in) {
      send<msg::ZoomIn>();
    } else {
      send<msg::ZoomOut>();
    }
    EXPECT_FLOAT_EQ(host.camera().zoom, c.to) << c.name;
    // The view's animation keeps its own zoom and x besides the camera's. Both must agree with the
    // step once the flight has stopped, or a later frame could carry on from old values.
    EXPECT_FLOAT_EQ(host.view().animation().zoom, c.to) << c.name;
    EXPECT_EQ(host.view().animation().x, 40.0f) << c.name;
    EXPECT_FALSE(host.view().animation().animation.running()) << c.name;
    const auto viewport = queued(host, "viewport");
    // Exactly one event is due even in the rows where the zoom cannot move any further. This is an
    // ASSERT because the next line indexes the first element.
    ASSERT_EQ(viewport.size(), 1u) << c.name;
    EXPECT_EQ(viewport[0]["interactive"], true) << c.name;
    EXPECT_TRUE(host.redraw_requested()) << c.name;
  }
  state.board.zoom_menu_open = true;
  send<msg::ZoomIn>();
  EXPECT_TRUE(state.board.zoom_menu_open);  // the steps leave the menu alone
}

TEST_F(BoardCommandsTest, ZoomResetIsNotInteractiveAndClosesTheMenu) {
  Host& host = open_board();
  put_zoom(host, 2.5f);
  state.board.zoom_menu_open = true;
  send<msg::ZoomReset>();
  EXPECT_EQ(host.camera().zoom, 1.0f);
  EXPECT_FALSE(state.board.zoom_menu_open);
  ASSERT_EQ(queued(host, "viewport").size(), 1u);
  // A reset reports itself as not interactive, unlike the zoom steps, which report true.
  EXPECT_EQ(queued(host, "viewport")[0]["interactive"], false);
}

TEST_F(BoardCommandsTest, FittingFramesTheContentAtNinetyPercent) {
  Host& host = open_board(false, [](kavelo::test::TestHost& board) {
    kavelo::test::spawn_box(board->world, 0.0f, 0.0f, 200.0f, 100.0f);
    board.frame();
  });
  // The fit is computed from the view's size, so the size has to be set before the message is
  // sent.
  quillmere::renderer::HostTestAccess::view(host).resize(800.0f, 600.0f);
  state.board.zoom_menu_open = true;
  send<msg::ZoomToFit>();
  EXPECT_FLOAT_EQ(host.camera().zoom, 3.6f);  // min(800 / 200, 600 / 100) × 0.9
  EXPECT_FLOAT_EQ(host.camera().x, 100.0f);
  EXPECT_FLOAT_EQ(host.camera().y, 50.0f);
  // The input side holds its own zoom, which has to follow the camera after a fit.
  EXPECT_FLOAT_EQ(host.input.zoom, 3.6f);
  EXPECT_FALSE(state.board.zoom_menu_open);
  ASSERT_EQ(queued(host, "viewport").size(), 1u);
  EXPECT_EQ(queued(host, "viewport")[0]["interactive"], false);
}

TEST_F(BoardCommandsTest, FittingKeepsTheContentOutOfTheBars) {
  Host& host = open_board(false, [](kavelo::test::TestHost& board) {
    kavelo::test::spawn_box(board->world, 0.0f, 0.0f, 200.0f, 400.0f);
    board.frame();
  });
  quillmere::renderer::HostTestAccess::view(host).resize(720.0f, 600.0f);
  // The top bar and the share cluster cover the top 114 px, the palette the left 68.
  const ScreenRect area{68.0f, 114.0f, 712.0f, 592.0f};
  // The area is 644 px wide and 478 px high, and its right and bottom edges lie 8 px inside the
  // 720 x 600 view. The width would allow 644 / 200 = 3.22 and the height 478 / 400 = 1.195, so
  // the height decides, and 90% of it gives a zoom of about 1.0755.
  send<msg::ZoomToFit>(area);
  const float zoom = host.camera().zoom;
  EXPECT_FLOAT_EQ(zoom, 478.0f / 400.0f * 0.9f);
  // The content's corners on screen, with the view's centre at the viewport's centre.
  const float top = (0.0f - host.camera().y) * zoom + 300.0f;
  // World to screen is the distance from the camera times the zoom, plus half the viewport: 300
  // for the height of 600 and 360 for the width of 720. With the camera's y near 150.7 the content
  // runs from about 138 to 568 px, which is inside 114 to 592 and centred on 353.
  const float bottom = (400.0f - host.camera().y) * zoom + 300.0f;
  const float left = (0.0f - host.camera().x) * zoom + 360.0f;
  const float right = (200.0f - host.camera().x) * zoom + 360.0f;
  EXPECT_GE(top, area.min_y);
  EXPECT_LE(bottom, area.max_y + 0.01f);
  EXPECT_GE(left, area.min_x);
  EXPECT_LE(right, area.max_x);
  EXPECT_NEAR((top + bottom) / 2.0f, (area.min_y + area.max_y) / 2.0f, 0.01f);
  EXPECT_NEAR((left + right) / 2.0f, (area.min_x + area.max_x) / 2.0f, 0.01f);
}

TEST_F(BoardCommandsTest, FittingAnEmptyBoardOnlyClosesTheMenu) {
  Host& host = open_board();
  put_zoom(host, 0.5f);
  state.board.zoom_menu_open = true;
  send<msg::ZoomToFit>();
  EXPECT_EQ(host.camera().zoom, 0.5f);
  // With no content there is nothing to frame, so the camera stays at 0.5 and no viewport event
  // goes out, while the menu still closes.
  EXPECT_TRUE(queued(host, "viewport").empty());
  EXPECT_FALSE(state.board.zoom_menu_open);
}

TEST(FitView, ClampsAndRefusesAViewportBelowOnePixel) {
  const struct {
    const char* name;
    // The rectangle holds two corners, not a corner and a size: {7, 7, 7, 7} is a point whose
    // centre is 7, 7. Taken as 1 x 1 it would allow 600 × 0.9 = 540, which the upper limit cuts to
    // 4. The huge box would need about 0.00005 and is raised to 0.02.
    quillmere::core::Rect content;
    float width;
    float height;
    std::optional<FitView> expected;
  } cases[] = {
      {"200 x 100 in 800 x 600", {0, 0, 200, 100}, 800, 600, FitView{100, 50, 3.6f}},
      {"10 x 10 clamps to 4", {0, 0, 10, 10}, 800, 600, FitView{5, 5, 4.0f}},
      {"a point counts as 1 x 1", {7, 7, 7, 7}, 800, 600, FitView{7, 7, 4.0f}},
      {"huge clamps to 0.02", {0, 0, 1e7f, 1e7f}, 800, 600, FitView{5e6f, 5e6f, 0.02f}},
      {"zero width view", {0, 0, 10, 10}, 0.5f, 600, std::nullopt},
  };
  // Whole optionals are compared, so the refused viewport goes through the same check as the
  // fitted ones.
  for (const auto& c : cases) EXPECT_EQ(fit_view(c.content, c.width, c.height), c.expected) << c.name;
}

TEST(FitView, CentresTheContentInTheFreeArea) {
  const struct {
    const char* name;
    // The area is in screen pixels, given as min x, min y, max x, max y, with y growing downwards.
    // To show the content lower on the screen the camera has to move up: a shift of 50 px at zoom
    // 3.6 is 50 / 3.6, about 13.9 world units, so the camera's y goes from 50 to about 36.1. A
    // shift to the right lowers x in the same way.
    std::optional<ScreenRect> area;
    std::optional<FitView> expected;
  } cases[] = {
      {"no area: the whole view", std::nullopt, FitView{100, 50, 3.6f}},
      {"the whole view as the area", ScreenRect{0, 0, 800, 600}, FitView{100, 50, 3.6f}},
      // 200 x 100 into 800 x 500 at 3.6; the area's centre lies 50 px under the view's.
      {"below a 100 px band", ScreenRect{0, 100, 800, 600}, FitView{100, 50 - 50 / 3.6f, 3.6f}},
      // 200 x 100 into 400 x 600: 1.8; the area's centre lies 200 px right of the view's.
      {"the right half", ScreenRect{400, 0, 800, 600}, FitView{100 - 200 / 1.8f, 50, 1.8f}},
      {"an empty area counts as none", ScreenRect{300, 300, 300, 300}, FitView{100, 50, 3.6f}},
  };
  for (const auto& c : cases) {
    const std::optional<FitView> fit = fit_view({0, 0, 200, 100}, 800, 600, c.area);
    // Both optionals are dereferenced below. Every row here expects a fit, so a refusal has to end
    // the test before that.
    ASSERT_TRUE(fit) << c.name;
    EXPECT_FLOAT_EQ(fit->x, c.expected->x) << c.name;
    EXPECT_FLOAT_EQ(fit->y, c.expected->y) << c.name;
    EXPECT_FLOAT_EQ(fit->zoom, c.expected->zoom) << c.name;
  }
}

TEST_F(BoardCommandsTest, CursorSwitchLogsAndSendsTheLayoutAgainEachTime) {
  Host& host = open_board();
  // The entry is stamped with the fixture's clock, and the same clock is passed to the cursor
  // update below, so the presence is not old when it is read.
  host.store_presence("ann", quillmere::renderer::PresenceEntry{
      "Ann", json{{"mode", "cursor"}, {"cursor", {{"x", 10}, {"y", 20}}}}, static_cast<double>(clock.now_unix_ms())});
  ASSERT_TRUE(host.update_remote_cursors(static_cast<double>(clock.now_unix_ms()), 0.0));
  // What the setup produced is flushed first and the record emptied afterwards. In the other
  // order, a cursor layout from the setup could still arrive and be counted with those of the
  // switches.
  host.flush_events();
  recorder().clear();
  // The capture has to exist before the switch is sent, since the line it looks for is logged
  // while the message is handled.
  kavelo::testing::LogCapture log("info");
  send<msg::RemoteCursorsToggled>();
  EXPECT_FALSE(host.remote_presence().cursors_visible());
  const auto lines = log.lines();
  EXPECT_TRUE(std::ranges::any_of(lines, [](const std::string& line) {
    return line.find("quillmere_renderer::host: external.render remote_cursors_visible=false") != std::string::npos;
  }));
  EXPECT_EQ(recorder().named("remote_cursors").size(), 1u);
  send<msg::RemoteCursorsToggled>();  // before any frame published the first switch
  EXPECT_TRUE(host.remote_presence().cursors_visible());
  // The record is not cleared between the two switches, so 2 means one layout for hiding and one
  // more for showing.
  EXPECT_EQ(recorder().named("remote_cursors").size(), 2u);
}

TEST_F(BoardCommandsTest, FocusingAParticipantGlidesToTheCursorAtTheTargetZoom) {
  Host& host = open_board();
  put_zoom(host, 1.5f);
  // The cursor is put straight into the map that the handler looks up by user id, so no presence
  // update is needed here.
  slots().remote_cursor_map["u1"] = RemoteCursor{300.0f, -200.0f, "Ann", {}, 0.0};
  state.board.participants_panel_open = true;
  send<msg::ParticipantFocused>("u1");
  EXPECT_FALSE(state.board.participants_panel_open);
  ASSERT_TRUE(host.view().animation().animation.running());
  // The message only starts the flight. The goal is therefore read from the animation's target
  // fields and not from the camera, which has yet to get there. The zoom of 1.5 set above is kept
  // as the target zoom.
  EXPECT_EQ(host.view().animation().animation.to_x, 300.0f);
  EXPECT_EQ(host.view().animation().animation.to_y, -200.0f);
  EXPECT_EQ(host.view().animation().animation.to_zoom, 1.5f);
}

TEST_F(BoardCommandsTest, FocusingSomeoneWhoLeftOnlyClosesThePanel) {
  Host& host = open_board();
  state.board.participants_panel_open = true;
  // No cursor is stored under this id, so there is no place to fly to.
  send<msg::ParticipantFocused>("gone");
  EXPECT_FALSE(state.board.participants_panel_open);
  EXPECT_FALSE(host.view().animation().animation.running());
  // Without a board the panel closes all the same.
  slots().active_board_id.reset();
  state.board.participants_panel_open = true;
  send<msg::ParticipantFocused>("gone");
  EXPECT_FALSE(state.board.participants_panel_open);
}

TEST_F(BoardCommandsTest, OverlaysClosedClearsTheElevenFieldsAndKeepsTheTool) {
  state.board.current_tool = "pen";
  state.board.open_tool_menu = "draw";
  state.board.zoom_menu_open = true;
  state.panel.open_menu = "fill";
  state.panel.link_editor_open = true;
  state.colors.color_picker_open = true;
  state.board.reaction_target = ReactionTarget{7, {1, 2}};
  state.board.side_panel = "entities";
  state.board.title_editing = true;
  state.board.settings_submenu = "grid";
  state.board.summon_picker_open = true;
  state.board.participants_panel_open = true;
  // The copy is taken after every field has been filled, and then just the eleven overlay fields
  // are put back. Comparing the whole state therefore also catches a handler that clears something
  // else. An overlay field added to the handler needs a line in both lists.
  AppState expected = state;
  expected.board.open_tool_menu.reset();
  expected.board.zoom_menu_open = false;
  expected.panel.open_menu.reset();
  expected.panel.link_editor_open = false;
  expected.colors.color_picker_open = false;
  expected.board.reaction_target.reset();
  expected.board.side_panel.reset();
  expected.board.title_editing = false;
  expected.board.settings_submenu.reset();
  expected.board.summon_picker_open = false;
  expected.board.participants_panel_open = false;
  send<msg::OverlaysClosed>();
  EXPECT_EQ(state, expected);
  EXPECT_EQ(state.board.current_tool, "pen");
}

TEST_F(BoardCommandsTest, WithoutABoardTheMenusStillFollow) {
  send<msg::ZoomMenuToggled>();
  EXPECT_TRUE(state.board.zoom_menu_open);
  send<msg::ZoomToFit>();
  EXPECT_FALSE(state.board.zoom_menu_open);
  state.board.zoom_menu_open = true;
  send<msg::ZoomReset>();
  EXPECT_FALSE(state.board.zoom_menu_open);
  send<msg::ParticipantsPanelToggled>();
  EXPECT_TRUE(state.board.participants_panel_open);
  // Nothing is checked after these messages: the case passes if the handlers return normally with
  // no board open, also when they are called again.
  for (int i = 0; i < 2; ++i) {
    send<msg::Undo>();
    send<msg::ZoomIn>();
    send<msg::RemoteCursorsToggled>();
  }
}

// ---- Tools ----

// A shape picked in the flyout closes it and stays the tool: the next drag on the board, also where the
// flyout lay, draws that shape. A pick from another flyout's bar leaves that flyout alone.
TEST_F(BoardCommandsTest, PickingAShapeClosesTheShapeFlyout) {
  Host& host = open_board();
  send<msg::ToolSelected>("shape");
  ASSERT_EQ(state.board.open_tool_menu, "shape");
  send<msg::ShapeTypePicked>("ellipse");
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);
  EXPECT_EQ(state.board.current_tool, "shape");
  EXPECT_EQ(host.tools.active(), "shape");
  EXPECT_EQ(tools["shape"]->settings.back(), (json{{"shapeType", "ellipse"}}));
  // A line flyout stands in for a menu that does not belong to the shape tool. Only the shape
  // tool's own flyout may close on a shape pick.
  state.board.open_tool_menu = "line";
  send<msg::ShapeTypePicked>("rect");
  EXPECT_EQ(state.board.open_tool_menu, "line");
}

TEST_F(BoardCommandsTest, ChoosingShapeTwiceTogglesTheFlyoutAndActivatesBothTimes) {
  Host& host = open_board();
  send<msg::ToolSelected>("shape");
  EXPECT_EQ(state.board.open_tool_menu, "shape");
  send<msg::ToolSelected>("shape");
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);
  EXPECT_EQ(state.board.current_tool, "shape");
  // Two entries show that the second choice, which closes the flyout, configures the tool again
  // and does not merely toggle the menu.
  ASSERT_EQ(tools["shape"]->settings.size(), 2u);
  EXPECT_EQ(tools["shape"]->settings.back(), (json{{"shapeType", "rect"}}));
  EXPECT_EQ(host.tools.active(), "shape");
}

TEST_F(BoardCommandsTest, FlyoutTogglingAndTheToolsItActivates) {
  // A tool with a flyout opens it, replaces another one that is open, or closes its own if that is
  // already open. The pen and text rows have no flyout and close whichever is open. The rows
  // marked false only change the menu and the current tool; they configure nothing until something
  // is picked in the flyout.
  const struct {
    const char* tool;
    std::optional<std::string> open_before;
    std::optional<std::string> open_after;
    bool activates;
  } cases[] = {
      {"draw", std::nullopt, "draw", false},     {"frame", "shape", "frame", false},
      {"table", "table", std::nullopt, false},   {"svg", "svg", std::nullopt, false},
      {"media", std::nullopt, "media", false},   {"animation", std::nullopt, "animation", false},
      {"pen", "draw", std::nullopt, true},       {"select", std::nullopt, "select", true},
      {"line", std::nullopt, "line", true},      {"text", "line", std::nullopt, true},
  };
  open_board();
  for (const auto& c : cases) {
    state.board.open_tool_menu = c.open_before;
    // One board serves all the rows, so the tools' records keep growing and only the difference
    // across a single message tells anything.
    const auto before = configure_counts();
    const Task task = send<msg::ToolSelected>(c.tool);
    // The svg row starts with its flyout open and so closes it. Opening it without a catalogue
    // would return a task to load one.
    EXPECT_TRUE(task.is_none()) << c.tool;
    EXPECT_EQ(state.board.open_tool_menu, c.open_after) << c.tool;
    EXPECT_EQ(state.board.current_tool, c.tool) << c.tool;
    const auto after = configure_counts();
    if (!c.activates) {
      // The whole map is compared, so a wrongly configured tool of another name would fail here
      // too.
      EXPECT_EQ(after, before) << c.tool;
    } else if (tools.contains(c.tool)) {
      EXPECT_EQ(after.at(c.tool), before.at(c.tool) + 1) << c.tool;
    }
  }
}

TEST_F(BoardCommandsTest, OpeningTheIconFlyoutLoadsTheChosenSetsCatalogueOnce) {
  EXPECT_FALSE(send<msg::ToolSelected>("svg").is_none()) << "the first opening loads the icon manifest";
  EXPECT_TRUE(send<msg::ToolSelected>("svg").is_none()) << "closing loads nothing";
  // The returned task is not run here, so the catalogue is filled in by hand as if the load had
  // finished.
  state.board.icon_catalogue.names = std::vector<std::string>{"star"};
  EXPECT_TRUE(send<msg::ToolSelected>("svg").is_none()) << "a catalogue already there is not loaded again";
  // This closes the flyout again, so that the next choice is an opening. The emoji switch is set
  // in between, while the flyout is closed.
  send<msg::ToolSelected>("svg");
  state.board.icon_set_emoji = true;
  EXPECT_FALSE(send<msg::ToolSelected>("svg").is_none()) << "the emoji set has no catalogue yet";
}

TEST_F(BoardCommandsTest, StickyNoteSettingsActivateTheStickyNoteToolWithTheirColour) {
  open_board();
  send<msg::StickerColorPicked>("#ffcc00");
  EXPECT_EQ(state.board.current_tool, "select") << "a setting does not choose the tool in the palette";
  ASSERT_FALSE(tools["sticker"]->settings.empty());
  EXPECT_EQ(tools["sticker"]->settings.back().value("color", ""), "#ffcc00");
  // The count is taken after the colour pick, so a rise could only come from the stacking switch.
  const std::size_t configured = tools["sticker"]->settings.size();
  send<msg::StickerStackToggled>();
  EXPECT_TRUE(state.tool_presets.sticker_stack_mode);
  EXPECT_EQ(tools["sticker"]->settings.size(), configured) << "stacking mode goes to the stacking tool";
}

TEST_F(BoardCommandsTest, ADrawingToolActivatesAndKeepsTheDrawingFlyoutOpen) {
  Host& host = open_board();
  send<msg::ToolSelected>("draw");
  send<msg::DrawingToolSelected>("pen");
  // Choosing the pen through ToolSelected would close this flyout, while DrawingToolSelected
  // leaves it open so that its settings stay within reach.
  EXPECT_EQ(state.board.open_tool_menu, "draw");
  EXPECT_EQ(host.tools.active(), "pen");
  EXPECT_EQ(tools["pen"]->settings.back(), (json{{"color", "#1f1f1f"}, {"opacity", 1.0}, {"thickness", 3}}));
}

TEST_F(BoardCommandsTest, AColourGoesToTheCurrentDrawingToolOnly) {
  open_board();
  send<msg::DrawingToolSelected>("freedraw");
  send<msg::ToolColorPicked>("#ff0000");
  EXPECT_EQ(state.tool_presets.freedraw_color, "#ff0000");
  EXPECT_EQ(state.tool_presets.pen_color, "#1f1f1f");
  EXPECT_EQ(tools["freedraw"]->settings.back()["color"], "#ff0000");
  send<msg::DrawingToolSelected>("highlighter");
  send<msg::ToolColorPicked>("#00ff00");
  EXPECT_EQ(state.tool_presets.highlighter_color, "#00ff00");
  // Text has no colour preset among the drawing tools, so the colour falls to the pen's preset,
  // while the freedraw colour keeps its earlier value.
  send<msg::ToolSelected>("text");
  send<msg::ToolColorPicked>("#0000ff");
  EXPECT_EQ(state.tool_presets.pen_color, "#0000ff");
  EXPECT_EQ(state.tool_presets.freedraw_color, "#ff0000");
}

TEST_F(BoardCommandsTest, HighlighterOpacityReachesTheHighlighterOnlyWhileItIsCurrent) {
  open_board();
  send<msg::DrawingToolSelected>("highlighter");
  send<msg::HighlighterOpacitySet>(40);
  // The message carries percent and the tool gets a fraction. The value passes through a float,
  // and 0.4f widened to double is not equal to the double 0.4, so the expected value takes the
  // same route to allow an exact comparison.
  EXPECT_EQ(tools["highlighter"]->settings.back()["opacity"].get<double>(), static_cast<double>(0.4f));
  send<msg::DrawingToolSelected>("pen");
  const std::size_t highlighter_calls = tools["highlighter"]->settings.size();
  const std::size_t pen_calls = tools["pen"]->settings.size();
  send<msg::HighlighterOpacitySet>(70);
  EXPECT_EQ(tools["highlighter"]->settings.size(), highlighter_calls);
  EXPECT_EQ(tools["pen"]->settings.size(), pen_calls + 1);  // the current tool again, with its own settings
  // The 70 was stored while the pen was current. Choosing the highlighter again is what hands it
  // over, as 0.7.
  send<msg::DrawingToolSelected>("highlighter");
  EXPECT_EQ(tools["highlighter"]->settings.back()["opacity"].get<double>(), static_cast<double>(0.7f));
}

TEST_F(BoardCommandsTest, EverySettingMessageStoresItsField) {
  // No board is opened here, so these messages can be judged only by the presets they store.
  send<msg::PenThicknessSet>(9);
  send<msg::HighlighterThicknessSet>(30);
  send<msg::FreedrawSizeSet>(12);
  send<msg::FreedrawThinningSet>(10);
  send<msg::FreedrawSmoothingSet>(90);
  send<msg::ShapeTypePicked>("ellipse");
  send<msg::LineToolTypePicked>("elbow", true);
  send<msg::SelectionModelPicked>("lasso");
  send<msg::StickerColorPicked>("#aabbcc");
  send<msg::StickerStackToggled>();
  const ToolPresets& p = state.tool_presets;
  EXPECT_EQ(p.pen_thickness, 9);
  EXPECT_EQ(p.highlighter_thickness, 30);
  EXPECT_EQ(p.freedraw_size, 12);
  EXPECT_EQ(p.freedraw_thinning, 10);
  EXPECT_EQ(p.freedraw_smoothing, 90);
  EXPECT_EQ(p.shape_type, "ellipse");
  EXPECT_EQ(p.line_type, "elbow");
  EXPECT_TRUE(p.line_arrow);
  EXPECT_EQ(p.selection_model, "lasso");
  EXPECT_EQ(p.sticker_color, "#aabbcc");
  EXPECT_TRUE(p.sticker_stack_mode);
  EXPECT_EQ(state.board.current_tool, "select");  // no setting changes the tool
}

TEST_F(BoardCommandsTest, TheSelectToolReadsItsModeUnderSelectionMode) {
  open_board();
  send<msg::SelectionModelPicked>("lasso");
  // The preset is called selection_model, but the tool expects the key selectionMode. The author
  // fields travel in the same object, so leaving them out would fail the comparison as well.
  EXPECT_EQ(tools["select"]->settings.back(),
            (json{{"authorDisplayName", ""}, {"authorUserId", ""}, {"selectionMode", "lasso"}}));
}

TEST_F(BoardCommandsTest, PointerToolClosesFlyoutAndPickerAndSelects) {
  Host& host = open_board();
  send<msg::ToolSelected>("shape");
  state.board.reaction_target = ReactionTarget{3, {}};
  send<msg::PointerToolSelected>();
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);
  EXPECT_EQ(state.board.reaction_target, std::nullopt);
  EXPECT_EQ(state.board.current_tool, "select");
  EXPECT_EQ(host.tools.active(), "select");
}

// ---- Frames, tables, animations and reactions ----

TEST_F(BoardCommandsTest, ATablePickSpawnsWithIntegersAndHoveringChangesNoTool) {
  Host& host = open_board();
  state.board.open_tool_menu = "table";
  send<msg::TableSizeHovered>(2, 7);
  EXPECT_EQ(state.tool_presets.table_rows, 2);
  EXPECT_EQ(state.tool_presets.table_cols, 7);
  // Hovering only updates the size in the presets. Configuring the tool here would place or
  // activate a table while the pointer is still moving over the grid.
  EXPECT_TRUE(tools["table"]->settings.empty());
  EXPECT_EQ(host.tools.active(), "select");
  EXPECT_EQ(state.board.open_tool_menu, "table");

  send<msg::TableSizePicked>(4, 5);
  ASSERT_EQ(tools["table"]->settings.size(), 1u);
  const json& settings = tools["table"]->settings.back();
  EXPECT_EQ(settings, (json{{"cols", 5}, {"rows", 4}, {"spawn", true}}));
  // The JSON library treats 4 and 4.0 as equal, so the comparison above would also pass for
  // floating-point numbers. The type has to be checked separately.
  EXPECT_TRUE(settings["rows"].is_number_integer());
  EXPECT_TRUE(settings["cols"].is_number_integer());
  EXPECT_EQ(state.tool_presets.table_rows, 4);
  EXPECT_EQ(state.tool_presets.table_cols, 5);
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);
  EXPECT_EQ(host.tools.active(), "table");
}

TEST_F(BoardCommandsTest, FrameAndAnimationPicksPlaceAtOnceAndCloseTheFlyout) {
  Host& host = open_board();
  state.board.open_tool_menu = "frame";
  send<msg::FramePresetPicked>("a4");
  EXPECT_EQ(state.tool_presets.frame_preset, "a4");
  EXPECT_EQ(tools["frame"]->settings.back(), (json{{"focus", true}, {"size", "a4"}, {"spawn", true}}));
  EXPECT_EQ(host.tools.active(), "frame");
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);

  state.board.open_tool_menu = "animation";
  send<msg::AnimationPicked>("/anim/cat.json");
  EXPECT_EQ(tools["animation"]->settings.back(), (json{{"filePath", "/anim/cat.json"}}));
  EXPECT_EQ(state.board.open_tool_menu, std::nullopt);

  // Without a board the state still follows.
  slots().active_board_id.reset();
  send<msg::FramePresetPicked>("16:9");
  EXPECT_EQ(state.tool_presets.frame_preset, "16:9");
  // The one entry is from the a4 pick above. Without a board the preset is stored but the tool is
  // not configured.
  EXPECT_EQ(tools["frame"]->settings.size(), 1u);
}

TEST_F(BoardCommandsTest, AReactionPickTogglesOnceAndUsesThePickerTargetOnce) {
  Host& host = open_board();
  const quillmere::core::Entity note = spawn_element(host, 0, 0, 10, 10);
  // The component is looked up afresh on each call, and an entity without one counts as having no
  // reactions, which is the case before the first pick.
  const auto reactions = [&] {
    const auto found = host.world.get<quillmere::core::StickerReactions>(note);
    return found ? found->reactions.size() : 0u;
  };
  state.session.profile = UserProfile{"u1", "ann", "ann@example.com", "", "", std::nullopt};

  send<msg::ReactionPicked>("👍");  // no picker open
  EXPECT_EQ(reactions(), 0u);

  // The target names the entity by its bits. A pick uses the target up, so it has to be set again
  // before every pick that should take effect.
  state.board.reaction_target = ReactionTarget{note.to_bits(), {5, 6}};
  send<msg::ReactionPicked>("👍");
  EXPECT_EQ(state.board.reaction_target, std::nullopt);
  ASSERT_EQ(reactions(), 1u);
  const auto& added = host.world.get<quillmere::core::StickerReactions>(note)->reactions[0];
  EXPECT_EQ(added.user_id, "u1");
  EXPECT_EQ(added.display_name, "ann");
  send<msg::ReactionPicked>("👍");  // the target was used up
  EXPECT_EQ(reactions(), 1u);

  state.board.reaction_target = ReactionTarget{note.to_bits(), {5, 6}};
  send<msg::ReactionPicked>("👍");  // the same emoji again takes it back
  EXPECT_EQ(reactions(), 0u);

  state.session.profile.reset();
  state.board.reaction_target = ReactionTarget{note.to_bits(), {5, 6}};
  // Without a profile the reaction is still added, with an empty user id and name. The count
  // starts from 0 here because the repeated emoji was taken back before.
  send<msg::ReactionPicked>("🎉");
  ASSERT_EQ(reactions(), 1u);
  EXPECT_EQ(host.world.get<quillmere::core::StickerReactions>(note)->reactions[0].user_id, "");
  EXPECT_EQ(host.world.get<quillmere::core::StickerReactions>(note)->reactions[0].display_name, "");
}

}  // namespace
}  // namespace kavelo::app::test
