/*
 * Shows a BoardsPages widget one application state after another and checks what the user would
 * see. A test edits the fixture's state, calls show() to hand it over, then finds widgets by
 * object name or collects the shown texts. Edits add up within a test, so a second show() starts
 * from everything set before it. Clicks leave the state alone: the messages they send land in the
 * recorder, where a test reads them back. The last test compares the rendered page with a stored
 * picture.
 */
#include "kavelo/desktop/screens/boards_pages.hpp"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/desktop/screens/account_page.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

using test::u;

// The recorder stands before the pages because members are built in declaration order and the
// pages take its dispatch. Destruction runs the other way, so the recorder outlives the widget
// that sends to it.
struct PagesFixture : ::testing::Test {
  test::RecordingDispatch recorder;
  BoardsPages pages{recorder.dispatch()};
  app::AppState state = test::signed_in_state();

  // Visibility checks need a window that is really shown, since Qt reports a child of a hidden
  // parent as not visible. The fixed size also settles the column widths and the golden picture.
  PagesFixture() {
    pages.resize(960, 700);
    pages.show();
  }
  // Editing the state changes nothing on screen until this runs. It settles before returning, so
  // assertions see the finished page.
  void show() {
    pages.show_state(state);
    test::settle();
  }
  QStringList texts() const { return test::shown_texts(pages.content()); }
};

TEST_F(PagesFixture, AnOpenProjectWinsOverEveryPageKey) {
  // Two boards belong to p1 and one to p2. The page key and the search below would each give
  // another result if they won: "zzz" occurs in no title.
  state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "Alpha", "2024-01-01", "p1"),
                                                     test::board("b2", "Beta", "2024-02-01", "p1"),
                                                     test::board("b3", "Other", "2024-03-01", "p2")};
  state.home.home_page = "settings";
  state.home.home_search = "zzz";  // the project's page ignores the search
  state.home.open_project = app::ProjectChoice{"p1", "Маркетинг"};
  show();
  EXPECT_EQ(pages.page(), app::HomePage::ProjectBoards);
  EXPECT_EQ(pages.content()->objectName(), QStringLiteral("project-boards-page"));
  EXPECT_FALSE(pages.account_page()->isVisible());
  const auto titles = pages.content()->findChildren<QLabel*>(QStringLiteral("item-title"));
  // The count is asserted before the indexing that follows; two titles mean that the p2 board was
  // left out.
  ASSERT_EQ(titles.size(), 2);
  EXPECT_EQ(titles[0]->text(), QStringLiteral("Beta"));  // newest first
  EXPECT_EQ(titles[1]->text(), QStringLiteral("Alpha"));
  EXPECT_EQ(pages.content()->findChild<QLabel*>(QStringLiteral("project-line"))->text(), u("Маркетинг"));
}

// A board's card and its table row date "Изменено" by its last change; "Создано" stays the creation date.
TEST_F(PagesFixture, BoardCardsDateTheirLastChange) {
  app::BoardSummary edited = test::board("b1", "Alpha");
  // The date is given in the form the card shows, so the text is expected back unchanged after the
  // label.
  edited.changed_date = "20.05.2024";
  state.home.boards = std::vector<app::BoardSummary>{edited};
  state.home.home_page = "boards";
  show();
  EXPECT_TRUE(texts().contains(u("Изменено 20.05.2024"))) << texts().join(QStringLiteral(" | ")).toStdString();
  EXPECT_FALSE(texts().contains(u("Изменено 05.03.2024")));
  // In the list the date stands alone in its cell. QStringList::contains compares whole entries,
  // so a leftover "Изменено 20.05.2024" would not satisfy the check below.
  state.home.board_view = "list";
  show();
  EXPECT_TRUE(texts().contains(QStringLiteral("20.05.2024"))) << texts().join(QStringLiteral(" | ")).toStdString();
}

// No page key is set, which leads to the home page. With no favourite among the boards it shows
// the hint; once there are favourites, the section takes its place.
TEST_F(PagesFixture, HomePageFavouritesHintAndFirstSix) {
  state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "Один"), test::board("b2", "Два")};
  show();
  EXPECT_EQ(pages.page(), app::HomePage::Home);
  EXPECT_NE(test::shown_child(pages.content(), QStringLiteral("favorites-hint")), nullptr);

  std::vector<app::BoardSummary> boards;
  // The last argument marks a favourite, so F3 is the one board without the mark. The section then
  // holds F0, F1, F2, F4, F5 and F6, and F7 falls past the limit of six.
  for (int i = 0; i < 8; ++i) boards.push_back(test::board("f" + std::to_string(i), "F" + std::to_string(i), "", "", i != 3));
  state.home.boards = boards;  // seven favourites
  show();
  const QWidget* favorites = test::shown_child(pages.content(), QStringLiteral("favorites-section"));
  ASSERT_NE(favorites, nullptr);
  // Rows are counted inside the section, so board rows elsewhere on the page cannot change the
  // result.
  const auto rows = test::shown_children(favorites, QStringLiteral("board-row"));
  ASSERT_EQ(rows.size(), 6);
  const auto first_titles = favorites->findChildren<QLabel*>(QStringLiteral("item-title"));
  EXPECT_EQ(first_titles[0]->text(), QStringLiteral("F0"));
  EXPECT_EQ(first_titles[3]->text(), QStringLiteral("F4"));  // F3 is not a favourite
  EXPECT_EQ(test::shown_child(pages.content(), QStringLiteral("favorites-hint")), nullptr);
}

// A grid row has three places, so four boards fill one row and leave a card with two fillers in
// the next. Without the fillers the lone card could stretch over the whole row.
TEST_F(PagesFixture, FourBoardsInTheGridGiveThreeAndOneWithTwoFillers) {
  state.home.home_page = "boards";
  state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "Один"), test::board("b2", "Два"),
                                                     test::board("b3", "Три"), test::board("b4", "Четыре")};
  show();
  const auto rows = pages.content()->findChildren<QWidget*>(QStringLiteral("grid-row"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(test::shown_children(rows[0], QStringLiteral("board-card")).size(), 3);
  EXPECT_EQ(test::shown_children(rows[1], QStringLiteral("board-card")).size(), 1);
  const auto fillers = test::shown_children(rows[1], QStringLiteral("grid-filler"));
  ASSERT_EQ(fillers.size(), 2);
  const QWidget* lone = test::shown_children(rows[1], QStringLiteral("board-card"))[0];
  const QWidget* first = test::shown_children(rows[0], QStringLiteral("board-card"))[0];
  EXPECT_EQ(lone->width(), first->width());
  // One pixel is allowed because a row's width need not divide evenly by three.
  EXPECT_NEAR(lone->width(), fillers[0]->width(), 1);
}

TEST_F(PagesFixture, EmptyListsSayTheyAreEmpty) {
  // The state holds a board and a project, yet the search matches neither title. The lists are
  // therefore empty through filtering, which must give the same text as having no items.
  state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "План")};
  state.home.projects = std::vector<app::ProjectSummary>{test::project("p1", "Проект")};
  state.home.home_search = "ничего";
  state.home.home_page = "boards";
  show();
  EXPECT_TRUE(texts().contains(u("Досок нет")));
  state.home.home_page = "projects";
  show();
  EXPECT_TRUE(texts().contains(u("Проектов нет")));
  // A filter whose project has gone still filters by its id.
  state.home.home_search.clear();
  // With the search cleared, only the project filter can still empty the list: the board does not
  // belong to "removed". Ignoring the unknown project would bring "План" back.
  state.home.home_page = "boards";
  state.home.board_filter = app::ProjectChoice{"removed", "Удалённый"};
  show();
  EXPECT_TRUE(texts().contains(u("Досок нет")));
}

TEST_F(PagesFixture, OwnerTextsOnTheCards) {
  state.home.home_page = "boards";
  // The falling dates fix the order of the cards, newest first, so the owner lines can be compared
  // as one ordered list.
  auto mine = test::board("b1", "Мой", "2024-03-01");
  mine.owner_id = "u1";
  mine.owner_username = "anna";
  auto theirs = test::board("b2", "Чужой", "2024-02-01");
  theirs.owner_id = "u2";
  theirs.owner_username = "boris";
  auto nobody = test::board("b3", "Ничей", "2024-01-01");
  state.home.boards = std::vector<app::BoardSummary>{mine, theirs, nobody};
  // The profile matches the first board's owner, so that card says "You" instead of "anna".
  // Another owner appears by username, and a board without an owner gets a dash.
  state.session.profile = app::UserProfile{"u1", "anna", "a@x", "", "", std::nullopt};
  show();
  QStringList owners;
  for (const QLabel* line : pages.content()->findChildren<QLabel*>(QStringLiteral("owner-line"))) owners << line->text();
  EXPECT_EQ(owners, (QStringList{u("Владелец You"), u("Владелец boris"), u("Владелец —")}));
}

TEST_F(PagesFixture, CapitalCyrillicQueryWithATrailingSpaceFindsTheBoard) {
  state.home.home_page = "boards";
  state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "план запуска"), test::board("b2", "Roadmap")};
  // The query has to be trimmed and compared without case, Cyrillic included: "ПЛАН " becomes
  // "план", which starts "план запуска". Lowering ASCII letters alone would find nothing.
  state.home.home_search = "ПЛАН ";
  show();
  const auto titles = pages.content()->findChildren<QLabel*>(QStringLiteral("item-title"));
  ASSERT_EQ(titles.size(), 1);
  EXPECT_EQ(titles[0]->text(), u("план запуска"));
}

TEST_F(PagesFixture, CardOpensItsBoardAndTheThreeDotsOnlyOpenTheMenu) {
  state.home.home_page = "boards";
  state.home.board_view = "list";
  state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "План")};
  show();
  auto* row = find_child<StyledButton>(pages.content(), QStringLiteral("board-table-row"));
  ASSERT_NE(row, nullptr);
  // The point lies on the row but away from its menu button. That button is a child of the row, so
  // its own click must not reach the row as well; a leak would record a third message.
  QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(100, 10));
  QTest::mouseClick(find_child<StyledButton>(row, QStringLiteral("more-button")), Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_EQ(app::get<app::msg::OpenBoard>(recorder.at(0)).board, (app::BoardRef{"b1", "План"}));
  EXPECT_EQ(app::get<app::msg::OpenBoardMenu>(recorder.at(1)).board, (app::BoardRef{"b1", "План"}));
}

TEST_F(PagesFixture, LongListsAreBuiltInSteps) {
  state.home.home_page = "boards";
  std::vector<app::BoardSummary> boards;
  for (int i = 0; i < 150; ++i) boards.push_back(test::board("b" + std::to_string(i), "Доска " + std::to_string(i)));
  state.home.boards = boards;
  show();
  EXPECT_EQ(pages.content()->findChildren<QWidget*>(QStringLiteral("board-card")).size(),
            static_cast<qsizetype>(BoardsPages::kFirstItems));
  std::size_t steps = 0;
  // show_more() returns false once nothing is left to add, which ends the loop.
  while (pages.show_more()) {
    test::settle();
    ++steps;
  }
  // This is the number of steps rounded up, less the one show() has already built. If kFirstItems
  // were 60, it would be 209 / 60 = 3, less one, so 2 more steps.
  EXPECT_EQ(steps, (150 + BoardsPages::kFirstItems - 1) / BoardsPages::kFirstItems - 1);
  EXPECT_EQ(pages.content()->findChildren<QWidget*>(QStringLiteral("board-card")).size(), 150);
  // A new search starts again from the first step.
  state.home.home_search = "Доска";
  // The query matches all 150 titles, so the count can drop back to kFirstItems only because
  // building restarted.
  show();
  EXPECT_EQ(pages.content()->findChildren<QWidget*>(QStringLiteral("board-card")).size(),
            static_cast<qsizetype>(BoardsPages::kFirstItems));
}

// The picture covers the whole widget at the fixture's size, so a change to that size needs a new
// golden. The boards mix a favourite with plain ones, and boards with and without a project.
TEST_F(PagesFixture, GoldenBoardsGridOfFour) {
  state.home.home_page = "boards";
  state.home.projects = std::vector<app::ProjectSummary>{test::project("p1", "Маркетинг")};
  state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "План запуска", "2024-04-01", "p1", true),
                                                     test::board("b2", "Ретро", "2024-03-01"),
                                                     test::board("b3", "Дорожная карта", "2024-02-01", "p1"),
                                                     test::board("b4", "Идеи", "2024-01-01")};
  show();
  const test::GoldenResult result = test::compare_with_golden(pages.grab().toImage(), QStringLiteral("boards_grid_of_four"));
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

}  // namespace
}  // namespace kavelo::desktop
