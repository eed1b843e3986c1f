#include "kavelo/desktop/shell/root_widget.hpp"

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

}  // namespace
}  // namespace kavelo::desktop
