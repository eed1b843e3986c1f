// Where the keyboard goes on the board screen: when a popup, menu, dialog or frame preset over the board
// closes, the canvas has the focus again, so that its shortcuts work without a click on the board first.
#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/shell/shell_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

app::AppState focus_board_state() {
  app::AppState state = test::signed_in_state();
  app::OpenTab tab;
  tab.board_id = "board-1";
  tab.title = "Доска";
  state.session.tabs.push_back(tab);
  state.session.active_tab = 1;
  return state;
}

app::BoardScreenInputs ready_board_inputs() {
  app::BoardScreenInputs inputs;
  inputs.board_ready = true;
  inputs.viewport_width = 1000.0F;
  inputs.viewport_height = 700.0F;
  return inputs;
}

// A shown, active window with the board screen, a focusable stand-in for the canvas and a text field
// outside the screen that something else may give the focus to.
class BoardFocus : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(1000, 760);
    screen = new BoardScreen(recorder.dispatch(), &window);
    screen->setGeometry(0, 0, 1000, 700);
    canvas = new QWidget;
    canvas->setFocusPolicy(Qt::StrongFocus);
    screen->set_canvas(canvas);
    elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(0, 710, 200, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    show(focus_board_state());
  }

  void show(const app::AppState& state) {
    screen->show_state(state, ready_board_inputs());
    test::settle();
  }
  bool canvas_focused() { return test::wait_until([&] { return canvas->hasFocus(); }, std::chrono::milliseconds{500}); }

  test::RecordingDispatch recorder;
  QWidget window;
  BoardScreen* screen = nullptr;
  QWidget* canvas = nullptr;
  QLineEdit* elsewhere = nullptr;
};

TEST_F(BoardFocus, ChoosingAFramePresetGivesTheKeyboardBackToTheBoard) {
  app::AppState state = focus_board_state();
  state.board.open_tool_menu = "frame";
  show(state);
  ASSERT_NE(screen->flyout(), nullptr);
  StyledButton* preset = nullptr;
  for (auto* button : screen->flyout()->findChildren<StyledButton*>(QStringLiteral("frame-preset"))) {
    if (button->isVisible()) preset = button;
  }
  ASSERT_NE(preset, nullptr);
  QTest::mouseClick(preset, Qt::LeftButton);
  preset->setFocus(Qt::MouseFocusReason);  // whatever the style says of a button's focus on a click
  ASSERT_TRUE(test::wait_until([&] { return preset->hasFocus(); }));
  ASSERT_GE(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::FramePresetPicked>(recorder.at(recorder.size() - 1)));
  state.board.open_tool_menu.reset();  // what the preset's message does
  show(state);
  EXPECT_TRUE(canvas_focused());
}

TEST_F(BoardFocus, EveryPopupMenuAndDialogThatClosesGivesTheKeyboardBack) {
  struct Case {
    const char* name;
    std::function<void(app::AppState&)> open;
  };
  const Case cases[] = {
      {"the zoom menu", [](app::AppState& s) { s.board.zoom_menu_open = true; }},
      {"a tool flyout", [](app::AppState& s) { s.board.open_tool_menu = "shape"; }},
      {"a panel menu", [](app::AppState& s) { s.panel.open_menu = "fill"; }},
      {"the link editor", [](app::AppState& s) { s.panel.link_editor_open = true; }},
      {"the colour picker", [](app::AppState& s) { s.colors.color_picker_open = true; }},
      {"the share dialog", [](app::AppState& s) { s.share.share_open = true; }},
      {"the report dialog", [](app::AppState& s) { s.report.report_dialog_open = true; }},
      {"the title being edited", [](app::AppState& s) { s.board.title_editing = true; }},
      {"the participants panel", [](app::AppState& s) { s.board.participants_panel_open = true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app::AppState state = focus_board_state();
    c.open(state);
    show(state);
    elsewhere->setFocus(Qt::OtherFocusReason);
    ASSERT_TRUE(test::wait_until([&] { return elsewhere->hasFocus(); }));
    show(state);
    EXPECT_TRUE(elsewhere->hasFocus()) << "while it is open the keyboard stays where the user put it";
    show(focus_board_state());
    EXPECT_TRUE(canvas_focused());
  }
}

TEST_F(BoardFocus, AClosedFileDialogGivesTheKeyboardBack) {
  elsewhere->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(test::wait_until([&] { return elsewhere->hasFocus(); }));
  screen->return_focus_to_canvas();  // what the shell does once a file dialog has closed
  EXPECT_TRUE(canvas_focused());
}

TEST_F(BoardFocus, AHiddenBoardScreenTakesNoFocus) {
  elsewhere->setFocus(Qt::OtherFocusReason);
  ASSERT_TRUE(test::wait_until([&] { return elsewhere->hasFocus(); }));
  screen->hide();
  screen->return_focus_to_canvas();
  test::settle();
  EXPECT_TRUE(elsewhere->hasFocus());
}

}  // namespace
}  // namespace kavelo::desktop
