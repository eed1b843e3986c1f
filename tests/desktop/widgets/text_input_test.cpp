/*
 * Exercises the text input through real Qt key events and reads the messages it sends from a
 * recording dispatch. Edits by the user must send the full text as UTF-8 and Enter must send the
 * submit message, while values set by the program through show_value() must send nothing. The
 * remaining cases cover the masked password field and moving focus to an input by its id.
 */
#include "kavelo/desktop/widgets/text_input.hpp"

#include <QTest>

#include <gtest/gtest.h>

#include "desktop/support/recording_dispatch.hpp"

namespace kavelo::desktop {
namespace {

// Types each character (one code point, so the emoji stays whole) as a key press carrying its text, as the
// keyboard and input methods deliver them; QTest's own typing knows only ASCII.
void type_text(QWidget* widget, const QString& text) {
  for (const char32_t code_point : text.toUcs4()) {
    // Click sends a press and a release. The key code can stay unknown because the line edit
    // inserts the text the event carries.
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString::fromUcs4(&code_point, 1), Qt::NoModifier);
  }
}

// The two messages have different types, so a test can tell an edit from a submit by what the
// recorder holds.
TextInputOptions edits_and_submits(std::string_view id = {}) {
  return TextInputOptions{.id = id,
                          .placeholder = "Название",
                          .on_change = text_message_of<app::msg::NewBoardNameChanged>(),
                          .on_submit = message_of(app::msg::CreateBoard{})};
}

TEST(TextInput, TypingSendsTheWholeUtf8TextAfterEveryEdit) {
  test::RecordingDispatch recorder;
  QWidget window;
  TextInput* input = text_input(edits_and_submits(), "", recorder.dispatch(), &window);
  window.show();
  type_text(input, QString::fromUtf8("План 🚀"));
  // The index size() - 1 below needs a non-empty recorder, so the test stops here if too little
  // arrived. Six characters are typed; five is only a lower bound.
  ASSERT_GE(recorder.size(), 5U);
  const auto& last = app::get<app::msg::NewBoardNameChanged>(recorder.at(recorder.size() - 1));
  EXPECT_EQ(last.text, "План 🚀");
  // The first message holds one letter and the last the full text, so a message carries the
  // contents as they were at that edit.
  EXPECT_EQ(app::get<app::msg::NewBoardNameChanged>(recorder.at(0)).text, "П");
  EXPECT_EQ(input->placeholderText(), QString::fromUtf8("Название"));
}

TEST(TextInput, ShowingTheSameValueSendsNothingAndKeepsCaretAndSelection) {
  test::RecordingDispatch recorder;
  QWidget window;
  TextInput* input = text_input(edits_and_submits(), "доска", recorder.dispatch(), &window);
  // Puts the caret away from the end, where QLineEdit::setText would move it, so that a needless
  // replacement shows up.
  input->setCursorPosition(2);
  input->show_value("доска");
  EXPECT_EQ(input->cursorPosition(), 2);
  // Start 1 and length 3 select the letters at 1, 2 and 3 of "доска", which gives "оск". This
  // comes after the caret check because selecting moves the caret.
  input->setSelection(1, 3);
  input->show_value("доска");
  EXPECT_EQ(input->selectedText(), QString::fromUtf8("оск"));
  // A different value replaces the text, still without a message: only the user's edits speak.
  input->show_value("доски");
  EXPECT_EQ(input->text(), QString::fromUtf8("доски"));
  // The recorder is never cleared, so this also covers the initial value given at creation.
  EXPECT_EQ(recorder.size(), 0U);
}

TEST(TextInput, EnterSubmits) {
  test::RecordingDispatch recorder;
  QWidget window;
  TextInput* input = text_input(edits_and_submits(), "x", recorder.dispatch(), &window);
  window.show();
  QTest::keyClick(input, Qt::Key_Return);
  // Exactly one message: Enter must not report an edit as well.
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::CreateBoard>(recorder.at(0)));
}

TEST(TextInput, APasswordStaysHidden) {
  test::RecordingDispatch recorder;
  QWidget window;
  TextInputOptions options{.id = "password",
                           .placeholder = "Пароль",
                           .secure = true,
                           .on_change = text_message_of<app::msg::SignInPasswordChanged>(),
                           .on_submit = {}};
  TextInput* input = text_input(std::move(options), "", recorder.dispatch(), &window);
  window.show();
  // The text is plain ASCII, so QTest's own typing is enough here.
  QTest::keyClicks(input, "s3cret");
  EXPECT_EQ(input->echoMode(), QLineEdit::Password);
  EXPECT_FALSE(input->displayText().contains(QStringLiteral("s3cret")));
  // Masking affects only what is displayed; the message must still carry the real characters.
  EXPECT_EQ(app::get<app::msg::SignInPasswordChanged>(recorder.at(recorder.size() - 1)).text, "s3cret");
}

TEST(TextInput, FocusByIdFindsTheInputWithThatId) {
  QWidget window;
  // A first input with another id, so that focusing the second one proves the match is by id and
  // not by position.
  text_input(edits_and_submits("email"), "", {}, &window);
  TextInput* second = text_input(edits_and_submits("password"), "", {}, &window);
  window.show();
  // A widget has keyboard focus only in the active window, so the window is activated before
  // hasFocus() is checked.
  QApplication::setActiveWindow(&window);
  EXPECT_TRUE(focus_by_id(&window, "password"));
  EXPECT_TRUE(second->hasFocus());
  EXPECT_FALSE(focus_by_id(&window, "missing"));
  EXPECT_FALSE(focus_by_id(&window, ""));
}

}  // namespace
}  // namespace kavelo::desktop
