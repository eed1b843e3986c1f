/*
 * Builds small panel and toolbar controls: buttons with an icon, text, glyph or colour swatch, a
 * captioned date field and a thickness slider. The button builders share one pattern: a style
 * callback picks the look from the button's status, a message factory supplies what is dispatched,
 * and a padded row holds the content. Two setters later flip a button's active look in place; they
 * rely on dynamic properties stored at build time, so each setter must be used with buttons from
 * its matching builders.
 */
#include "kavelo/desktop/controls/panel_controls.hpp"

#include <QHBoxLayout>
#include <QLabel>

#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/texts/property_popup_texts.hpp"
#include "kavelo/desktop/controls/labelled_slider.hpp"

#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"
#include "kavelo/desktop/widgets/tooltip.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace popup_texts = app::texts::popup;
namespace theme = app::theme;

// Names of dynamic properties on the button. Builders write them and the setters read them back; a
// missing property reads as false or 0, so a button built without the radius would lose its shape
// in set_option_button_active.
constexpr char kActiveProperty[] = "kavelo_active";
constexpr char kRadiusProperty[] = "kavelo_radius";
constexpr char kPressFillProperty[] = "kavelo_press_fill";

QColor content_color(bool active) { return to_qcolor(active ? theme::palette::kAccentBlue : theme::palette::kBodyText); }

// Vertical comes first here, while Qt takes left, top, right, bottom: padded_row(b, 5, 8) leaves 8
// at the sides and 5 above and below. The layout installs itself on owner, which must not have one
// yet.
QHBoxLayout* padded_row(QWidget* owner, int vertical, int horizontal) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(horizontal, vertical, horizontal, vertical);
  row->setSpacing(0);
  return row;
}

StyledButton* button(StyledButton::StyleFunction style, MessageFactory message, const Dispatch& dispatch,
                     QWidget* parent) {
  auto* b = new StyledButton(std::move(style), dispatch, parent);
  b->set_message(std::move(message));
  return b;
}

StyledButton::StyleFunction control_style(bool active, float radius, bool hover_while_pressed) {
  // Captured by value, because the callback outlives this call.
  return [active, radius, hover_while_pressed](theme::ButtonStatus s) {
    return theme::control_button_style(active, radius, s, hover_while_pressed);
  };
}

// A control whose fill and content colour follow its active flag: the flag and the style's shape are kept on
// the button so that a panel can flip the flag in place.
StyledButton* active_control(bool active, float radius, bool hover_while_pressed, MessageFactory message,
                             const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = button(control_style(active, radius, hover_while_pressed), std::move(message), dispatch, parent);
  b->setProperty(kActiveProperty, active);
  b->setProperty(kRadiusProperty, radius);
  b->setProperty(kPressFillProperty, hover_while_pressed);
  return b;
}

QLabel* content_label(std::string_view text, int pixel_size, bool active, QWidget* parent) {
  return text_label(text, pixel_size, active ? theme::palette::kAccentBlue : theme::palette::kBodyText, parent);
}

}  // namespace

StyledButton* icon_button(std::string_view icon, MessageFactory message, bool active, const Dispatch& dispatch,
                          QWidget* parent) {
  auto* b = button([active](theme::ButtonStatus s) { return theme::control_button_style(active, 8, s); },
                   std::move(message), dispatch, parent);
  b->setProperty(kActiveProperty, active);
  // 18 px of icon plus 7 px on both sides makes the fixed 32.
  padded_row(b, 7, 7)->addWidget(new IconView(icon, QSize(18, 18), content_color(active), b));
  b->setFixedSize(32, 32);
  const std::string_view tip = app::icon_tooltip(icon);
  with_tooltip(b, QString::fromUtf8(tip.data(), static_cast<qsizetype>(tip.size())));
  return b;
}

// For buttons from icon_button, whose radius of 8 is repeated here. The style has to be replaced
// because the old callback holds the old flag, and the icon is tinted again from its own document.
// An unchanged flag returns early, so repeated calls cost little.
void set_icon_button_active(StyledButton* b, bool active) {
  if (b->property(kActiveProperty).toBool() == active) return;
  b->setProperty(kActiveProperty, active);
  b->set_style([active](theme::ButtonStatus s) { return theme::control_button_style(active, 8, s); });
  if (auto* icon = find_child<IconView>(b)) icon->set_icon(icon->document(), content_color(active));
}

// The active flag lives only in the style callback, not in a property, so neither setter fits this
// button. The label keeps the body colour in both states.
StyledButton* dropdown_button(std::string_view label, int width, bool active, MessageFactory message,
                              const Dispatch& dispatch, QWidget* parent) {
  auto* b = button([active](theme::ButtonStatus s) { return theme::dropdown_button_style(active, s); },
                   std::move(message), dispatch, parent);
  const std::string text = std::string(label) + "  ▾";
  padded_row(b, 5, 8)->addWidget(text_label(text, type_scale::kBody, theme::palette::kBodyText, b));
  b->setFixedWidth(width);
  return b;
}

StyledButton* menu_text_button(std::string_view label, MessageFactory message, const Dispatch& dispatch,
                               QWidget* parent) {
  auto* b = button(theme::menu_text_button_style, std::move(message), dispatch, parent);
  padded_row(b, 7, 8)->addWidget(text_label(label, type_scale::kBody, theme::palette::kBodyText, b));
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

StyledButton* glyph_button(std::string_view glyph, MessageFactory message, const Dispatch& dispatch,
                           QWidget* parent) {
  auto* b = button(theme::glyph_button_style, std::move(message), dispatch, parent);
  auto* row = padded_row(b, 0, 0);
  QLabel* label = text_label(glyph, type_scale::kSubheading, theme::palette::kText333, b);
  // The label fills the whole 28 px square, as the row has no padding; without this the glyph
  // would sit at the left.
  label->setAlignment(Qt::AlignCenter);
  row->addWidget(label);
  b->setFixedSize(28, 28);
  return b;
}

QWidget* toolbar_separator(QWidget* parent) { return solid_bar(1, 22, theme::palette::kSurfaceE3E3E3, parent); }

}  // namespace kavelo::desktop

namespace kavelo::desktop {

StyledButton* option_icon_button(std::string_view icon, int icon_width, int icon_height, bool active,
                                 MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = active_control(active, 6, true, std::move(message), dispatch, parent);
  padded_row(b, 6, 6)->addWidget(new IconView(icon, QSize(icon_width, icon_height), content_color(active), b));
  // Icon size plus the row's padding of 6 on both sides: an 18 x 18 icon gives a 30 x 30 button.
  b->setFixedSize(icon_width + 12, icon_height + 12);
  return b;
}

StyledButton* text_align_button(std::string alignment, std::string_view icon, bool active, const Dispatch& dispatch,
                                QWidget* parent) {
  return option_icon_button(icon, 18, 18, active, message_of(app::msg::TextAlignPicked{std::move(alignment)}),
                            dispatch, parent);
}

StyledButton* text_toggle_button(std::string_view label, bool active, MessageFactory message,
                                 const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = active_control(active, 6, true, std::move(message), dispatch, parent);
  padded_row(b, 4, 10)->addWidget(content_label(label, type_scale::kLead, active, b));
  // Keeps the button at its size hint, so a wider row does not stretch it.
  b->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return b;
}

StyledButton* color_swatch_button(std::string_view color, bool active, std::string popup_id,
                                  const Dispatch& dispatch, QWidget* parent) {
  // Only while hovered: the press opens the popup, whose own state then shows as the active fill.
  StyledButton* b =
      active_control(active, 8, false, message_of(app::msg::ToggleMenu{std::move(popup_id)}), dispatch, parent);
  auto* swatch = new Card(theme::swatch_panel_style(app::parse_hex_color(color)), b);
  // Hover and presses over the swatch go to the button itself.
  swatch->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  swatch->setFixedSize(14, 14);
  padded_row(b, 8, 8)->addWidget(swatch);
  b->setFixedSize(30, 30);
  return b;
}

// For buttons made through active_control. Radius and press behaviour come from the stored
// properties, so one function serves different shapes: 6 and true for icon and text buttons, 8 and
// false for swatches. An icon or label inside is recoloured to match; a swatch keeps its own
// colour.
void set_option_button_active(StyledButton* b, bool active) {
  if (b->property(kActiveProperty).toBool() == active) return;
  b->setProperty(kActiveProperty, active);
  b->set_style(control_style(active, b->property(kRadiusProperty).toFloat(), b->property(kPressFillProperty).toBool()));
  if (auto* icon = find_child<IconView>(b)) icon->set_icon(icon->document(), content_color(active));
  if (auto* label = b->findChild<QLabel*>()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, content_color(active));
    label->setPalette(palette);
  }
}

StyledButton* arrange_button(std::string_view icon, std::string arrangement, const Dispatch& dispatch,
                             QWidget* parent) {
  // The flag is fixed to false; the button sends an action and shows no state.
  return icon_button(icon, message_of(app::msg::AlignSelection{std::move(arrangement)}), false, dispatch, parent);
}

StyledButton* sort_direction_button(std::string_view label, std::string direction, bool selected,
                                    const Dispatch& dispatch, QWidget* parent) {
  // The choice shows only as a mark before the label; no active flag is stored, so a new selection
  // needs a new button text.
  const std::string text =
      selected ? std::string(popup_texts::kCurrentSortMark) + std::string(label) : std::string(label);
  return menu_text_button(text, message_of(app::msg::LayoutSortDirectionChosen{std::move(direction)}), dispatch,
                          parent);
}

// Each row gets its own change message, but all rows share one submit message, which is built
// without a date, so the dates themselves travel only in the change messages.
QWidget* date_field_row(std::string_view label, std::string_view current, TextMessage message,
                        const Dispatch& dispatch, QWidget* parent) {
  auto* row_widget = new QWidget(parent);
  auto* row = new QHBoxLayout(row_widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing::kMd);
  QLabel* caption = text_label(label, type_scale::kSmall, theme::palette::kBodyText, row_widget);
  // One width for every caption, so the inputs of stacked rows line up.
  caption->setFixedWidth(22);
  row->addWidget(caption);
  TextInput* input = text_input(TextInputOptions{.id = {},
                                                 .placeholder = popup_texts::kDatePlaceholder,
                                                 .on_change = std::move(message),
                                                 .on_submit = message_of(app::msg::TaskCardDatesApplied{})},
                                current, dispatch, row_widget);
  input->setStyleSheet(QStringLiteral("QLineEdit { padding: 6px; }"));
  input->setFixedWidth(140);
  row->addWidget(input);
  row->addStretch(1);
  return row_widget;
}

// date_field_row returns a plain QWidget, so this gives callers a way back to the input inside it.
TextInput* date_field_input(const QWidget* row) { return find_child<TextInput>(row); }

QWidget* pin_at(QWidget* element, int x, int y) {
  // Qt marks a widget with WA_Resized once it was given an explicit size. One without that mark,
  // or with an empty size, is first fitted to its size hint, while a chosen size is kept.
  if (element->size().isEmpty() || !element->testAttribute(Qt::WA_Resized)) element->adjustSize();
  element->move(x, y);
  element->raise();
  // A child added to a parent that is already visible stays hidden until shown.
  element->show();
  return element;
}

LabelledSlider* thickness_slider(std::int32_t value, std::int32_t lowest, std::int32_t highest, SliderMessage message,
                                 const Dispatch& dispatch, QWidget* parent) {
  return labelled_slider(popup_texts::kWidthSlider, value, lowest, highest, std::move(message), dispatch, parent);
}

}  // namespace kavelo::desktop
