/*
 * Checks the functions that turn home, account and sharing state into what is shown: menu
 * position, page and dialog choice, enabled buttons, texts, links and member rows. Results come
 * straight from the state or values passed in, so the tests change a field and ask again, with no
 * set-up calls between. Where a rule needs several fields, as for creating a board, one is spoiled
 * while the others hold, which shows that each of them counts.
 */
#include "kavelo/app/view/home_rules.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::app {
namespace {

TEST(ContextMenuOrigin, ClampsIntoTheWindow) {
  struct Case {
    const char* name;
    Point pointer;
    std::optional<Size> window;
    Point origin;
  };
  // The menu goes 220 left of and 39 above the pointer, then is kept 8 from the left and top and,
  // at 1280 × 800, at most at (1052, 521). So (1270, 790) gives x = 1050, which fits, and y = 751,
  // cut to 521. An unknown size uses the same limits as 1280 × 800. In a window smaller than the
  // menu the upper limit turns negative, and the minimum of 8 must win.
  const Case cases[] = {
      {"bottom-right of 1280 × 800", {1270, 790}, Size{1280, 800}, {1050, 521}},
      {"unknown size, far corner", {5000, 5000}, std::nullopt, {1052, 521}},
      {"near the left and top edges", {100, 20}, Size{1280, 800}, {8, 8}},
      {"plenty of room", {600, 300}, Size{1280, 800}, {380, 261}},
      {"window smaller than the menu", {300, 300}, Size{100, 100}, {8, 8}},
  };
  for (const Case& c : cases) {
    const Point origin = context_menu_origin(c.pointer, c.window);
    EXPECT_EQ(origin.x, c.origin.x) << c.name;
    EXPECT_EQ(origin.y, c.origin.y) << c.name;
  }
}

TEST(HomePageOf, OpenProjectWinsAndUnknownKeysShowHome) {
  HomeState home;
  const std::pair<const char*, HomePage> keys[] = {{"dashboard", HomePage::Home}, {"", HomePage::Home},
                                                    {"whatever", HomePage::Home}, {"boards", HomePage::Boards},
                                                    {"projects", HomePage::Projects}, {"settings", HomePage::Account}};
  for (const auto& [key, page] : keys) {
    home.home_page = key;
    EXPECT_EQ(home_page_of(home), page) << key;
  }
  // home_page still holds "settings" from the last round of the loop, so this shows that an open
  // project outranks the page key.
  home.open_project = ProjectChoice{"p", "P"};
  EXPECT_EQ(home_page_of(home), HomePage::ProjectBoards);
}

TEST(HomeDialogOf, FollowsTheOrder) {
  HomeState home;
  EXPECT_EQ(home_dialog_of(home), HomeDialog::None);
  // The flags are added from the lowest rank to the highest and none is cleared, so each step
  // proves that the new dialog beats all those set before it. In the opposite order CreateBoard
  // would win from the start and the rest would go untested.
  home.rename_open = true;
  EXPECT_EQ(home_dialog_of(home), HomeDialog::Rename);
  home.delete_target = BoardRef{"b", "План"};
  EXPECT_EQ(home_dialog_of(home), HomeDialog::DeleteBoard);
  home.create_project_open = true;
  EXPECT_EQ(home_dialog_of(home), HomeDialog::CreateProject);
  home.import_open = true;
  EXPECT_EQ(home_dialog_of(home), HomeDialog::Import);
  home.create_board_open = true;
  EXPECT_EQ(home_dialog_of(home), HomeDialog::CreateBoard);
}

TEST(EnabledRules, BlankNamesBusyFlagsAndPasswordLength) {
  HomeState home;
  // A no-break space counts as blank too, so this name is empty once trimmed. Name and project
  // must both be given, and creating_board must be off, which keeps a second click from starting
  // another board.
  home.new_board_name = "  \u00A0";
  home.new_board_project = ProjectChoice{"p", "P"};
  EXPECT_FALSE(create_board_enabled(home));
  home.new_board_name = "Доска";
  EXPECT_TRUE(create_board_enabled(home));
  home.creating_board = true;
  EXPECT_FALSE(create_board_enabled(home));
  home.creating_board = false;
  home.new_board_project.reset();
  EXPECT_FALSE(create_board_enabled(home));

  home.rename_text = "   ";
  EXPECT_FALSE(rename_enabled(home));
  home.rename_text = "x";
  EXPECT_TRUE(rename_enabled(home));

  home.new_project_name = " ";
  EXPECT_FALSE(create_project_enabled(home));

  EXPECT_FALSE(import_enabled(home));
  home.import_project = ProjectChoice{"p", "P"};
  home.import_file = "/tmp/a.kavelo";
  EXPECT_TRUE(import_enabled(home));

  home.username_input = "  ";
  EXPECT_FALSE(save_profile_enabled(home));
  // A leading space does no harm; it is enough that something is left after trimming.
  home.username_input = " a";
  EXPECT_TRUE(save_profile_enabled(home));

  // The limit is 8 and counts characters, not bytes. Cyrillic letters take two bytes each in
  // UTF-8, so a byte count would let the last, seven-character password through.
  home.new_password_input = "1234567";
  EXPECT_FALSE(change_password_enabled(home));
  home.new_password_input = "12345678";
  EXPECT_TRUE(change_password_enabled(home));
  home.new_password_input = "пароль7";  // seven characters in fourteen bytes
  EXPECT_FALSE(change_password_enabled(home));
}

TEST(StatusTexts, OnlySuccessfulOutcomesAreGreen) {
  EXPECT_TRUE(is_success_status(AccountStatus{AccountOutcome::Saved, {}}));
  EXPECT_TRUE(is_success_status(AccountStatus{AccountOutcome::PasswordChanged, {}}));
  EXPECT_FALSE(is_success_status(AccountStatus{AccountOutcome::Failed, "Сохранено"}))
      << "an error that reads like a success is still an error";
  EXPECT_FALSE(is_success_status(AccountStatus{AccountOutcome::PasswordsDiffer, {}}));
  EXPECT_FALSE(is_success_status(AccountStatus{AccountOutcome::PasswordTooShort, {}}));
}

TEST(StatusTexts, EachOutcomeShowsItsTextAndAFailureItsError) {
  struct Case {
    AccountStatus status;
    const char* text;
  };
  // Failed passes its stored error on unchanged. The other outcomes have wording of their own and
  // carry no error here.
  const Case cases[] = {
      {{AccountOutcome::Saved, {}}, "Сохранено"},
      {{AccountOutcome::PasswordChanged, {}}, "Пароль изменён"},
      {{AccountOutcome::PasswordTooShort, {}}, "Пароль не короче 8 символов"},
      {{AccountOutcome::PasswordsDiffer, {}}, "Пароли не совпадают"},
      {{AccountOutcome::Failed, "profile patch failed: HTTP 403 Forbidden"},
       "profile patch failed: HTTP 403 Forbidden"},
  };
  for (const Case& c : cases) EXPECT_EQ(account_status_text(c.status), c.text) << c.text;
}

TEST(ImportFileLabel, FileNameOrTheChoosePrompt) {
  EXPECT_EQ(import_file_label(std::string("/home/u/backups/plan.kavelo")), "plan.kavelo");
  // A path that ends in a slash has no last part to show, so it gets the same prompt as no file at
  // all.
  EXPECT_EQ(import_file_label(std::string("/home/u/")), "Выбрать файл (.kavelo)");
  EXPECT_EQ(import_file_label(std::nullopt), "Выбрать файл (.kavelo)");
}

TEST(DisplayName, GuestWithoutUserOrName) {
  EXPECT_EQ(display_name_or_guest(std::nullopt), "Гость");
  UserProfile user;
  // A signed-in user without a name reads as a guest, just like no user.
  EXPECT_EQ(display_name_or_guest(user), "Гость");
  user.username = "Анна";
  EXPECT_EQ(display_name_or_guest(user), "Анна");
}

TEST(EmbedSnippet, EncodesTheIdAndTokenAndEscapesTheAddress) {
  SessionState session;
  // The address already has a query with "&", so that the two kinds of escaping can be told apart.
  session.asset_base = "https://example.test/a?b=1&c=2";
  ShareState share;
  share.share_board_id = "b&\"1";
  // Without a token there is no snippet. The results further down are dereferenced only after the
  // token is set.
  EXPECT_FALSE(embed_snippet(session, share).has_value());
  share.embed_token = "t\"&x";
  // Id and token are percent-encoded, "&" to %26 and the quote to %22, so neither can end the src
  // attribute or add a query parameter. The base address must stay a working URL, so it is only
  // escaped for HTML, "&" to "&amp;".
  EXPECT_EQ(*embed_snippet(session, share),
            "<iframe src=\"https://example.test/a?b=1&amp;c=2/embed/b%26%221?embed_token=t%22%26x\" width=\"800\" "
            "height=\"600\" style=\"border:0;border-radius:8px\" allowfullscreen></iframe>");
  session.asset_base = "http://localhost:1";
  share.share_board_id = "b1";
  share.embed_token = "tok";
  EXPECT_EQ(*embed_snippet(session, share),
            "<iframe src=\"http://localhost:1/embed/b1?embed_token=tok\" width=\"800\" height=\"600\" "
            "style=\"border:0;border-radius:8px\" allowfullscreen></iframe>");
  EXPECT_EQ(public_board_link("http://h", "b1"), "http://h/board/b1");
}

}  // namespace
}  // namespace kavelo::app

namespace kavelo::app {
namespace {

TEST(ShareRows, SkipRecordsWithoutIdsAndReadRoles) {
  ShareState share;
  // Five of the eight records give a row. Those with an empty id, a numeric id or no object at all
  // are skipped without an error. Roles become ranks: owner is 2, editor and admin are both 1,
  // viewer or no role is 0. Missing text fields read as empty.
  share.share_members = {
      JsonValue(nlohmann::json{{"user_id", "u1"}, {"username", "ann"}, {"email", "a@x"}, {"role", "owner"}}),
      JsonValue(nlohmann::json{{"user_id", "u2"}, {"email", "bob@x"}}),
      JsonValue(nlohmann::json{{"user_id", "u3"}, {"role", "editor"}}),
      JsonValue(nlohmann::json{{"user_id", "u4"}, {"role", "admin"}}),
      JsonValue(nlohmann::json{{"user_id", "u5"}, {"role", "viewer"}}),
      JsonValue(nlohmann::json{{"user_id", ""}, {"role", "viewer"}}),
      JsonValue(nlohmann::json{{"user_id", 7}}),
      JsonValue(nlohmann::json("not an object")),
  };
  const auto rows = share_member_rows(share);
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[0], (ShareMemberRow{"u1", "ann", "a@x", 2}));
  EXPECT_EQ(rows[1], (ShareMemberRow{"u2", "", "bob@x", 0}));
  EXPECT_EQ(rows[2].role, 1);
  EXPECT_EQ(rows[3].role, 1);
  EXPECT_EQ(rows[4].role, 0);
  // The user name is used first and the e-mail stands in when it is empty, as for u2.
  EXPECT_EQ(member_initial_source(rows[0]), "ann");
  EXPECT_EQ(member_initial_source(rows[1]), "bob@x");

  // Search results carry their key in "id", not in "user_id" as members do; a record without it is
  // dropped.
  share.share_search_results = {JsonValue(nlohmann::json{{"id", "s1"}, {"username", "sam"}}),
                                JsonValue(nlohmann::json{{"username", "no id"}})};
  const auto found = invite_suggestions(share);
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0], (InviteSuggestion{"s1", "sam", ""}));
}

}  // namespace
}  // namespace kavelo::app
