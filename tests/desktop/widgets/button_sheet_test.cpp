/*
 * Paints the button styles of the theme onto one sheet through paint_box, without creating any
 * button widgets, and compares the sheet with a single golden. A change to one style's colours,
 * border or radius therefore shows up in its own row of the difference picture.
 */
#include <functional>
#include <vector>

#include <QPainter>

#include <gtest/gtest.h>

#include "desktop/support/grab.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;
using Style = std::function<theme::ButtonStyle(theme::ButtonStatus)>;

// One row per style: at rest on the left, hovered on the right, each 72 × 28 on a white sheet.
TEST(ButtonStyleSheet, AtRestAndHoveredMatchesItsGolden) {
  // The order here is the order of the rows, so inserting or moving a style changes the golden.
  // Styles that need more than a status are wrapped in lambdas that fix the other arguments.
  const std::vector<Style> styles = {
      [](theme::ButtonStatus s) { return theme::hover_button_style(theme::kPlainButton, s); },
      [](theme::ButtonStatus s) { return theme::surface_button_style(theme::kBorderedSurfaceButton, s); },
      theme::outline_button_style,
      theme::primary_button_style,
      [](theme::ButtonStatus s) { return theme::tab_close_button_style(theme::rgb(0x444444), s); },
      [](theme::ButtonStatus s) { return theme::chip_button_style(true, s); },
      [](theme::ButtonStatus s) { return theme::segment_button_style(false, s); },
      [](theme::ButtonStatus s) { return theme::dark_toggle_button_style(theme::rgb(0xFFFFFF), true, s); },
      [](theme::ButtonStatus s) { return theme::swatch_button_style(theme::rgb(0xFFD43B), true, 11, s); },
      [](theme::ButtonStatus s) { return theme::tinted_pill_button_style(0.12F, 0.31F, 0.84F, s); },
      theme::soft_slate_button_style,
  };
  // Each cell is a button plus a gap of 8, and 8 more closes the far edges: 11 styles give a sheet
  // of 168 × 404.
  QImage sheet(2 * 80 + 8, static_cast<int>(styles.size()) * 36 + 8, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(Qt::white);
  QPainter painter(&sheet);
  for (std::size_t row = 0; row < styles.size(); ++row) {
    for (int column = 0; column < 2; ++column) {
      const theme::ButtonStyle style = styles[row](column == 0 ? theme::ButtonStatus::Active : theme::ButtonStatus::Hovered);
      const QRectF rect(8 + column * 80, 8 + static_cast<double>(row) * 36, 72, 28);
      paint_box(painter, rect, style.background, style.border, style.snap);
    }
  }
  // Painting has to finish before the sheet is read.
  painter.end();
  const test::GoldenResult result = test::compare_with_golden(sheet, "button_style_sheet", 2);
  EXPECT_TRUE(result.matches) << result.message.toStdString();
}

}  // namespace
}  // namespace kavelo::desktop
