#include "kavelo/desktop/controls/panel_controls.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;

constexpr char kActiveProperty[] = "kavelo_active";

QColor content_color(bool active) { return to_qcolor(active ? theme::palette::kAccentBlue : theme::palette::kBodyText); }

QHBoxLayout* padded_row(QWidget* owner, int vertical, int horizontal) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(horizontal, vertical, horizontal, vertical);
  row->setSpacing(0);
  return row;
}

QLabel* text_label(std::string_view text, int pixel_size, const theme::Color& color, QWidget* parent) {
  auto* label = new QLabel(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())), parent);
  QFont font = label->font();
  font.setPixelSize(pixel_size);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, to_qcolor(color));
  label->setPalette(palette);
  label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  return label;
}

StyledButton* button(StyledButton::StyleFunction style, MessageFactory message, const Dispatch& dispatch,
                     QWidget* parent) {
  auto* b = new StyledButton(std::move(style), dispatch, parent);
  b->set_message(std::move(message));
  return b;
}

}  // namespace

StyledButton* icon_button(std::string_view icon, MessageFactory message, bool active, const Dispatch& dispatch,
                          QWidget* parent) {
  auto* b = button([active](theme::ButtonStatus s) { return theme::control_button_style(active, 8, s); },
                   std::move(message), dispatch, parent);
  b->setProperty(kActiveProperty, active);
  padded_row(b, 7, 7)->addWidget(new IconView(icon, QSize(18, 18), content_color(active), b));
  b->setFixedSize(32, 32);
  const std::string_view tip = app::icon_tooltip(icon);
  with_tooltip(b, QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())));
  return b;
}

void set_icon_button_active(StyledButton* b, bool active) {
  if (b->property(kActiveProperty).toBool() == active) return;
  b->setProperty(kActiveProperty, active);
  b->set_style([active](theme::ButtonStatus s) { return theme::control_button_style(active, 8, s); });
  if (auto* icon = b->findChild<IconView*>()) icon->set_icon(icon->document(), content_color(active));
}

StyledButton* dropdown_button(std::string_view label, int width, bool active, MessageFactory message,
                              const Dispatch& dispatch, QWidget* parent) {
  auto* b = button([active](theme::ButtonStatus s) { return theme::dropdown_button_style(active, s); },
                   std::move(message), dispatch, parent);
  const std::string text = std::string(label) + "  ▾";
  padded_row(b, 5, 8)->addWidget(text_label(text, 13, theme::palette::kBodyText, b));
  b->setFixedWidth(width);
  return b;
}

StyledButton* menu_text_button(std::string_view label, MessageFactory message, const Dispatch& dispatch,
                               QWidget* parent) {
  auto* b = button(theme::menu_text_button_style, std::move(message), dispatch, parent);
  padded_row(b, 7, 8)->addWidget(text_label(label, 13, theme::palette::kBodyText, b));
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

StyledButton* glyph_button(std::string_view glyph, MessageFactory message, const Dispatch& dispatch,
                           QWidget* parent) {
  auto* b = button(theme::glyph_button_style, std::move(message), dispatch, parent);
  auto* row = padded_row(b, 0, 0);
  QLabel* label = text_label(glyph, 16, theme::palette::kText333, b);
  label->setAlignment(Qt::AlignCenter);
  row->addWidget(label);
  b->setFixedSize(28, 28);
  return b;
}

QWidget* toolbar_separator(QWidget* parent) {
  auto* bar = new QWidget(parent);
  bar->setFixedSize(1, 22);
  bar->setAutoFillBackground(true);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Window, to_qcolor(theme::palette::kSurfaceE3E3E3));
  bar->setPalette(palette);
  return bar;
}

}  // namespace kavelo::desktop
