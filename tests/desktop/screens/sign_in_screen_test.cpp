/*
 * Feeds the sign-in screen hand-built app states through show_state and checks what it displays
 * and which messages its controls send. Messages end in a recorder, or nowhere when the dispatch
 * is empty, so a click never changes the state here. A test that needs a new look edits the state
 * itself and calls show_state again. The last test compares a picture of the whole screen with a
 * stored one.
 */
#include "kavelo/desktop/screens/sign_in_screen.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"

namespace kavelo::desktop {
namespace {

using test::u;

// isVisibleTo(root) asks whether a widget would appear if root were shown, so the count also works
// for a screen that was never shown, as in the first test.
int shown_controls(const QWidget* root) {
  int count = 0;
  for (QWidget* widget : root->findChildren<QWidget*>()) {
    if (widget->isVisibleTo(root) && (dynamic_cast<StyledButton*>(widget) || dynamic_cast<TextInput*>(widget))) ++count;
  }
  return count;
}

TEST(SignInScreen, WhileSigningInTheCardHoldsOnlyLogoTaglineAndSigningInText) {
  SignInScreen screen({});
  app::AppState state;
  state.session.screen = app::Screen::SigningIn;
  state.session.email_form_visible = true;  // ignored while signing in by itself
  screen.show_state(state);
  // The whole list is compared, so an extra visible label in the card, or a different order, fails
  // as well as a missing one.
  EXPECT_EQ(test::shown_texts(screen.card()), (QStringList{u("Тут начинается то, чего ещё нет"), u("Вход…")}));
  EXPECT_NE(test::shown_child(screen.card(), QStringLiteral("sign-in-logo")), nullptr);
  EXPECT_EQ(shown_controls(screen.card()), 0);
}

TEST(SignInScreen, MethodButtonsSendTheirMessages) {
  test::RecordingDispatch recorder;
  SignInScreen screen(recorder.dispatch());
  screen.resize(800, 600);
  // The isVisible() checks below are true only when the window itself is shown, unlike the
  // isVisibleTo() used by the helpers.
  screen.show();
  app::AppState state;
  screen.show_state(state);
  EXPECT_TRUE(screen.methods()->isVisible());
  EXPECT_FALSE(screen.email_form()->isVisible());
  const QStringList texts = test::shown_texts(screen.methods());
  EXPECT_EQ(texts, (QStringList{u("Продолжить с Google"), u("Продолжить с email")}));
  const auto buttons = screen.methods()->findChildren<QWidget*>();
  std::vector<StyledButton*> methods;
  for (QWidget* w : buttons) {
    if (auto* b = dynamic_cast<StyledButton*>(w)) methods.push_back(b);
  }
  // Stops the test before the indexing below can run past the end. The clicks rely on the order in
  // which findChildren yields the buttons: Google first, then email.
  ASSERT_EQ(methods.size(), 2U);
  QTest::mouseClick(methods[0], Qt::LeftButton);
  QTest::mouseClick(methods[1], Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_TRUE(app::holds_alternative<app::msg::SignInWithGoogle>(recorder.at(0)));
  EXPECT_TRUE(app::holds_alternative<app::msg::ShowEmailSignIn>(recorder.at(1)));
}

TEST(SignInScreen, EmailFormInputsBusyLabelErrorAndBack) {
  test::RecordingDispatch recorder;
  SignInScreen screen(recorder.dispatch());
  screen.resize(800, 600);
  screen.show();
  app::AppState state;
  state.session.email_form_visible = true;
  state.session.email_input = "a@b.c";
  state.session.sign_in_busy = true;
  state.session.sign_in_error = "Неверный пароль";
  screen.show_state(state);
  ASSERT_TRUE(screen.email_form()->isVisible());
  EXPECT_FALSE(screen.methods()->isVisible());
  EXPECT_EQ(screen.email_input()->width(), 300);
  EXPECT_EQ(screen.password_input()->width(), 300);
  EXPECT_EQ(screen.email_input()->text(), QStringLiteral("a@b.c"));
  EXPECT_EQ(screen.email_input()->placeholderText(), QStringLiteral("Email"));
  EXPECT_EQ(screen.password_input()->placeholderText(), u("Пароль"));
  EXPECT_EQ(screen.password_input()->echoMode(), QLineEdit::Password);
  EXPECT_TRUE(test::shown_texts(screen.submit_button()).contains(u("Вход…")));
  EXPECT_EQ(screen.error_text()->text(), u("Неверный пароль"));
  EXPECT_EQ(screen.error_text()->palette().color(QPalette::WindowText), QColor(0xE0, 0x31, 0x31));

  // Busy, the button still sends: the dispatcher decides.
  QTest::mouseClick(screen.submit_button(), Qt::LeftButton);
  // Each typed character sends the whole text so far, so "pw" gives two messages, "p" and then
  // "pw". With the submit click before them, and Return and the back button after them, the
  // recorder holds five.
  QTest::keyClicks(screen.password_input(), "pw");
  QTest::keyClick(screen.password_input(), Qt::Key_Return);
  auto* back = find_child<StyledButton>(&screen, QStringLiteral("sign-in-back"));
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(test::shown_texts(back).contains(u("← Назад")));
  QTest::mouseClick(back, Qt::LeftButton);
  ASSERT_EQ(recorder.size(), 5U);
  EXPECT_TRUE(app::holds_alternative<app::msg::SubmitEmailSignIn>(recorder.at(0)));
  EXPECT_EQ(app::get<app::msg::SignInPasswordChanged>(recorder.at(1)).text, "p");
  EXPECT_EQ(app::get<app::msg::SignInPasswordChanged>(recorder.at(2)).text, "pw");
  EXPECT_TRUE(app::holds_alternative<app::msg::SubmitEmailSignIn>(recorder.at(3)));
  EXPECT_TRUE(app::holds_alternative<app::msg::HideEmailSignIn>(recorder.at(4)));

  state.session.sign_in_busy = false;
  // An empty optional, not an empty string, stands for no error, and the label must then be
  // hidden.
  state.session.sign_in_error.reset();
  screen.show_state(state);
  EXPECT_TRUE(test::shown_texts(screen.submit_button()).contains(u("Войти")));
  EXPECT_FALSE(screen.error_text()->isVisible());
}

TEST(SignInScreen, GoldenCardOnItsGradient) {
  SignInScreen screen({});
  // The size is fixed because the grabbed picture takes its dimensions from the screen.
  screen.resize(640, 480);
  app::AppState state;
  screen.show_state(state);
  screen.show();
  // Pending layouts must run before the grab, or the picture could catch the card half arranged.
  test::settle();
  const test::GoldenResult result = test::compare_with_golden(screen.grab().toImage(), QStringLiteral("sign_in_card"));
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

}  // namespace
}  // namespace kavelo::desktop
