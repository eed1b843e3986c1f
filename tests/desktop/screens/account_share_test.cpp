/*
 * Checks the account page and the share dialog by giving them a hand-built application state and
 * reading back the widgets: texts, colours, visibility and enabled buttons. The usual test changes
 * that state and shows it again on the same widget, so it also covers the step from one state to
 * the next. Clicks go to a recorder, which shows the message sent or that none was. The last test
 * compares a rendered dialog with a stored picture.
 */
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/desktop/screens/account_page.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/screens/share_dialog.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"

#include <nlohmann/json.hpp>

namespace kavelo::desktop {
namespace {

using test::u;

TEST(AccountPage, StatusColoursAndEnabledRules) {
  test::RecordingDispatch recorder;
  AccountPage page(recorder.dispatch());
  page.show();
  app::AppState state = test::signed_in_state();
  state.home.username_input = "Анна";
  state.home.profile_status = app::AccountStatus{app::AccountOutcome::Saved, {}};
  // The text of this failure says "saved" on purpose: the colour must follow the outcome, red for
  // Failed, and not the words shown.
  state.home.password_status = app::AccountStatus{app::AccountOutcome::Failed, "Сохранено."};
  // Seven characters are one short of what enables the button; the eight further down are enough.
  state.home.new_password_input = "1234567";
  page.show_state(state);
  EXPECT_EQ(page.profile_status()->palette().color(QPalette::WindowText), QColor(0x1A, 0x8A, 0x3A));
  EXPECT_EQ(page.password_status()->palette().color(QPalette::WindowText), QColor(0xD0, 0x33, 0x33));
  EXPECT_TRUE(page.save_button()->isEnabled());
  EXPECT_FALSE(page.password_button()->isEnabled());
  // A click on the disabled button must send nothing, which the empty recorder confirms.
  QTest::mouseClick(page.password_button(), Qt::LeftButton);
  EXPECT_EQ(recorder.size(), 0U);

  state.home.new_password_input = "12345678";
  // A name made of spaces counts as empty, so saving is disabled although the field holds three
  // characters.
  state.home.username_input = "   ";
  // PasswordChanged is a second successful outcome besides Saved and takes the same green.
  state.home.password_status = app::AccountStatus{app::AccountOutcome::PasswordChanged, {}};
  page.show_state(state);
  EXPECT_TRUE(page.password_button()->isEnabled());
  EXPECT_FALSE(page.save_button()->isEnabled());
  EXPECT_EQ(page.password_status()->palette().color(QPalette::WindowText), QColor(0x1A, 0x8A, 0x3A));
  QTest::mouseClick(page.password_button(), Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::ChangePassword>(recorder.at(0)));

  // The new password still has its eight characters, so it is the running change alone that
  // disables the button and swaps its text. With the status reset, its label has to disappear
  // rather than stay as an empty line.
  state.home.changing_password = true;
  state.home.password_status.reset();
  page.show_state(state);
  EXPECT_EQ(page.password_button()->text(), u("Изменение…"));
  EXPECT_FALSE(page.password_button()->isEnabled());
  EXPECT_FALSE(page.password_status()->isVisible());
}

TEST(AccountPage, AvatarInitialIsTheFullUpperCaseOfTheFirstCharacter) {
  struct Case {
    const char* name;
    const char* display_name;
    const char* initial;
  };
  // Upper case can be longer than the original: "ß" becomes "SS" and the single character "ﬃ"
  // becomes "FFI". The emoji takes two UTF-16 units, so cutting after one would break it. A
  // leading space is not trimmed and is itself the initial.
  const Case cases[] = {{"sharp s", "ßeta", "SS"},   {"Cyrillic", "анна", "А"}, {"empty", "", ""},
                        {"leading space", " Bob", " "}, {"emoji", "😀 x", "😀"}, {"ligature", "ﬃ", "FFI"}};
  for (const Case& c : cases) EXPECT_EQ(avatar_initial(c.display_name), u(c.initial)) << c.name;

  AccountPage page({});
  app::AppState state = test::signed_in_state();
  state.home.username_input = "ßeta";
  page.show_state(state);
  auto* initial = page.avatar()->findChild<QLabel*>(QStringLiteral("avatar-initial"));
  ASSERT_NE(initial, nullptr);
  EXPECT_EQ(initial->text(), QStringLiteral("SS"));
  EXPECT_EQ(page.avatar()->size(), QSize(64, 64));
  // Two by two pixels at four bytes each make the 16 bytes. The picture then takes the place of
  // the initial at the same 64 by 64 size, so the page does not shift when it arrives.
  const auto picture = std::make_shared<app::RgbaPicture>(app::RgbaPicture{2, 2, std::vector<std::uint8_t>(16, 200)});
  state.home.profile_avatar = picture;
  page.show_state(state);
  test::settle();
  EXPECT_EQ(page.avatar()->objectName(), QStringLiteral("avatar-picture"));
  EXPECT_EQ(page.avatar()->size(), QSize(64, 64));
}

app::AppState share_state(bool owner) {
  app::AppState state = test::signed_in_state();
  state.session.asset_base = "http://kavelo.test";
  state.share.share_open = true;
  state.share.share_board_id = "b1";
  state.share.share_is_owner = owner;
  return state;
}

TEST(ShareDialog, NonOwnerSeesOnlyTheLinkRow) {
  ShareDialog dialog({});
  dialog.show();
  app::AppState state = share_state(false);
  // A member is supplied even though the viewer is not the owner, so the missing rows are due to
  // the role and not to an empty list.
  state.share.share_members = {app::JsonValue(nlohmann::json{{"user_id", "u1"}, {"username", "ann"}})};
  dialog.show_state(state);
  test::settle();
  EXPECT_FALSE(dialog.invite_section()->isVisible());
  const QStringList texts = test::shown_texts(dialog.sections());
  // The list is compared whole, so any extra text among the sections, such as a member's name,
  // fails the test. The title belongs to the card around them and is looked for there.
  EXPECT_EQ(texts, (QStringList{QStringLiteral("http://kavelo.test/board/b1")}));
  EXPECT_TRUE(test::shown_texts(dialog.card()).contains(u("Поделиться доской")));
}

TEST(ShareDialog, OwnerWithoutMembersAndAMemberWithoutName) {
  ShareDialog dialog({});
  dialog.show();
  app::AppState state = share_state(true);
  dialog.show_state(state);
  test::settle();
  EXPECT_TRUE(dialog.invite_section()->isVisible());
  EXPECT_NE(test::shown_child(dialog.sections(), QStringLiteral("no-members")), nullptr);
  EXPECT_TRUE(test::shown_texts(dialog.sections()).contains(u("Участники")));

  state.share.share_members = {
      app::JsonValue(nlohmann::json{{"user_id", "u1"}, {"username", "ann"}, {"role", "owner"}}),
      app::JsonValue(nlohmann::json{{"user_id", "u2"}, {"email", "élise@x.fr"}, {"role", "editor"}})};
  dialog.show_state(state);
  test::settle();
  // The note seen with the empty list must be gone once rows exist, which shows that the second
  // state replaces the first instead of adding to it.
  EXPECT_EQ(test::shown_child(dialog.sections(), QStringLiteral("no-members")), nullptr);
  const auto rows = test::shown_children(dialog.sections(), QStringLiteral("member-row"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0]->findChild<QLabel*>(QStringLiteral("avatar-initial"))->text(), QStringLiteral("A"));
  EXPECT_EQ(rows[1]->findChild<QLabel*>(QStringLiteral("avatar-initial"))->text(), u("É"));
  // The owner's row: the label alone, no role list and no remove button.
  EXPECT_EQ(test::shown_child(rows[0], QStringLiteral("member-role")), nullptr);
  EXPECT_EQ(test::shown_child(rows[0], QStringLiteral("remove-member")), nullptr);
  EXPECT_TRUE(test::shown_texts(rows[0]).contains(u("Владелец")));
  EXPECT_NE(test::shown_child(rows[1], QStringLiteral("remove-member")), nullptr);
}

TEST(ShareDialog, EscapedSnippetCopiedStatesAndTheInviteInputSurvivesARebuild) {
  test::RecordingDispatch recorder;
  ShareDialog dialog(recorder.dispatch());
  dialog.show();
  app::AppState state = share_state(true);
  // The id and the token both contain an ampersand and a quotation mark, the two characters that
  // would break a query or an HTML attribute.
  state.share.share_board_id = "a&\"b";
  state.share.embed_section_open = true;
  state.share.embed_token = "t&\"k";
  state.share.link_copied = true;
  state.share.embed_copied = true;
  dialog.show_state(state);
  test::settle();
  auto* code = dialog.sections()->findChild<QLabel*>(QStringLiteral("embed-code"));
  ASSERT_NE(code, nullptr);
  // Both values are percent-encoded: `a&"b` becomes a%26%22b. Unencoded, the quotation mark would
  // close the src attribute early and the ampersand in the token would begin another query
  // parameter.
  EXPECT_EQ(code->text(), QStringLiteral("<iframe src=\"http://kavelo.test/embed/a%26%22b?embed_token=t%26%22k\" "
                                         "width=\"800\" height=\"600\" style=\"border:0;border-radius:8px\" "
                                         "allowfullscreen></iframe>"));
  EXPECT_NE(test::shown_child(dialog.sections(), QStringLiteral("copy-link-icon-copied")), nullptr);
  EXPECT_TRUE(test::shown_texts(find_child<StyledButton>(dialog.sections(), QStringLiteral("copy-link-text")))
                  .contains(u("Скопировано!")));
  EXPECT_TRUE(test::shown_texts(find_child<StyledButton>(dialog.sections(), QStringLiteral("copy-embed")))
                  .contains(u("Скопировано!")));

  // The pointer is kept to compare it after the next state. If a rebuild replaced the input,
  // whoever is typing would lose the focus and the cursor in the middle of a word.
  TextInput* input = dialog.invite_input();
  QTest::keyClicks(input, "an");
  state.share.share_search_text = "an";
  state.share.share_search_results = {app::JsonValue(nlohmann::json{{"id", "u9"}, {"username", "anna"}}),
                                      app::JsonValue(nlohmann::json{{"username", "no id"}})};
  dialog.show_state(state);
  test::settle();
  EXPECT_EQ(dialog.invite_input(), input);
  EXPECT_EQ(input->text(), QStringLiteral("an"));
  const auto suggestions = test::shown_children(dialog.invite_section(), QStringLiteral("share-suggestion"));
  ASSERT_EQ(suggestions.size(), 1);
  // Typing may already have sent messages, so the click is measured against the count at this
  // point and its message read from that index.
  const std::size_t before = recorder.size();
  QTest::mouseClick(suggestions[0], Qt::LeftButton);
  ASSERT_EQ(recorder.size(), before + 1);
  EXPECT_EQ(app::get<app::msg::InviteMember>(recorder.at(before)).user_id, "u9");

  // Without a token but with a request running, the section shows that the code is being created
  // and hides the create button, so a second request cannot be clicked.
  state.share.embed_token.reset();
  state.share.share_busy = true;
  dialog.show_state(state);
  test::settle();
  EXPECT_NE(test::shown_child(dialog.sections(), QStringLiteral("embed-creating")), nullptr);
  EXPECT_EQ(test::shown_child(dialog.sections(), QStringLiteral("create-embed")), nullptr);
}

TEST(ShareDialog, GoldenOwnersDialog) {
  ShareDialog dialog({});
  app::AppState state = share_state(true);
  state.share.link_access = 1;
  state.share.share_members = {
      app::JsonValue(nlohmann::json{{"user_id", "u1"}, {"username", "Анна"}, {"email", "anna@x.ru"}, {"role", "owner"}}),
      app::JsonValue(nlohmann::json{{"user_id", "u2"}, {"username", "boris"}, {"email", "b@x.ru"}, {"role", "viewer"}})};
  dialog.show_state(state);
  dialog.show();
  // Positions are final only after the layout has run, and both the overlap check and the picture
  // below depend on them.
  test::settle();
  const QWidget* link_row = dialog.sections()->findChild<QWidget*>(QStringLiteral("share-link-row"));
  ASSERT_NE(link_row, nullptr);
  // The invitation input never overlaps the link row under it.
  EXPECT_LE(dialog.invite_input()->mapTo(&dialog, QPoint(0, dialog.invite_input()->height())).y(),
            link_row->mapTo(&dialog, QPoint(0, 0)).y());
  // The picture covers the whole dialog, so a deliberate change to its look also needs a new
  // stored picture under this name.
  const test::GoldenResult result = test::compare_with_golden(test::render_transparent(dialog), QStringLiteral("share_dialog_owner"));
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

}  // namespace
}  // namespace kavelo::desktop
