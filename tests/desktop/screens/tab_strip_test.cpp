/*
 * Checks the tab strip in both directions, from app state to look and from mouse events to
 * messages, and then the share overlay of the root widget. State enters through show_state and
 * messages leave into a recorder with nothing joining the two, so the tests play the application's
 * part by editing the hovered or active tab and showing the state again. The rename test instead
 * passes a message through the real dispatcher, which edits the state. Calling settle() after
 * show_state lets deferred deletions and layouts finish before widgets are looked up or measured.
 */
#include "kavelo/desktop/screens/tab_strip.hpp"

#include <cstdio>
#include <cstdlib>

#include <QLabel>
#include <QTest>
#include <quillmere/utils/clock.hpp>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/home_screen.hpp"
#include "kavelo/desktop/screens/share_dialog.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

// Reads the colour from the button's current style, not from painted pixels. The style must have a
// background and it must be a plain colour, since both are unpacked unchecked by any test here.
// Channels are fractions from 0 to 1: 234/255 comes back as 0xEA, which is what the comparisons
// with QColor literals need. Alpha is left out.
QColor background_of(StyledButton* button) {
  const auto style = button->current_style();
  return QColor::fromRgbF(std::get<app::theme::Color>(*style.background).r, std::get<app::theme::Color>(*style.background).g,
                          std::get<app::theme::Color>(*style.background).b);
}

// Tab 0 is the home tab, a default OpenTab without a board id; the boards b1 and b2 sit at 1 and
// 2. Tab 1 is active, so tab 2 is the board tab at rest that the tests hover or select.
app::AppState three_tabs() {
  app::AppState state = test::signed_in_state();
  state.session.tabs = {app::OpenTab{}, app::OpenTab{std::string("b1"), "План"}, app::OpenTab{std::string("b2"), "Ретро"}};
  state.session.active_tab = 1;
  return state;
}

TEST(TabStrip, ActiveTabColoursAndCloseButtonsOnlyOnActiveOrHovered) {
  TabStrip strip({});
  strip.resize(900, 38);
  strip.show();
  app::AppState state = three_tabs();
  strip.show_state(state);
  test::settle();
  ASSERT_EQ(strip.tabs().size(), 3U);
  EXPECT_EQ(background_of(strip.tabs()[1]), QColor(0xEA, 0xF1, 0xFF));
  EXPECT_EQ(background_of(strip.tabs()[2]), QColor(0xF5, 0xF5, 0xF5));
  auto* title = strip.tabs()[1]->findChild<QLabel*>(QStringLiteral("tab-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0x1F, 0x4F, 0xD6));
  EXPECT_EQ(strip.tabs()[2]->findChild<QLabel*>(QStringLiteral("tab-title"))->palette().color(QPalette::WindowText),
            QColor(0x44, 0x44, 0x44));
  EXPECT_NE(find_child<StyledButton>(strip.tabs()[1], QStringLiteral("tab-close")), nullptr);
  EXPECT_EQ(find_child<StyledButton>(strip.tabs()[2], QStringLiteral("tab-close")), nullptr);
  EXPECT_EQ(find_child<StyledButton>(strip.tabs()[0], QStringLiteral("tab-close")), nullptr);
  // Measured while tab 2 has no close button, as the base for the comparison after the hover. The
  // size hint follows the tab's contents, not the fixed 900 pixels of the strip.
  const int rest_width = strip.tabs()[2]->sizeHint().width();

  state.session.hovered_tab = 2;
  strip.show_state(state);
  test::settle();
  EXPECT_EQ(background_of(strip.tabs()[2]), QColor(0xEC, 0xEC, 0xEC));
  EXPECT_NE(find_child<StyledButton>(strip.tabs()[2], QStringLiteral("tab-close")), nullptr);
  // Gaining the close button may widen the tab by exactly 4 pixels: a hint of 120 at rest must
  // become 124.
  EXPECT_EQ(strip.tabs()[2]->sizeHint().width(), rest_width + 4);
}

// Satisfies the dispatcher's need for file dialogs without opening one: each call answers at once
// with no file chosen.
class ListRefreshDialogs final : public app::FileDialogs {
 public:
  std::optional<std::filesystem::path> open_file(const std::string&, const app::FileFilter&) override { return {}; }
  std::vector<std::filesystem::path> open_files(const std::string&, const app::FileFilter&) override { return {}; }
  std::optional<std::filesystem::path> save_file(const std::string&, const app::FileFilter&) override { return {}; }
};

// A board renamed elsewhere: the next boards list goes through the real update, and the open tab shows the
// new title on the very next refresh of the strip.
TEST(TabStrip, ARenamedBoardRetitlesItsOpenTabWithinOneRefresh) {
  TabStrip strip({});
  strip.resize(900, 38);
  strip.show();
  app::AppState state = three_tabs();
  strip.show_state(state);
  test::settle();
  // Looks the label up anew on every call. A changed title makes the strip build new tabs, so a
  // label pointer kept from before the refresh could dangle.
  const auto title_of = [&](std::size_t i) {
    return strip.tabs()[i]->findChild<QLabel*>(QStringLiteral("tab-title"))->text();
  };
  ASSERT_EQ(title_of(1), test::u("План"));

  // The retitled tabs are saved with the session: into a file of the test's own, not the user's.
  const std::string session_file = ::testing::TempDir() + "tab_strip_rename_session.json";
  ::setenv("QUILLMERE_SESSION_FILE", session_file.c_str(), 1);
  // The session variable is set before the dispatcher is built, so it is in place whenever the
  // path is read. The dialogs are declared first and therefore outlive the dispatcher that is
  // given them.
  ListRefreshDialogs dialogs;
  app::Dispatcher dispatcher{quillmere::utils::system_clock(), dialogs};
  std::vector<app::BoardSummary> listed{test::board("b1", "План на квартал"), test::board("b2", "Ретро")};
  // The update works on the state in place, and the strip learns of the rename only from the
  // show_state that follows. Tabs and listed boards meet by id: b1 goes from "План" to "План на
  // квартал", while b2 is listed under its old title and must keep it.
  dispatcher.update(state, app::Message(std::in_place_type<app::msg::BoardsLoaded>, app::msg::BoardsLoaded{listed}));
  strip.show_state(state);
  test::settle();
  EXPECT_EQ(title_of(1), test::u("План на квартал"));
  EXPECT_EQ(title_of(2), test::u("Ретро"));
  ::unsetenv("QUILLMERE_SESSION_FILE");
  // Only EXPECT checks stand between setting the variable and this clean-up, so a wrong title does
  // not skip it. The result is ignored, as a file that was never written needs no removal.
  std::remove(session_file.c_str());
}

TEST(TabStrip, PressesSelectCloseAndMoveTheWindow) {
  test::RecordingDispatch recorder;
  TabStrip strip(recorder.dispatch());
  strip.resize(900, 38);
  strip.show();
  strip.show_state(three_tabs());
  test::settle();
  QTest::mouseClick(strip.tabs()[0], Qt::LeftButton);
  QTest::mouseClick(find_child<StyledButton>(strip.tabs()[1], QStringLiteral("tab-close")), Qt::LeftButton);
  // A press alone, without a release, must be enough to report the title bar.
  QTest::mousePress(strip.empty_area(), Qt::LeftButton);
  std::vector<std::size_t> selected;
  std::vector<std::size_t> closed;
  bool title_pressed = false;
  // Messages are sorted by type instead of being counted, because moving between tabs may record
  // others, such as hovers.
  for (std::size_t i = 0; i < recorder.size(); ++i) {
    if (const auto* m = app::get_if<app::msg::TabSelected>(&recorder.at(i))) selected.push_back(m->index);
    if (const auto* m = app::get_if<app::msg::TabClosed>(&recorder.at(i))) closed.push_back(m->index);
    title_pressed |= app::holds_alternative<app::msg::TitleBarPressed>(recorder.at(i));
  }
  // Only the click on tab 0 may select. Had the click on the close button also reached the tab
  // around it, this list would be {0, 1}.
  EXPECT_EQ(selected, (std::vector<std::size_t>{0}));
  EXPECT_EQ(closed, (std::vector<std::size_t>{1}));
  EXPECT_TRUE(title_pressed);
}

// A new hovered or active tab restyles the tabs it concerns; the tab widgets stay the same objects. Only a
// change of the tabs themselves builds the strip again.
TEST(TabStrip, HoverAndActiveTabChangeTheLookInPlace) {
  TabStrip strip({});
  strip.resize(900, 38);
  strip.show();
  app::AppState state = three_tabs();
  strip.show_state(state);
  test::settle();
  // A copy of the widget pointers, so that comparing it with tabs() later tells whether the same
  // objects are still in place.
  const std::vector<StyledButton*> built = strip.tabs();
  const auto close_of = [&](std::size_t i) { return find_child<StyledButton>(strip.tabs()[i], QStringLiteral("tab-close")); };
  const auto title_colour = [&](std::size_t i) {
    return strip.tabs()[i]->findChild<QLabel*>(QStringLiteral("tab-title"))->palette().color(QPalette::WindowText);
  };

  // One state to show and the look expected of it; backgrounds and closes are indexed by tab, with
  // home at 0.
  struct Step {
    const char* name;
    std::optional<std::size_t> hovered;
    std::size_t active;
    std::vector<QColor> backgrounds;
    std::vector<bool> closes;
  };
  const QColor active(0xEA, 0xF1, 0xFF), hovered(0xEC, 0xEC, 0xEC), rest(0xF5, 0xF5, 0xF5);
  // The steps run in sequence on one strip, so each also proves that the look of the step before
  // was undone. Two rules show in the table: the active colour wins over the hover colour, as in
  // "hover the active tab", and the home tab gets no close button even when hovered.
  const Step steps[] = {
      {"hover a board tab", 2, 1, {rest, active, hovered}, {false, true, true}},
      {"hover the home tab", 0, 1, {hovered, active, rest}, {false, true, false}},
      {"hover the active tab", 1, 1, {rest, active, rest}, {false, true, false}},
      {"leave the strip", std::nullopt, 1, {rest, active, rest}, {false, true, false}},
      {"select the last tab", std::nullopt, 2, {rest, rest, active}, {false, false, true}},
      {"select while hovered", 1, 1, {rest, active, rest}, {false, true, false}},
  };
  for (const Step& step : steps) {
    state.session.hovered_tab = step.hovered;
    state.session.active_tab = step.active;
    strip.show_state(state);
    test::settle();
    // Checked before the looks, since a rebuilt strip could have the right colours and still break
    // the promise of keeping its widgets.
    ASSERT_EQ(strip.tabs(), built) << step.name << ": the same widgets";
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(background_of(strip.tabs()[i]), step.backgrounds[i]) << step.name << ", tab " << i;
      EXPECT_EQ(close_of(i) != nullptr, step.closes[i]) << step.name << ", tab " << i;
    }
    EXPECT_EQ(title_colour(step.active), QColor(0x1F, 0x4F, 0xD6)) << step.name;
    // Picks the other board tab: 2 when tab 1 is active, 1 when tab 2 is.
    EXPECT_EQ(title_colour(step.active == 1 ? 2 : 1), QColor(0x44, 0x44, 0x44)) << step.name;
  }
  state.session.tabs[2].title = "Ретро 2";
  strip.show_state(state);
  test::settle();
  ASSERT_EQ(strip.tabs().size(), 3U);
  // The old widgets may be gone by now, so the pointers in built are only compared, never
  // followed.
  EXPECT_NE(strip.tabs(), built) << "new tabs build the strip again";
}

// The hover message of a press's own tab arrives between the press and the release: the tab that took the
// press is still there for the release, so the click selects it.
TEST(TabStrip, AClickSurvivesTheHoverItCausedOnTheWay) {
  test::RecordingDispatch recorder;
  TabStrip strip(recorder.dispatch());
  strip.resize(900, 38);
  strip.show();
  app::AppState state = three_tabs();
  strip.show_state(state);
  test::settle();
  // The order makes every press land on a tab that is not active: 2 while 1 is active, then 0
  // while 2 is, then 1 while 0 is.
  for (const std::size_t index : {std::size_t{2}, std::size_t{0}, std::size_t{1}}) {
    QTest::mousePress(strip.tabs()[index], Qt::LeftButton);
    state.session.hovered_tab = index;
    strip.show_state(state);
    test::settle();
    // The tab is fetched again on purpose. If the hover had rebuilt the strip, the release would
    // go to a new widget that never saw the press, and no click would follow.
    QTest::mouseRelease(strip.tabs()[index], Qt::LeftButton);
    std::vector<std::size_t> selected;
    for (std::size_t i = 0; i < recorder.size(); ++i) {
      if (const auto* m = app::get_if<app::msg::TabSelected>(&recorder.at(i))) selected.push_back(m->index);
    }
    ASSERT_FALSE(selected.empty()) << "tab " << index;
    // The recorder keeps the messages of earlier rounds, so the last selection is the one that
    // counts. A round that sent none would leave the previous index here and fail.
    EXPECT_EQ(selected.back(), index);
    state.session.active_tab = index;
    strip.show_state(state);
    test::settle();
  }
}

// Restyling a hovered tab under the pointer sends no new hover messages: nothing is replaced under it.
TEST(TabStrip, TheHoverStateDoesNotComeBackAsHoverMessages) {
  test::RecordingDispatch recorder;
  TabStrip strip(recorder.dispatch());
  strip.resize(900, 38);
  strip.show();
  app::AppState state = three_tabs();
  strip.show_state(state);
  test::settle();
  QTest::mouseMove(strip.tabs()[2], strip.tabs()[2]->rect().center());
  test::settle();
  // Gathers the hover messages so far in order, including those with an empty index.
  const auto hovers = [&] {
    std::vector<std::optional<std::size_t>> seen;
    for (std::size_t i = 0; i < recorder.size(); ++i) {
      if (const auto* m = app::get_if<app::msg::TabHovered>(&recorder.at(i))) seen.push_back(m->index);
    }
    return seen;
  };
  const auto before = hovers();
  for (int round = 0; round < 3; ++round) {
    state.session.hovered_tab = 2;
    strip.show_state(state);
    test::settle();
    // Replays the last hover the strip itself reported, or tab 2 if the pointer move produced
    // none, so that the state alternates as it would with messages fed back.
    state.session.hovered_tab = before.empty() ? std::optional<std::size_t>(2) : before.back();
    strip.show_state(state);
    test::settle();
  }
  // The full lists are compared, so even a repeat of the same index counts as a new message.
  EXPECT_EQ(hovers(), before);
}

TEST(RootWidget, ShareOverlayShowsOverTheMainScreenAndItsBackdropCloses) {
  test::RecordingDispatch recorder;
  RootWidget root;
  root.set_dispatch(recorder.dispatch());
  root.resize(1280, 800);
  root.show();
  app::AppState state = test::signed_in_state();
  root.show_state(state);
  EXPECT_FALSE(root.share_overlay()->isVisible());
  // The casts give both sides the type QWidget*, so the comparison is between plain addresses.
  EXPECT_EQ(root.content()->currentWidget(), static_cast<QWidget*>(root.home_screen()));
  state.share.share_open = true;
  state.share.share_board_id = "b1";
  root.show_state(state);
  test::settle();
  ASSERT_TRUE(root.share_overlay()->isVisible());
  // A point near the corner of the 1280 by 800 window, clear of the dialog's card, so the press
  // lands on the backdrop.
  QTest::mousePress(root.share_overlay(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::CloseShareDialog>(recorder.at(0)));
  // A press on the dialog's card does not reach the backdrop.
  Card* card = root.share_dialog()->card();
  // The overlay is still open, because the recorded close message changed no state. The press is
  // aimed at the middle of card_rect(), and the count must stay at one.
  QTest::mousePress(card, Qt::LeftButton, {}, card->card_rect().center());
  EXPECT_EQ(recorder.size(), 1U);

  // Closing the overlay and opening a board happen in one state change: with a board tab active,
  // the content switches from the home screen to the board screen.
  state.session.tabs = {app::OpenTab{}, app::OpenTab{std::string("b1"), "План"}};
  state.session.active_tab = 1;
  state.share.share_open = false;
  root.show_state(state);
  EXPECT_FALSE(root.share_overlay()->isVisible());
  EXPECT_EQ(root.content()->currentWidget(), static_cast<QWidget*>(root.board_screen()));
}

}  // namespace
}  // namespace kavelo::desktop
