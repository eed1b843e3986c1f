#include "kavelo/desktop/shell/root_widget.hpp"

#include <QApplication>
#include <QPaintEvent>

#include <gtest/gtest.h>

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::desktop {
namespace {

TEST(RootWidget, ShowsThePageOfTheSignInState) {
  RootWidget root;
  struct Case {
    app::Screen screen;
    QWidget* page;
  };
  const Case cases[] = {{app::Screen::SignedIn, root.signed_in_page()},
                        {app::Screen::SigningIn, root.signing_in_page()},
                        {app::Screen::SignIn, root.sign_in_page()}};
  app::AppState state;
  for (const Case& test : cases) {
    state.session.screen = test.screen;
    root.show_state(state);
    EXPECT_EQ(root.currentWidget(), test.page) << static_cast<int>(test.screen);
  }
}

// A canvas that counts its paints.
class CountingCanvas : public QWidget {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent*) override { ++paints; }
};

void let_paints_run() {
  for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

// On a board tab a refresh asks the canvas for a frame only when the frame rule says the board needs one:
// the refreshes of a steady board paint nothing.
TEST(RootWidget, TheBoardCanvasIsPaintedOnlyWhenTheFrameRuleAsks) {
  RootWidget root;
  root.resize(900, 600);
  auto* canvas = new CountingCanvas;
  root.set_board_canvas(canvas);
  bool wanted = false;
  int asked = 0;
  root.set_board_frame_rule([&] {
    ++asked;
    return wanted;
  });
  app::AppState state;
  state.session.screen = app::Screen::SignedIn;
  state.session.tabs = {app::OpenTab{}, app::OpenTab{std::string("b1"), "План"}};
  state.session.active_tab = 1;
  root.show();
  root.show_state(state);
  let_paints_run();
  const int shown = canvas->paints;

  for (int refresh = 0; refresh < 5; ++refresh) root.show_state(state);
  let_paints_run();
  EXPECT_EQ(canvas->paints, shown) << "a steady board is not painted again";
  EXPECT_EQ(asked, 6);

  wanted = true;
  root.show_state(state);
  let_paints_run();
  EXPECT_GT(canvas->paints, shown);

  // On the home tab the rule is not even asked.
  state.session.active_tab = 0;
  root.show_state(state);
  EXPECT_EQ(asked, 7);
}

}  // namespace
}  // namespace kavelo::desktop
