#include "kavelo/desktop/screens/tab_strip.hpp"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include "desktop/screens/screen_test_support.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/desktop/screens/board_screen.hpp"
#include "kavelo/desktop/screens/home_screen.hpp"
#include "kavelo/desktop/screens/share_dialog.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

QColor background_of(StyledButton* button) {
  const auto style = button->current_style();
  return QColor::fromRgbF(std::get<app::theme::Color>(*style.background).r, std::get<app::theme::Color>(*style.background).g,
                          std::get<app::theme::Color>(*style.background).b);
}

app::AppState three_tabs() {
  app::AppState state = test::signed_in_state();
  state.session.tabs = {app::OpenTab{}, app::OpenTab{std::string("b1"), "План"}, app::OpenTab{std::string("b2"), "Ретро"}};
  state.session.active_tab = 1;
  return state;
}

TEST(TabStrip, ActiveTabColoursAndCloseButtonsOnlyOnActiveOrHovered) {
  TabStrip strip({});
  strip.resize(900, 38);
  strip.show();
  app::AppState state = three_tabs();
  strip.show_state(state);
  test::settle();
  ASSERT_EQ(strip.tabs().size(), 3U);
  EXPECT_EQ(background_of(strip.tabs()[1]), QColor(0xEA, 0xF1, 0xFF));
  EXPECT_EQ(background_of(strip.tabs()[2]), QColor(0xF5, 0xF5, 0xF5));
  auto* title = strip.tabs()[1]->findChild<QLabel*>(QStringLiteral("tab-title"));
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->palette().color(QPalette::WindowText), QColor(0x1F, 0x4F, 0xD6));
  EXPECT_EQ(strip.tabs()[2]->findChild<QLabel*>(QStringLiteral("tab-title"))->palette().color(QPalette::WindowText),
            QColor(0x44, 0x44, 0x44));
  EXPECT_NE(find_child<StyledButton>(strip.tabs()[1], QStringLiteral("tab-close")), nullptr);
  EXPECT_EQ(find_child<StyledButton>(strip.tabs()[2], QStringLiteral("tab-close")), nullptr);
  EXPECT_EQ(find_child<StyledButton>(strip.tabs()[0], QStringLiteral("tab-close")), nullptr);
  const int rest_width = strip.tabs()[2]->sizeHint().width();

  state.session.hovered_tab = 2;
  strip.show_state(state);
  test::settle();
  EXPECT_EQ(background_of(strip.tabs()[2]), QColor(0xEC, 0xEC, 0xEC));
  EXPECT_NE(find_child<StyledButton>(strip.tabs()[2], QStringLiteral("tab-close")), nullptr);
  EXPECT_EQ(strip.tabs()[2]->sizeHint().width(), rest_width + 4);
}

TEST(TabStrip, PressesSelectCloseAndMoveTheWindow) {
  test::RecordingDispatch recorder;
  TabStrip strip(recorder.dispatch());
  strip.resize(900, 38);
  strip.show();
  strip.show_state(three_tabs());
  test::settle();
  QTest::mouseClick(strip.tabs()[0], Qt::LeftButton);
  QTest::mouseClick(find_child<StyledButton>(strip.tabs()[1], QStringLiteral("tab-close")), Qt::LeftButton);
  QTest::mousePress(strip.empty_area(), Qt::LeftButton);
  std::vector<std::size_t> selected;
  std::vector<std::size_t> closed;
  bool title_pressed = false;
  for (std::size_t i = 0; i < recorder.size(); ++i) {
    if (const auto* m = app::get_if<app::msg::TabSelected>(&recorder.at(i))) selected.push_back(m->index);
    if (const auto* m = app::get_if<app::msg::TabClosed>(&recorder.at(i))) closed.push_back(m->index);
    title_pressed |= app::holds_alternative<app::msg::TitleBarPressed>(recorder.at(i));
  }
  EXPECT_EQ(selected, (std::vector<std::size_t>{0}));
  EXPECT_EQ(closed, (std::vector<std::size_t>{1}));
  EXPECT_TRUE(title_pressed);
}

TEST(RootWidget, ShareOverlayShowsOverTheMainScreenAndItsBackdropCloses) {
  test::RecordingDispatch recorder;
  RootWidget root;
  root.set_dispatch(recorder.dispatch());
  root.resize(1280, 800);
  root.show();
  app::AppState state = test::signed_in_state();
  root.show_state(state);
  EXPECT_FALSE(root.share_overlay()->isVisible());
  EXPECT_EQ(root.content()->currentWidget(), static_cast<QWidget*>(root.home_screen()));
  state.share.share_open = true;
  state.share.share_board_id = "b1";
  root.show_state(state);
  test::settle();
  ASSERT_TRUE(root.share_overlay()->isVisible());
  QTest::mousePress(root.share_overlay(), Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(recorder.size(), 1U);
  EXPECT_TRUE(app::holds_alternative<app::msg::CloseShareDialog>(recorder.at(0)));
  // A press on the dialog's card does not reach the backdrop.
  Card* card = root.share_dialog()->card();
  QTest::mousePress(card, Qt::LeftButton, {}, card->card_rect().center());
  EXPECT_EQ(recorder.size(), 1U);

  state.session.tabs = {app::OpenTab{}, app::OpenTab{std::string("b1"), "План"}};
  state.session.active_tab = 1;
  state.share.share_open = false;
  root.show_state(state);
  EXPECT_FALSE(root.share_overlay()->isVisible());
  EXPECT_EQ(root.content()->currentWidget(), static_cast<QWidget*>(root.board_screen()));
}

}  // namespace
}  // namespace kavelo::desktop
