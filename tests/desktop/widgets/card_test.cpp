#include "kavelo/desktop/widgets/card.hpp"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/theme/container_styles.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;

TEST(Card, TheShadowLivesInAMarginOutsideTheCard) {
  Card card(theme::dialog_card_style());  // shadow (0, 8), blur 40
  EXPECT_EQ(card.shadow_margins(), QMargins(40, 32, 40, 48));
  card.set_card_width(480);
  card.resize(card.width(), 200);
  EXPECT_EQ(card.card_rect(), QRect(40, 32, 480, 200 - 32 - 48));
  Card flat(theme::bordered_panel_style(theme::BorderedPanel::White12));
  EXPECT_EQ(flat.shadow_margins(), QMargins());
}

TEST(Card, PaintsItsFillAndAShadowDeeperBelowThanAbove) {
  Card card(theme::dialog_card_style());
  card.resize(200, 200);
  const QImage image = test::render_transparent(card);
  const QRect r = card.card_rect();
  EXPECT_EQ(image.pixelColor(r.center()).rgb(), QColor(Qt::white).rgb());
  // The offset pushes the shadow down: just below the card it is darker than just above it.
  const int above = image.pixelColor(r.center().x(), r.top() - 4).alpha();
  const int below = image.pixelColor(r.center().x(), r.bottom() + 4).alpha();
  EXPECT_GT(below, above);
  EXPECT_GT(above, 0);
  EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(CardShadow, BlursTheShapeEdgeToAboutHalfTheColour) {
  const theme::Shadow shadow{theme::rgba(0x000000, 100), 0, 0, 20};
  const QImage image = render_card_shadow(QSize(100, 100), theme::CornerRadii(0), shadow, 1.0);
  ASSERT_EQ(image.size(), QSize(140, 140));
  const int spread = shadow_spread(20);
  const auto alpha = [&](int x) { return image.pixelColor(x, 70).alpha(); };
  EXPECT_NEAR(alpha(spread + 50), 255, 2);        // the middle of the shape is the full colour
  EXPECT_NEAR(alpha(spread), 128, 20);            // its edge is half covered
  EXPECT_LT(alpha(2), 12);                        // the blur fades out by the margin's end
  EXPECT_LT(alpha(spread - 10), alpha(spread));   // and falls off steadily
}

TEST(CardShadow, IsCachedPerSizeAndColour) {
  const theme::Shadow shadow = theme::menu_card_style().shadow;
  const QImage first = card_shadow(QSize(60, 40), theme::CornerRadii(12), shadow, 1.0);
  EXPECT_EQ(card_shadow(QSize(60, 40), theme::CornerRadii(12), shadow, 1.0).cacheKey(), first.cacheKey());
  EXPECT_NE(card_shadow(QSize(61, 40), theme::CornerRadii(12), shadow, 1.0).cacheKey(), first.cacheKey());
}

TEST(Backdrop, APressOnItCancelsAndAPressOnTheCardDoesNot) {
  test::RecordingDispatch recorder;
  QWidget window;
  window.resize(800, 600);
  auto* backdrop =
      new Backdrop(theme::modal_backdrop_style(), message_of(app::msg::ReportCancelled{}), recorder.dispatch(), &window);
  auto* card = new Card(theme::dialog_card_style());
  card->set_card_width(300);
  card->setFixedHeight(200);
  backdrop->set_content(card);
  window.show();
  EXPECT_EQ(backdrop->geometry(), window.rect());

  QTest::mouseClick(card, Qt::LeftButton, {}, card->card_rect().center());
  EXPECT_EQ(recorder.size(), 0U);
  // The shadow margin is not the card: a press there is a press on the backdrop.
  QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(2, 2));
  ASSERT_EQ(recorder.size(), 1U);
  QTest::mouseClick(backdrop, Qt::LeftButton, {}, QPoint(5, 5));
  ASSERT_EQ(recorder.size(), 2U);
  EXPECT_TRUE(app::holds_alternative<app::msg::ReportCancelled>(recorder.at(1)));

  // It stays over the whole window, with the card in the middle.
  window.resize(1000, 700);
  EXPECT_EQ(backdrop->geometry(), QRect(0, 0, 1000, 700));
  QApplication::processEvents();
  EXPECT_NEAR(card->geometry().center().x(), 500, 1);
  const QImage image = test::render_transparent(*backdrop);
  EXPECT_NEAR(image.pixelColor(5, 5).alphaF(), 0.45, 0.01);
}

}  // namespace
}  // namespace kavelo::desktop
