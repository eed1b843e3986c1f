/*
 * Sends real window events through Qt and checks which of them the application-wide filter turns
 * into messages. Tab, a closing Escape, pointer moves, resizes and activation each give a message;
 * other keys and repaints give none. The filter also decides whether the focused field still gets
 * the key, so the key tests look at the field as well as at the record. Setting up the window
 * produces messages of its own, and `start` marks where a test's own begin.
 */
#include "kavelo/desktop/shell/input_filter.hpp"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <vector>

#include <gtest/gtest.h>

#include "desktop/shell/shell_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/desktop/shell/main_window.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"

namespace kavelo::desktop {
namespace {

// A shown main window with two text fields, the filter installed on the application.
class InputFilterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A page of its own: the screens' pages hold their own fields.
    auto* fields = new QWidget;
    window.root().addWidget(fields);
    auto* layout = new QVBoxLayout(fields);
    first = new QLineEdit;
    second = new QLineEdit;
    layout->addWidget(first);
    layout->addWidget(second);
    window.root().setCurrentWidget(fields);
    // The filter is told its window before it is installed, so it knows the main window from the
    // first event on.
    filter.set_window(&window);
    qApp->installEventFilter(&filter);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    // Focus arrives through the event loop, and the key tests need it on `first`.
    ASSERT_TRUE(test::wait_until([&]() { return first->hasFocus(); }));
    // The window's own appearance (resize, expose) is not what the tests look at.
    test::pump_events(std::chrono::milliseconds{20});
    start = recorder.size();
  }

  // The application outlives the fixture, so without this the events of the window's destruction
  // would still pass through the filter.
  void TearDown() override { qApp->removeEventFilter(&filter); }

  std::size_t recorded() const { return recorder.size() - start; }
  // Whether a focus change to `focused` has been sent since the set-up.
  bool focus_sent(bool focused) const {
    // Searches instead of using `last`, as other messages can follow the focus change.
    for (std::size_t i = start; i < recorder.size(); ++i) {
      const app::Message& message = recorder.at(i);
      if (app::holds_alternative<app::msg::WindowFocusChanged>(message) &&
          app::get<app::msg::WindowFocusChanged>(message).focused == focused) {
        return true;
      }
    }
    return false;
  }
  // Does not know about `start`: check `recorded` first, or this may be a message from the set-up.
  const app::Message& last() const { return recorder.at(recorder.size() - 1); }

  // The order matters: `filter` is made from the recorder's dispatch, and members are destroyed in
  // reverse, so the recorder goes after it.
  test::RecordingDispatch recorder;
  InputFilter filter{recorder.dispatch()};
  MainWindow window{app::Size{640.0F, 480.0F}};
  QLineEdit* first = nullptr;
  QLineEdit* second = nullptr;
  std::size_t start = 0;
};

TEST_F(InputFilterTest, TabInATextFieldBecomesFocusNextAndIsConsumed) {
  QTest::keyClick(window.windowHandle(), Qt::Key_Tab);
  // A click is a press and a release, and together they give one message.
  ASSERT_EQ(recorded(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::FocusNext>(last()));
  // The field did not move the focus itself: the application does that once, for the message.
  EXPECT_TRUE(first->hasFocus());
}

TEST_F(InputFilterTest, ShiftTabBecomesFocusPrevious) {
  struct Case {
    const char* name;
    Qt::Key key;
  };
  // Shift+Tab can arrive as a key of its own or as Tab with the modifier; both must mean the same.
  for (const Case test : {Case{"Backtab", Qt::Key_Backtab}, Case{"Tab with Shift", Qt::Key_Tab}}) {
    const std::size_t before = recorded();
    QTest::keyClick(window.windowHandle(), test.key, Qt::ShiftModifier);
    ASSERT_EQ(recorded(), before + 1) << test.name;
    EXPECT_TRUE(app::holds_alternative<app::msg::FocusPrevious>(last())) << test.name;
    EXPECT_TRUE(first->hasFocus()) << test.name;
  }
}

TEST_F(InputFilterTest, OtherKeysPassToTheFieldAndYieldNothing) {
  QTest::keyClick(window.windowHandle(), Qt::Key_A, Qt::NoModifier);
  EXPECT_EQ(recorded(), 0U);
  EXPECT_EQ(first->text(), QStringLiteral("a"));
}

TEST_F(InputFilterTest, EscapeSendsWhatTheRuleGivesAndOtherwiseReachesTheField) {
  std::vector<bool> asked;
  bool close_something = true;
  // An empty MessagePtr says there is nothing to close. The filter then sends nothing and lets the
  // key go on.
  filter.set_escape_rule([&](bool board_has_focus) {
    asked.push_back(board_has_focus);
    return close_something ? app::make_message<app::msg::CloseShareDialog>() : app::MessagePtr();
  });
  bool field_saw_escape = false;
  struct EscapeWatch : QObject {
    bool* seen;
    explicit EscapeWatch(bool* s) : seen(s) {}
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) *seen = true;
      // False lets the event continue, so watching does not change what the field does.
      return false;
    }
  } watch(&field_saw_escape);
  first->installEventFilter(&watch);

  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  ASSERT_EQ(recorded(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::CloseShareDialog>(last()));
  EXPECT_FALSE(field_saw_escape) << "a closing Escape is consumed";

  close_something = false;
  QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(recorded(), 1U);
  EXPECT_TRUE(field_saw_escape) << "with nothing to close the focused widget gets the key";
  // Two presses, two entries: the rule is asked once for each press, even when the key travels on
  // to the field.
  EXPECT_EQ(asked, (std::vector<bool>{false, false})) << "a text field is not the board";
  first->removeEventFilter(&watch);
}

TEST_F(InputFilterTest, PointerMoveBecomesCursorMovedOnceInWindowCoordinates) {
  QTest::mouseMove(window.windowHandle(), QPoint(123, 45));
  ASSERT_EQ(recorded(), 1U) << "the move is seen once, at the window";
  const auto& moved = app::get<app::msg::CursorMoved>(last());
  EXPECT_EQ(moved.position, (app::Point{123.0F, 45.0F}));
}

TEST_F(InputFilterTest, RepaintsNeverBecomeMessages) {
  window.repaint();
  window.windowHandle()->requestUpdate();
  window.update();
  // update and requestUpdate only queue their work, so the events have to run before the count
  // means something.
  test::pump_events(std::chrono::milliseconds{50});
  EXPECT_EQ(recorded(), 0U);
}

TEST_F(InputFilterTest, ResizeOfTheMainWindowBecomesWindowResized) {
  window.resize(800, 600);
  // The set-up may have left a resize message as the last one, so `recorded` must be above zero
  // before `last` is looked at.
  ASSERT_TRUE(test::wait_until([&]() {
    return recorded() > 0 && app::holds_alternative<app::msg::WindowResized>(last());
  }));
  EXPECT_EQ(app::get<app::msg::WindowResized>(last()).size, (app::Size{800.0F, 600.0F}));
}

TEST_F(InputFilterTest, ActivationOfTheMainWindowBecomesWindowFocusChanged) {
  QWidget other;
  other.resize(200, 100);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  other.activateWindow();
  ASSERT_TRUE(test::wait_until([&]() { return focus_sent(false); })) << "another window took the activation";
  // No gain has been recorded yet, so the one awaited below must come from the second activation.
  EXPECT_FALSE(focus_sent(true));
  window.activateWindow();
  ASSERT_TRUE(test::wait_until([&]() { return focus_sent(true); }));
}

}  // namespace
}  // namespace kavelo::desktop
