/*
 * Renders single buttons and a card on a transparent picture and probes chosen pixels, so no
 * golden is needed. Alpha tells whether a spot was painted and how strongly, which is enough to
 * check shape and opacity.
 */
#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include "desktop/support/grab.hpp"
#include "desktop/support/recording_dispatch.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;

// The empty Dispatch is enough because the button is only drawn, never clicked.
QImage paint(StyledButton::StyleFunction style, int width, int height) {
  StyledButton button(std::move(style), Dispatch{});
  button.resize(width, height);
  return test::render_transparent(button);
}

TEST(FixedStylesPaint, FlatIconButtonAtRestPaintsNothing) {
  const QImage image = paint(theme::flat_icon_button_style, 24, 24);
  for (int y = 0; y < image.height(); ++y) {
    // ASSERT stops at the first painted pixel instead of reporting up to 576 failures.
    for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0) << x << "," << y;
  }
}

TEST(FixedStylesPaint, PillHasFullyRoundedEnds) {
  const auto normal = theme::rgb(0x1F4FD6);
  const QImage image = paint(
      [normal](theme::ButtonStatus s) {
        return theme::pill_button_style(theme::rgb(0x000000), normal, theme::rgb(0xFFFFFF), s);
      },
      80, 24);
  EXPECT_EQ(image.pixelColor(40, 12).rgb(), QColor(0x1F, 0x4F, 0xD6).rgb());
  // The radius of 999 is drawn as half the height: the corners stay clear, the middle of each end is filled.
  EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
  // The corner opposite (1, 1) in an 80 × 24 picture.
  EXPECT_EQ(image.pixelColor(78, 22).alpha(), 0);
  EXPECT_EQ(image.pixelColor(1, 12).alpha(), 255);
}

TEST(FixedStylesPaint, RoundColourButtonIsACircleAtItsOwnOpacity) {
  const theme::Color half_green{0.0F, 1.0F, 0.0F, 0.5F};
  const QImage image = paint(
      [half_green](theme::ButtonStatus s) { return theme::round_colour_button_style(half_green, 30, s); }, 30, 30);
  // Half opacity is 127.5 of 255, hence 128 with room for rounding.
  EXPECT_NEAR(image.pixelColor(15, 15).alpha(), 128, 2);
  // About 17.7 from the centre, outside the circle's radius of 15.
  EXPECT_EQ(image.pixelColor(2, 2).alpha(), 0);
}

TEST(FixedStylesPaint, SidePanelBackdropDimsAtOneFifth) {
  Card backdrop(theme::side_panel_backdrop_style());
  backdrop.resize(40, 40);
  const QImage image = test::render_transparent(backdrop);
  // One fifth of 255 is 51.
  EXPECT_NEAR(image.pixelColor(20, 20).alpha(), 51, 2);
  EXPECT_EQ(image.pixelColor(20, 20).red(), 0);
}

}  // namespace
}  // namespace kavelo::desktop
