/*
 * Sets the application-wide look through a base style, a light palette and a style sheet built
 * from the shared theme colours, and makes scroll areas to go with it. The palette serves widgets
 * that the sheet has no rule for, while the sheet covers scroll bars and line edits.
 */
#include "kavelo/desktop/widgets/theme_sheet.hpp"

#include <QApplication>
#include <QPalette>
#include <QScrollArea>
#include <QStyleFactory>

#include "kavelo/app/theme/palette.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"

namespace kavelo::desktop {
namespace {

namespace palette = app::theme::palette;

// HexRgb leaves out the alpha, so a translucent theme colour would come out opaque in the sheet.
QString css(const app::theme::Color& color) { return to_qcolor(color).name(QColor::HexRgb); }

}  // namespace

QString default_style_sheet() {
  // The arguments fill %1 to %7 in order, and %4 is used twice, so a new colour is best added at
  // the end. The kavelo_bare rule must stay last: it is as specific as the :focus rule, and
  // between equals the later one wins.
  return QStringLiteral(
             "QScrollBar:vertical { width: 10px; background: transparent; margin: 0; }"
             "QScrollBar:horizontal { height: 10px; background: transparent; margin: 0; }"
             "QScrollBar::handle { background: %1; border-radius: 4px; margin: 1px; }"
             "QScrollBar::handle:vertical { min-height: 24px; }"
             "QScrollBar::handle:horizontal { min-width: 24px; }"
             "QScrollBar::handle:hover { background: %2; }"
             "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }"
             "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
             "QLineEdit { background: %3; color: %4; border: 1px solid %5; border-radius: 6px; padding: 4px 6px;"
             " selection-background-color: %6; selection-color: %4; }"
             "QLineEdit:focus { border-color: %7; }"
             "QLineEdit[kavelo_bare=\"true\"] { background: transparent; border: none; padding: 0; }")
      .arg(css(palette::kBorderCCCCCC), css(palette::kSecondaryText), css(palette::kWhite), css(palette::kBodyText),
           css(palette::kBorder), css(palette::kSoftBlue), css(palette::kAccentBlue));
}

void apply_theme(QApplication& application) {
  // create returns null if the style is not available, and the current one then stays. The style
  // is set before the palette is read, so the colours below are laid over the palette in force
  // with it.
  if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
  QPalette light = QApplication::palette();
  light.setColor(QPalette::Window, to_qcolor(palette::kWhite));
  light.setColor(QPalette::Base, to_qcolor(palette::kWhite));
  light.setColor(QPalette::WindowText, to_qcolor(palette::kBodyText));
  light.setColor(QPalette::Text, to_qcolor(palette::kBodyText));
  light.setColor(QPalette::ButtonText, to_qcolor(palette::kBodyText));
  light.setColor(QPalette::PlaceholderText, to_qcolor(palette::kSecondaryText));
  light.setColor(QPalette::Highlight, to_qcolor(palette::kSoftBlue));
  light.setColor(QPalette::HighlightedText, to_qcolor(palette::kBodyText));
  QApplication::setPalette(light);
  application.setStyleSheet(default_style_sheet());
}

QScrollArea* scroll_area(QWidget* content, QWidget* parent) {
  auto* area = new QScrollArea(parent);
  area->setFrameShape(QFrame::NoFrame);
  area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // The content is resized along with the viewport, which suits the hidden horizontal bar: it is
  // laid out to the width available and scrolls only vertically.
  area->setWidgetResizable(true);
  area->setAttribute(Qt::WA_TranslucentBackground, true);
  area->viewport()->setAutoFillBackground(false);
  content->setAutoFillBackground(false);
  // The area takes ownership of the content, which must not be null.
  area->setWidget(content);
  return area;
}

}  // namespace kavelo::desktop
