/*
 * Makes the small static pieces of a layout, coloured text and plain bars, which let mouse events
 * through to the widget beneath so that they can sit inside a button.
 */
#include "kavelo/desktop/widgets/text_label.hpp"

#include <QLabel>

#include "kavelo/desktop/widgets/qt_color.hpp"

namespace kavelo::desktop {

QLabel* text_label(std::string_view text, int pixel_size, const app::theme::Color& color, QWidget* parent,
                   Weight weight) {
  auto* label = new QLabel(qt_text(text), parent);
  QFont font = label->font();
  // Only bold text names a font family; other text keeps the label's default.
  if (weight == Weight::Bold) {
    font.setFamily(QStringLiteral("Roboto"));
    font.setWeight(QFont::Bold);
  }
  font.setPixelSize(pixel_size);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, to_qcolor(color));
  label->setPalette(palette);
  // Inside a button a child takes the button's text role: the label keeps its own colour.
  label->setForegroundRole(QPalette::WindowText);
  label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  return label;
}

QWidget* solid_bar(int width, int height, const app::theme::Color& color, QWidget* parent) {
  auto* bar = new QWidget(parent);
  // A negative width or height means that the bar stretches that way: -1 by 1 gives a line one
  // pixel high across the space available.
  if (width >= 0) bar->setFixedWidth(width);
  if (height >= 0) bar->setFixedHeight(height);
  bar->setSizePolicy(width >= 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding,
                     height >= 0 ? QSizePolicy::Fixed : QSizePolicy::Expanding);
  // A plain QWidget paints nothing itself; this fills it with the palette's Window colour set
  // below.
  bar->setAutoFillBackground(true);
  bar->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, to_qcolor(color));
  bar->setPalette(palette);
  return bar;
}

}  // namespace kavelo::desktop
