// Escape outside the board's own key handling: it closes the topmost dialog, popup, menu or list, one a
// press, through the same messages their own close controls send.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/update/update_fixture.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/view/escape_rules.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {
namespace {

// Runs the Escape rule against a bare AppState, with no window or board. The only link between
// rule and state is the message: escape_close_message picks it from the state, and the dispatcher
// applies it to that same state.
class EscapeClose : public ::testing::Test {
 protected:
  // Presses Escape as the window does; false when it had nothing to close.
  bool press_escape(bool board_has_focus = false) {
    MessagePtr message = escape_close_message(state, board_has_focus);
    // A null message means the rule found nothing to close. It has to be caught here, before the
    // dereference below, and the state stays untouched.
    if (!message) return false;
    (void)dispatcher.update(state, std::move(*message));
    return true;
  }

  // The dispatcher is built from the clock and the dialogs, and members are constructed in the
  // order they are declared, so both must stay above it.
  quillmere::utils::ManualClock clock{1'700'000'000'000};
  test::NoDialogs dialogs;
  Dispatcher dispatcher{clock, dialogs};
  AppState state;
};

// Each row pairs a function that opens one thing with one that tells whether it is open. A new
// dialog, popup, menu or list that Escape should close gets its row here.
TEST_F(EscapeClose, EachDialogPopupMenuAndListCloses) {
  struct Case {
    const char* name;
    std::function<void(AppState&)> open;
    std::function<bool(const AppState&)> is_open;
  };
  const std::vector<Case> cases = {
      {"report dialog", [](AppState& s) { s.report.report_dialog_open = true; },
       [](const AppState& s) { return s.report.report_dialog_open; }},
      {"share dialog", [](AppState& s) { s.share.share_open = true; }, [](const AppState& s) { return s.share.share_open; }},
      {"colour picker", [](AppState& s) { s.colors.color_picker_open = true; },
       [](const AppState& s) { return s.colors.color_picker_open; }},
      {"colour popup", [](AppState& s) { s.panel.open_menu = "fill"; },
       [](const AppState& s) { return s.panel.open_menu.has_value(); }},
      {"create-board dialog", [](AppState& s) { s.home.create_board_open = true; },
       [](const AppState& s) { return s.home.create_board_open; }},
      {"create-project dialog", [](AppState& s) { s.home.create_project_open = true; },
       [](const AppState& s) { return s.home.create_project_open; }},
      {"import dialog", [](AppState& s) { s.home.import_open = true; }, [](const AppState& s) { return s.home.import_open; }},
      {"rename dialog", [](AppState& s) { s.home.rename_open = true; }, [](const AppState& s) { return s.home.rename_open; }},
      {"delete confirmation", [](AppState& s) { s.home.delete_target = BoardRef{}; },
       [](const AppState& s) { return s.home.delete_target.has_value(); }},
      {"board menu", [](AppState& s) { s.home.board_menu = BoardRef{}; },
       [](const AppState& s) { return s.home.board_menu.has_value(); }},
      {"project menu", [](AppState& s) { s.home.project_menu = ProjectChoice{}; },
       [](const AppState& s) { return s.home.project_menu.has_value(); }},
      {"account menu", [](AppState& s) { s.home.account_menu_open = true; },
       [](const AppState& s) { return s.home.account_menu_open; }},
      {"participants list", [](AppState& s) { s.board.participants_panel_open = true; },
       [](const AppState& s) { return s.board.participants_panel_open; }},
      {"zoom menu", [](AppState& s) { s.board.zoom_menu_open = true; },
       [](const AppState& s) { return s.board.zoom_menu_open; }},
      {"palette flyout", [](AppState& s) { s.board.open_tool_menu = "shape"; },
       [](const AppState& s) { return s.board.open_tool_menu.has_value(); }},
      {"side panel", [](AppState& s) { s.board.side_panel = "settings"; },
       [](const AppState& s) { return s.board.side_panel.has_value(); }},
      {"link editor", [](AppState& s) { s.panel.link_editor_open = true; },
       [](const AppState& s) { return s.panel.link_editor_open; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh state for each row keeps whatever an earlier one left behind from answering the
    // press.
    state = AppState{};
    EXPECT_FALSE(press_escape()) << "nothing open, nothing to close";
    c.open(state);
    ASSERT_TRUE(c.is_open(state));
    EXPECT_TRUE(press_escape());
    EXPECT_FALSE(c.is_open(state));
    EXPECT_FALSE(press_escape()) << "one press closed everything there was";
  }
}

// The three fields set here carry no record of when they were opened, so the order of closing is
// fixed by the rule: the share dialog first, then the colour picker, then the colour popup. Each
// press leaves the ones below it open.
TEST_F(EscapeClose, OnePressClosesOnlyTheTopmost) {
  state.panel.open_menu = "fill";
  state.colors.color_picker_open = true;
  state.share.share_open = true;
  ASSERT_TRUE(press_escape());
  EXPECT_FALSE(state.share.share_open);
  EXPECT_TRUE(state.colors.color_picker_open);
  ASSERT_TRUE(press_escape());
  EXPECT_FALSE(state.colors.color_picker_open);
  EXPECT_EQ(state.panel.open_menu, "fill");
  ASSERT_TRUE(press_escape());
  EXPECT_FALSE(state.panel.open_menu);
}

// With the focus on the board, the participants list alone gives no message and stays open. Once
// the share dialog is open too, the same press closes the dialog and still leaves the list, so
// focus holds back the board's popups only.
TEST_F(EscapeClose, TheBoardKeepsItsOwnEscapeForItsPopupsButNotForDialogs) {
  state.board.participants_panel_open = true;
  EXPECT_FALSE(press_escape(true)) << "the board closes its lists itself";
  EXPECT_TRUE(state.board.participants_panel_open);
  state.share.share_open = true;
  EXPECT_TRUE(press_escape(true));
  EXPECT_FALSE(state.share.share_open);
  EXPECT_TRUE(state.board.participants_panel_open);
}

}  // namespace
}  // namespace kavelo::app
