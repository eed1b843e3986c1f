/*
 * Applies the application theme and checks its effect on real widgets: the geometry of a scroll
 * area and the pixels of text inputs. The theme changes state shared by the whole process, so the
 * fixture saves the style sheet, palette and style before each test and puts them back afterwards.
 */
#include "kavelo/desktop/widgets/theme_sheet.hpp"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleFactory>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "kavelo/desktop/widgets/text_input.hpp"

namespace kavelo::desktop {
namespace {

// The application's look is set for these tests only, so the other tests (and their goldens) keep theirs.
class ThemeSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    sheet_ = qApp->styleSheet();
    palette_ = QApplication::palette();
    // Kept by name, since QApplication deletes the old style when another is set and a saved
    // pointer would dangle.
    style_ = QApplication::style()->name();
    apply_theme(*qApp);
  }
  void TearDown() override {
    qApp->setStyleSheet(sheet_);
    QApplication::setPalette(palette_);
    QApplication::setStyle(QStyleFactory::create(style_));
  }

 private:
  QString sheet_;
  QPalette palette_;
  QString style_;
};

TEST_F(ThemeSheet, ScrollAreasScrollVerticallyWithTenPixelBars) {
  QWidget window;
  window.resize(200, 100);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  // Thirty rows are far taller than the 100 pixel area, so the vertical bar is needed.
  for (int i = 0; i < 30; ++i) column->addWidget(new QLabel(QStringLiteral("строка"), content));
  QScrollArea* area = scroll_area(content, &window);
  area->resize(200, 100);
  window.show();
  // Lets pending layout and show events run before sizes are read.
  QApplication::processEvents();
  EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  EXPECT_TRUE(area->verticalScrollBar()->isVisible());
  EXPECT_EQ(area->verticalScrollBar()->width(), 10);
  EXPECT_EQ(content->width(), 200 - 10);  // the content takes the area's width
}

TEST_F(ThemeSheet, PlainInputsGetABoxAndBareOnesNone) {
  QWidget window;
  TextInput* plain = text_input(TextInputOptions{}, "", {}, &window);
  TextInputOptions bare_options;
  bare_options.bare = true;
  TextInput* bare = text_input(std::move(bare_options), "", {}, &window);
  plain->resize(120, 30);
  bare->resize(120, 30);
  window.show();
  // Samples the middle of the top row, (60, 0) at width 120, which stays clear of the corners. The
  // image starts transparent and the window background is not drawn, so alpha 0 means the input
  // painted nothing there.
  const auto corner = [](TextInput* input) {
    QImage image(input->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    input->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image.pixelColor(input->width() / 2, 0);
  };
  // rgb() reports full opacity on both sides, so only the colour is compared.
  EXPECT_EQ(corner(plain).rgb(), QColor(0xE2, 0xE2, 0xE2).rgb());  // the 1 px border
  EXPECT_EQ(corner(bare).alpha(), 0);
}

}  // namespace
}  // namespace kavelo::desktop
