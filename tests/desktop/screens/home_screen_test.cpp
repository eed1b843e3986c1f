/*
 * Drives the whole home screen: its account block and menu, navigation, search field, board menu
 * and dialogs. What is open or selected comes from the state that show() hands over, and presses
 * come back as messages in the recorder. The tests usually stop there and set the next state by
 * hand. One test closes the loop instead, passing the recorded message through a real Dispatcher
 * and showing the state it leaves. Widgets are read after show(), which also lets the screen
 * settle.
 */
#include "kavelo/desktop/screens/home_screen.hpp"

#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <quillmere/utils/clock.hpp>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/update/dispatcher.hpp"
#include "kavelo/app/update/file_dialogs.hpp"
#include "kavelo/desktop/controls/pick_list.hpp"
#include "kavelo/desktop/screens/account_page.hpp"
#include "kavelo/desktop/screens/boards_pages.hpp"
#include "kavelo/desktop/screens/home_dialogs.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"

namespace kavelo::desktop {
namespace {

using test::u;

// The recorder is declared before the screen that takes its dispatch, so it is built first and
// destroyed last.
struct HomeFixture : ::testing::Test {
  test::RecordingDispatch recorder;
  HomeScreen home{recorder.dispatch()};
  app::AppState state = test::signed_in_state();

  HomeFixture() {
    home.resize(1280, 800);
    home.show();
    // The first board is a favourite and the second is not; the board menu test relies on b1
    // having the mark.
    state.home.boards = std::vector<app::BoardSummary>{test::board("b1", "План", "2024-01-01", "", true),
                                                       test::board("b2", "Ретро")};
  }
  void show() {
    home.show_state(state);
    test::settle();
  }
};

// The state starts without a profile, so the block shows the guest name. A profile replaces it,
// and the open menu repeats the name and adds the email.
TEST_F(HomeFixture, AccountBlockShowsGuestWithoutAUser) {
  show();
  auto* name = home.account_button()->findChild<QLabel*>(QStringLiteral("account-name"));
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->text(), u("Гость"));
  state.session.profile = app::UserProfile{"u1", "Анна", "anna@x", "", "", std::nullopt};
  show();
  // The label is looked up again instead of reusing the earlier pointer, so the test does not
  // depend on the button keeping its children from one show to the next.
  EXPECT_EQ(home.account_button()->findChild<QLabel*>(QStringLiteral("account-name"))->text(), u("Анна"));
  state.home.account_menu_open = true;
  show();
  ASSERT_NE(home.account_menu(), nullptr);
  const QStringList texts = test::shown_texts(home.account_menu());
  EXPECT_TRUE(texts.contains(u("Анна")));
  EXPECT_TRUE(texts.contains(QStringLiteral("anna@x")));
  EXPECT_TRUE(texts.contains(u("Настройки аккаунта")));
  EXPECT_TRUE(texts.contains(u("Выйти")));
}

// Takes no file: the account menu opens no dialog.
class AccountMenuDialogs final : public app::FileDialogs {
 public:
  // All three overrides return an empty result at once, so a Dispatcher can be built here without
  // any window opening.
  std::optional<std::filesystem::path> open_file(const std::string&, const app::FileFilter&) override { return {}; }
  std::vector<std::filesystem::path> open_files(const std::string&, const app::FileFilter&) override { return {}; }
  std::optional<std::filesystem::path> save_file(const std::string&, const app::FileFilter&) override { return {}; }
};

// The press goes through the real update, as in the program: the page shown is what the user gets.
TEST_F(HomeFixture, AccountSettingsChosenOnAProjectPageShowTheAccountPage) {
  state.session.profile = app::UserProfile{"u1", "Анна", "anna@x", "", "", std::nullopt};
  // An open project wins over the page key, so it is not enough for the update to select the
  // account page: it must also close the project, or the project's boards would stay on screen.
  state.home.open_project = app::ProjectChoice{"p1", "Первый"};
  state.home.account_menu_open = true;
  show();
  ASSERT_EQ(home.pages()->page(), app::HomePage::ProjectBoards);
  ASSERT_NE(home.account_menu(), nullptr);
  StyledButton* settings = nullptr;
  // The button is recognised by the text of a label inside it, since the menu is searched here by
  // what the user reads and not by an object name.
  for (auto* button : home.account_menu()->findChildren<StyledButton*>()) {
    for (const auto* label : button->findChildren<QLabel*>()) {
      if (label->text() == u("Настройки аккаунта")) settings = button;
    }
  }
  ASSERT_NE(settings, nullptr);
  // Counting from here keeps the check on the click itself: it must add exactly one message, which
  // then sits at this index.
  const std::size_t before = recorder.size();
  QTest::mouseClick(settings, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), before + 1);
  // The dialogs are declared before the dispatcher that is built from them, so they outlive it.
  AccountMenuDialogs dialogs;
  app::Dispatcher dispatcher{quillmere::utils::system_clock(), dialogs};
  // This is a copy, so moving it into update() leaves the recorder's message whole.
  app::Message pressed = recorder.at(before);
  // The update changes the fixture's state in place, and the show() after it displays the result.
  dispatcher.update(state, std::move(pressed));
  show();
  EXPECT_EQ(home.pages()->page(), app::HomePage::Account);
  ASSERT_NE(home.pages()->account_page(), nullptr);
  EXPECT_TRUE(home.pages()->account_page()->isVisible());
}

TEST_F(HomeFixture, BoardMenuIsPinnedInsideTheWindowWithTheFavouriteText) {
  state.session.window_size = app::Size{1280, 800};
  state.home.board_menu = app::BoardRef{"b1", "План"};
  // The point is 10 pixels from the right and bottom edges, too close for the menu to open there.
  // It is moved back to (1050, 521), which leaves 230 by 279 pixels up to the window's corner.
  state.home.board_menu_position = app::Point{1270, 790};
  show();
  Card* card = home.board_menu();
  ASSERT_NE(card, nullptr);
  // The corner is taken from card_rect() and not from the widget, whose area need not equal the
  // card drawn in it.
  const QPoint corner = card->mapTo(&home, card->card_rect().topLeft());
  EXPECT_EQ(corner, QPoint(1050, 521));
  EXPECT_TRUE(test::shown_texts(card).contains(u("Убрать из избранного")));

  // No board has the id "gone". The menu still opens and offers to add to favourites, as it would
  // for a board without the mark.
  state.home.board_menu = app::BoardRef{"gone", "Нет"};
  show();
  EXPECT_TRUE(test::shown_texts(home.board_menu()).contains(u("В избранное")));
  // A press beside the menu closes it.
  QTest::mousePress(home.board_menu()->parentWidget(), Qt::LeftButton, {}, QPoint(20, 20));
  ASSERT_GE(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::CancelBoardAction>(recorder.at(recorder.size() - 1)));
}

TEST_F(HomeFixture, DeleteConfirmationTextAndItWinsOverRename) {
  // Both dialogs are asked for at once, and one card is shown: the deletion. The absence of the
  // rename title below proves that the two are not mixed.
  state.home.rename_open = true;
  state.home.rename_text = "x";
  state.home.delete_target = app::BoardRef{"b1", "План"};
  show();
  EXPECT_EQ(home.dialogs().shown(), app::HomeDialog::DeleteBoard);
  ASSERT_NE(home.dialogs().card(), nullptr);
  const QStringList texts = test::shown_texts(home.dialogs().card());
  EXPECT_TRUE(texts.contains(u("Удалить доску «План»? Это действие необратимо.")));
  EXPECT_FALSE(texts.contains(u("Переименовать доску")));
  QTest::mouseClick(home.dialogs().primary(), Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  // The message carries the id of the board named in the dialog, taken from delete_target.
  EXPECT_EQ(app::get<app::msg::ConfirmDeleteBoard>(recorder.at(0)).board_id, "b1");
}

TEST_F(HomeFixture, BlankNameKeepsCreateDisabledWhileEnterStillSends) {
  state.home.create_board_open = true;
  // Spaces alone count as no name, so the button is disabled and its click sends nothing. Enter in
  // the field goes another way and does send, so CreateBoard can be sent while the name is blank.
  state.home.new_board_name = "   ";
  state.home.new_board_project = app::ProjectChoice{"", "Все доски"};
  show();
  ASSERT_EQ(home.dialogs().shown(), app::HomeDialog::CreateBoard);
  StyledButton* create = home.dialogs().primary();
  EXPECT_FALSE(create->isEnabled());
  EXPECT_EQ(create->text(), u("Создать"));
  QTest::mouseClick(create, Qt::LeftButton);
  EXPECT_EQ(recorder.size(), 0U);
  QTest::keyClick(home.dialogs().input(), Qt::Key_Return);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::CreateBoard>(recorder.at(0)));

  // The pointer is kept to prove that typing does not replace the field; a new one would lose the
  // caret and the focus after each letter.
  TextInput* input = home.dialogs().input();
  state.home.new_board_name = "Доска";
  show();
  EXPECT_EQ(home.dialogs().input(), input);  // kept while the dialog stays open
  EXPECT_TRUE(home.dialogs().primary()->isEnabled());
  // The name is still valid here, so it is this flag alone that disables the button and changes
  // its text.
  state.home.creating_board = true;
  show();
  EXPECT_EQ(home.dialogs().primary()->text(), u("Создание…"));
  EXPECT_FALSE(home.dialogs().primary()->isEnabled());
}

// The fields of each dialog keep the texts they were given word for word, the English ones included; a
// text of the table coming back in another wording fails here.
TEST_F(HomeFixture, EachDialogsFieldsShowTheirOwnTexts) {
  struct Case {
    const char* dialog;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*open)(app::HomeState&);
    const char* input_placeholder;    // "" for a dialog without a name field
    const char* project_placeholder;  // "" for a dialog without a project picker
  };
  const Case cases[] = {
      {"create board", [](app::HomeState& h) { h.create_board_open = true; }, "Board name", "Select project"},
      {"import", [](app::HomeState& h) { h.import_open = true; }, "", "Select project"},
      {"create project", [](app::HomeState& h) { h.create_project_open = true; }, "Project name", ""},
      {"rename board", [](app::HomeState& h) { h.rename_open = true; }, "Название доски", ""},
      {"rename project",
       [](app::HomeState& h) {
         h.rename_open = true;
         h.rename_is_project = true;
       },
       "Название проекта", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dialog);
    // Each case works on its own copy, so the flags of earlier dialogs do not pile up in the
    // shared state.
    app::AppState opened = state;
    c.open(opened.home);
    home.show_state(opened);
    test::settle();
    ASSERT_NE(home.dialogs().card(), nullptr);
    const TextInput* input = home.dialogs().input();
    // A dialog without a name field gives an empty string here, which matches the "" in the table.
    EXPECT_EQ(input != nullptr ? input->placeholderText() : QString(), u(c.input_placeholder));
    QStringList picker_placeholders;
    for (const PickList* list : home.dialogs().card()->findChildren<PickList*>()) {
      picker_placeholders << list->placeholderText();
    }
    // A picker is looked for only where the table names its placeholder; for the other dialogs
    // nothing is said about pickers.
    if (*c.project_placeholder != '\0') {
      EXPECT_TRUE(picker_placeholders.contains(u(c.project_placeholder))) << picker_placeholders.join(u'|').toStdString();
    }
    // Showing the untouched state closes the dialog, so the next case opens its own from nothing.
    home.show_state(state);
    test::settle();
  }
}

TEST_F(HomeFixture, SearchFieldGivesWayOnTheAccountPage) {
  show();
  EXPECT_TRUE(home.search_field()->isVisible());
  // The height is measured while the field is visible. Hiding the field must leave the bar as it
  // was, or the page below would jump.
  const int bar_height = home.search_field()->parentWidget()->height();
  state.home.home_page = "settings";
  show();
  EXPECT_FALSE(home.search_field()->isVisible());
  EXPECT_EQ(home.search_field()->parentWidget()->height(), bar_height);
  QTest::keyClicks(home.search_input(), "x");  // hidden: takes nothing
  state.home.home_page = "boards";
  show();
  // QTest::keyClick takes a char or a Qt::Key, neither of which can carry this letter. The event
  // is therefore built by hand, with key 0 and the letter as its text.
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, u("П"));
  QApplication::sendEvent(home.search_input(), &typed);
  ASSERT_GE(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::HomeSearchChanged>(recorder.at(recorder.size() - 1)).text, "П");
}

// The items stand in the order home, boards, projects. The mark follows home_page in the state,
// and a click on the middle item sends the key "boards".
TEST_F(HomeFixture, NavigationMarksTheCurrentPageAndSendsItsKey) {
  state.home.home_page = "projects";
  show();
  ASSERT_EQ(home.nav_items().size(), 3U);
  EXPECT_FALSE(home.nav_items()[0]->property("kavelo_selected").toBool());
  EXPECT_TRUE(home.nav_items()[2]->property("kavelo_selected").toBool());
  QTest::mouseClick(home.nav_items()[1], Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_EQ(app::get<app::msg::HomePageSelected>(recorder.at(0)).page, "boards");
}

}  // namespace
}  // namespace kavelo::desktop
