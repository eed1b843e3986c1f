#include "kavelo/desktop/shell/qt_boot_runner.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <thread>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <gtest/gtest.h>

#include "kavelo/app/board/board_source.hpp"
#include "kavelo/app/state/app_state.hpp"
#include "kavelo/desktop/shell/main_window.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"
#include "kavelo/desktop/shell/toolkit_texts.hpp"
#include "support/test_folder.hpp"

namespace kavelo::desktop {
namespace {

namespace fs = std::filesystem;

class QtBootRunnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = fs::path(KAVELO_TEST_OUTPUT_DIR) / "boot_runner" /
             kavelo::testing::test_name_for_path();
    fs::remove_all(folder);
    fs::create_directories(folder);
    vars["QUILLMERE_SESSION_FILE"] = (folder / "session.json").string();
    style_name = QApplication::style()->name();
    palette = QApplication::palette();
    font = QApplication::font();
    style_sheet = qApp->styleSheet();
  }

  // The run themes the whole application (style, palette, style sheet, font): the tests after it in the same
  // program draw their goldens with the look they were made with.
  void TearDown() override {
    qApp->setStyleSheet(style_sheet);
    if (QStyle* style = QStyleFactory::create(style_name)) QApplication::setStyle(style);
    QApplication::setPalette(palette);
    QApplication::setFont(font);
  }

  quillmere::utils::EnvLookup env() const {
    return [vars = vars](std::string_view name) -> std::optional<std::string> {
      const auto found = vars.find(std::string(name));
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  }

  fs::path folder;
  std::map<std::string, std::string> vars;
  QString style_name;
  QPalette palette;
  QFont font;
  QString style_sheet;
};

// The whole run on the offscreen platform: without a stored token or sign-in variables the sign-in page
// shows; closing the window ends the loop with success.
TEST_F(QtBootRunnerTest, OpensTheWindowAndEndsWhenItCloses) {
  QtBootRunner runner("kavelo", WindowSettings{app::Size{900.0F, 700.0F}});
  QString title;
  QSize size;
  QWidget* page = nullptr;
  int ticks_seen = 0;
  QTimer probe;
  probe.setInterval(150);
  QObject::connect(&probe, &QTimer::timeout, [&]() {
    MainWindow* window = runner.window();
    if (window == nullptr || !window->isVisible()) return;
    title = window->windowTitle();
    size = window->size();
    page = window->root().currentWidget() == window->root().sign_in_page() ? window->root().sign_in_page() : nullptr;
    // The frame tick runs (every 100 ms when idle); a few of them have passed by the second look.
    if (++ticks_seen == 2) window->close();
  });
  probe.start();
  const app::Done run = app::boot(runner, env());
  EXPECT_TRUE(run.has_value()) << (run ? "" : run.error());
  EXPECT_EQ(title, QStringLiteral("Kavelo"));
  EXPECT_EQ(size, QSize(900, 700));
  EXPECT_NE(page, nullptr) << "signed out: the sign-in page shows";
  EXPECT_TRUE(fs::exists(folder / "session.json")) << "boot writes the session back";
}

TEST_F(QtBootRunnerTest, EventLoopIsRefusedOffTheMainThread) {
  QtBootRunner runner("kavelo", WindowSettings{app::Size{900.0F, 700.0F}});
  app::Done created;
  std::thread other([&]() { created = runner.create_event_loop(); });
  other.join();
  EXPECT_FALSE(created.has_value());
}

// A start with a stored token: the board loader gets that token, so the board is loaded with it and not
// through a second sign-in with the environment's e-mail and password.
// The program's event loop answers the toolkit's own texts (a text field's edit menu) in Russian. A table
// an earlier test installed is taken away first, so that only the runner's can answer.
TEST_F(QtBootRunnerTest, TheEventLoopSpeaksRussianForTheToolkit) {
  for (ToolkitTexts* earlier : qApp->findChildren<ToolkitTexts*>(QString(), Qt::FindDirectChildrenOnly)) delete earlier;
  QLineEdit before;
  const std::unique_ptr<QMenu> english(before.createStandardContextMenu());
  ASSERT_FALSE(english->actions().isEmpty());
  EXPECT_TRUE(english->actions().front()->text().startsWith(QStringLiteral("&Undo")));

  QtBootRunner runner("kavelo", WindowSettings{app::Size{900.0F, 700.0F}});
  ASSERT_TRUE(runner.create_event_loop().has_value());
  QLineEdit after;
  const std::unique_ptr<QMenu> russian(after.createStandardContextMenu());
  ASSERT_FALSE(russian->actions().isEmpty());
  EXPECT_TRUE(russian->actions().front()->text().startsWith(QStringLiteral("&Отменить")))
      << russian->actions().front()->text().toStdString();
}

TEST_F(QtBootRunnerTest, TheRestoredTokenReachesTheBoardLoader) {
  app::clear_board_api_auth();
  QtBootRunner runner("kavelo", WindowSettings{app::Size{900.0F, 700.0F}});
  runner.set_board_api_auth(app::BoardApiAuth{"http://h/api/v1", "stored-token"});
  const auto auth = app::board_api_auth();
  app::clear_board_api_auth();
  ASSERT_TRUE(auth.has_value());
  EXPECT_EQ(auth->api_base, "http://h/api/v1");
  EXPECT_EQ(auth->token, std::optional<std::string>("stored-token"));
}

}  // namespace
}  // namespace kavelo::desktop
