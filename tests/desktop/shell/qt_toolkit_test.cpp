/*
 * Drives a QtToolkit over a live window and checks what its operations do to the clipboard, the
 * keyboard focus and the window state. The fixture puts a page with two line edits into the window
 * and gathers in `answers` whatever the toolkit sends back. Clipboard operations are expected to
 * answer with one message per run, while the focus and window operations must leave `answers`
 * empty.
 */
#include "kavelo/desktop/shell/qt_toolkit.hpp"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "desktop/shell/shell_test_support.hpp"
#include "kavelo/desktop/shell/main_window.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"

namespace kavelo::desktop {
namespace {

class QtToolkitTest : public ::testing::Test {
 protected:
  // The order matters: Qt reports hasFocus() only for a widget in the active window, so the window
  // is shown, exposed and activated before the first field is focused. A failed ASSERT here keeps
  // the test body from running.
  void SetUp() override {
    // A page of its own: the screens' pages hold their own fields.
    auto* fields = new QWidget;
    window.root().addWidget(fields);
    auto* layout = new QVBoxLayout(fields);
    first = new QLineEdit;
    first->setObjectName(QStringLiteral("first"));
    second = new QLineEdit;
    second->setObjectName(QStringLiteral("second"));
    layout->addWidget(first);
    layout->addWidget(second);
    window.root().setCurrentWidget(fields);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    first->setFocus();
    ASSERT_TRUE(test::wait_until([&]() { return first->hasFocus(); }));
  }

  std::vector<app::MessagePtr> answers;
  // Declared before the toolkit, which is built with the window, and so destroyed after it.
  MainWindow window{app::Size{640.0F, 480.0F}};
  QtToolkit toolkit{window, [this](app::MessagePtr message) { answers.push_back(std::move(message)); }};
  QLineEdit* first = nullptr;
  QLineEdit* second = nullptr;
};

app::ToolkitOp read_for_paste() {
  return app::toolkit::ClipboardRead{
      [](std::optional<std::string> text) { return app::make_message<app::msg::PasteText>(std::move(text)); }};
}

TEST_F(QtToolkitTest, ClipboardWriteStoresTheTextAndAnswersWithATick) {
  toolkit.run(app::toolkit::ClipboardWrite{"Заметка 📌"});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Заметка 📌"));
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::Tick>(*answers[0]));
}

TEST_F(QtToolkitTest, ClipboardReadAnswersWithTheTextOrNone) {
  QGuiApplication::clipboard()->setText(QString::fromUtf8("вставка"));
  toolkit.run(read_for_paste());
  ASSERT_EQ(answers.size(), 1U);
  EXPECT_EQ(app::get<app::msg::PasteText>(*answers[0]).text, std::optional<std::string>("вставка"));

  // A cleared clipboard must come back as nullopt, not as an empty string.
  QGuiApplication::clipboard()->clear();
  toolkit.run(read_for_paste());
  ASSERT_EQ(answers.size(), 2U);
  EXPECT_EQ(app::get<app::msg::PasteText>(*answers[1]).text, std::nullopt);
}

TEST_F(QtToolkitTest, FocusMovesAlongTheChainAndByName) {
  toolkit.run(app::toolkit::FocusNext{});
  EXPECT_TRUE(second->hasFocus());
  toolkit.run(app::toolkit::FocusPrevious{});
  EXPECT_TRUE(first->hasFocus());
  toolkit.run(app::toolkit::FocusWidget{"second"});
  EXPECT_TRUE(second->hasFocus());
  // An unknown name leaves the focus on the field that had it.
  toolkit.run(app::toolkit::FocusWidget{"nothing by this name"});
  EXPECT_TRUE(second->hasFocus());
  EXPECT_TRUE(answers.empty());
}

TEST_F(QtToolkitTest, ToggleMaximizeMaximisesThenRestores) {
  toolkit.run(app::toolkit::ToggleMaximize{});
  EXPECT_TRUE(window.isMaximized());
  toolkit.run(app::toolkit::ToggleMaximize{});
  EXPECT_FALSE(window.isMaximized());
  toolkit.run(app::toolkit::WindowMove{});  // refused without a pointer press; must not fail
  EXPECT_TRUE(answers.empty());
}

}  // namespace
}  // namespace kavelo::desktop
