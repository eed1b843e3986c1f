/*
 * Loads the demo boards into a signed-in state, shows them in a real X window and presses the
 * first card. The whole path is covered, from the seed's text through the board list and the page
 * to the OpenBoard message. The message is only recorded, so the test ends there and no board is
 * opened.
 */
#include <fstream>
#include <sstream>

#include <QGuiApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/service/board_lists.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/desktop/screens/boards_pages.hpp"
#include "kavelo/desktop/screens/home_screen.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

std::string demo_seed() {
  // A file that cannot be opened yields an empty string here, not an error.
  std::ifstream file(KAVELO_DEMO_SEED);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Run by ctest under xvfb-run on the X platform (desktop_home_under_x); skipped on the offscreen one.
TEST(UnderX, DemoBoardsShowOnTheBoardsPageAndACardPressOpensItsBoard) {
  if (QGuiApplication::platformName() != QStringLiteral("xcb")) GTEST_SKIP() << "needs an X display";
  test::RecordingDispatch recorder;
  RootWidget root;
  root.set_dispatch(recorder.dispatch());
  root.resize(1280, 800);
  app::AppState state = test::signed_in_state();
  state.home.boards = app::boards_from_body(demo_seed());
  ASSERT_FALSE(state.home.boards->empty());
  state.home.home_page = "boards";
  root.show();
  // The window must be on the display before the press, or the card would not yet be visible.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
  root.show_state(state);
  test::settle();
  EXPECT_EQ(root.home_screen()->pages()->page(), app::HomePage::Boards);
  const auto cards = test::shown_children(root.home_screen()->pages()->content(), QStringLiteral("board-card"));
  // One card for each board: the page leaves none out.
  ASSERT_EQ(cards.size(), static_cast<qsizetype>(state.home.boards->size()));
  // The page has its own order, so the first card is compared with the first entry of this list
  // and not with the first board of the seed.
  const auto order = app::boards_page_list(state);
  auto* first = dynamic_cast<StyledButton*>(cards[0]);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(first->isVisible());
  QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(40, 40));
  ASSERT_EQ(recorder.size(), 1U);
  const auto* open = app::get_if<app::msg::OpenBoard>(&recorder.at(0));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->board.id, order[0]->id);
  EXPECT_EQ(open->board.title, order[0]->title);
  root.grab().save(QStringLiteral(KAVELO_TEST_OUTPUT_DIR "/desktop/home_under_x.png"));
}

}  // namespace
}  // namespace kavelo::desktop
