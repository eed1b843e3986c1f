/*
 * Supplies the building blocks that screens are put together from: painted boxes, layout helpers,
 * buttons, avatars and headings. A button builder joins a style function, a message and a row
 * layout, then places a label or icon inside. Layouts from column_layout and row_layout belong to
 * the widget passed in, and clear_layout empties such a layout so it can be filled again.
 * form_button and set_form_button are a pair: the first leaves a property and a named label on the
 * button, and the second relies on both to change it in place.
 */
#include "kavelo/desktop/screens/screen_kit.hpp"

#include <QBoxLayout>
#include <QImage>
#include <QLabel>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPainter>

#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// Key under which form_button stores the primary flag. set_form_button reads it back, since the
// flag cannot be recovered from a finished style function.
constexpr char kPrimaryProperty[] = "kavelo_primary";

// The colour and both flags are fixed in the returned function; the status alone varies from call
// to call. Enabling or disabling a button therefore calls for a new function as well as
// setEnabled.
StyledButton::StyleFunction form_style(bool primary, bool enabled) {
  const theme::Color text = primary ? palette::kWhite : palette::kBodyText;
  return [=](theme::ButtonStatus s) { return theme::list_toggle_button_style(text, primary, enabled, s); };
}

}  // namespace

Box::Box(theme::ContainerStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {}

void Box::set_style(const theme::ContainerStyle& style) {
  // An equal style causes no repaint. For a new one, update() queues the paint, so several changes
  // in a row can end in one.
  if (style == style_) return;
  style_ = style;
  update();
}

void Box::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  paint_box(painter, QRectF(rect()), style_.background, style_.border, style_.snap);
}

PressArea::PressArea(MessageFactory press, Dispatch dispatch, QWidget* parent)
    : QWidget(parent), press_(std::move(press)), dispatch_(std::move(dispatch)) {}

// Acts on the press, not the release. Other buttons send nothing, yet their press is accepted too,
// so it does not travel on to the parent widget.
void PressArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) send_message(dispatch_, press_);
  event->accept();
}

// Empties a layout but keeps the layout itself. takeAt hands over ownership of the item, hence the
// delete; spacers are just deleted, while widgets are deleted separately because an item does not
// own its widget.
void clear_layout(QLayout* layout) {
  if (layout == nullptr) return;
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // deleteLater waits for the event loop, so the widget is hidden now to keep it from showing
      // beside its replacement. The delay also lets a button survive a rebuild started from its
      // own click.
      widget->hide();
      widget->deleteLater();
    }
    // A nested layout does not own its widgets either, so it is emptied before the item, which is
    // that layout, is deleted.
    if (QLayout* inner = item->layout()) clear_layout(inner);
    delete item;
  }
}

QBoxLayout* column_layout(QWidget* owner, int spacing, int vertical, int horizontal) {
  // The constructor installs the layout on owner. A widget can hold one layout, so owner must not
  // have one already.
  auto* layout = new QVBoxLayout(owner);
  // Qt takes left, top, right, bottom, while this helper takes vertical before horizontal. With
  // vertical 4 and horizontal 10 the call becomes 10, 4, 10, 4.
  layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
  layout->setSpacing(spacing);
  return layout;
}

QBoxLayout* row_layout(QWidget* owner, int spacing, int vertical, int horizontal) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(horizontal, vertical, horizontal, vertical);
  layout->setSpacing(spacing);
  return layout;
}

StyledButton* form_button(std::string_view label, MessageFactory message, bool primary, bool enabled,
                          const Dispatch& dispatch, QWidget* parent) {
  auto* b = new StyledButton(form_style(primary, enabled), dispatch, parent);
  b->setProperty(kPrimaryProperty, primary);
  b->set_message(std::move(message));
  QBoxLayout* row = row_layout(b, 0, spacing::kMdPlus, spacing::k4xl);
  QLabel* text = text_label(label, type_scale::kBodyLarge, primary ? palette::kWhite : palette::kBodyText, b);
  // set_form_button finds the label by this name, so the two must change together.
  text->setObjectName(QStringLiteral("label"));
  row->addWidget(text, 0, Qt::AlignCenter);
  b->setEnabled(enabled);
  b->setText(qt_text(label));
  return b;
}

void set_form_button(StyledButton* button, std::string_view label, bool enabled) {
  const QString text = qt_text(label);
  // The button's own text serves as the record of what is shown; the visible label is a child and
  // has to be changed along with it.
  if (button->text() != text) {
    button->setText(text);
    if (auto* shown = button->findChild<QLabel*>(QStringLiteral("label"))) shown->setText(text);
  }
  if (button->isEnabled() != enabled) {
    button->setEnabled(enabled);
    // The old style function still holds the previous enabled flag, so it is replaced here.
    button->set_style(form_style(button->property(kPrimaryProperty).toBool(), enabled));
  }
}

StyledButton* icon_label_button(std::string_view icon, std::string_view label, MessageFactory message, bool primary,
                                const Dispatch& dispatch, QWidget* parent) {
  const theme::Color text = primary ? palette::kWhite : palette::kBodyText;
  auto* b = new StyledButton([=](theme::ButtonStatus s) { return theme::dark_toggle_button_style(text, primary, s); },
                             dispatch, parent);
  b->set_message(std::move(message));
  b->setText(qt_text(label));
  QBoxLayout* row = row_layout(b, spacing::kMd, spacing::kMd, spacing::k2xl);
  row->addWidget(new IconView(icon, QSize(15, 15), to_qcolor(text), b), 0, Qt::AlignVCenter);
  row->addWidget(text_label(label, type_scale::kBody, text, b), 0, Qt::AlignVCenter);
  return b;
}

StyledButton* view_toggle_button(std::string_view key, std::string_view current, std::string_view icon,
                                 MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  // The active look is settled when the button is built. A change of the current key needs a new
  // button, as nothing here updates it later.
  const bool active = key == current;
  auto* b = new StyledButton([=](theme::ButtonStatus s) { return theme::dark_chip_style(active, s); }, dispatch, parent);
  b->set_message(std::move(message));
  b->setCheckable(false);
  b->setProperty("kavelo_active", active);
  QBoxLayout* row = row_layout(b, 0, spacing::kSmPlus, spacing::kSmPlus);
  row->addWidget(new IconView(icon, QSize(16, 16), to_qcolor(active ? palette::kWhite : palette::kBodyText), b));
  return b;
}

StyledButton* text_button(std::string_view label, MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  auto* b = new StyledButton([](theme::ButtonStatus s) { return theme::hover_button_style(theme::kQuietRounderButton, s); },
                             dispatch, parent);
  b->set_message(std::move(message));
  b->setText(qt_text(label));
  row_layout(b, 0, spacing::kMdPlus, spacing::kXl)
      ->addWidget(text_label(label, type_scale::kBody, palette::kBodyText, b));
  return b;
}

QString avatar_initial(std::string_view name) {
  const QString whole = qt_text(name);
  if (whole.isEmpty()) return {};
  // QString holds UTF-16, so a first character outside the basic plane takes two units; cutting
  // after one would leave half of it.
  const qsizetype length = whole.at(0).isHighSurrogate() && whole.size() > 1 ? 2 : 1;
  QString upper = whole.left(length).toUpper();
  // Full mappings give at most three characters; a surrogate pair counts as one.
  qsizetype cut = 0;
  // Upper-casing can lengthen the text: "ß" becomes "SS", the loop moves cut from 0 to 2, and both
  // letters are kept. A plain "anna" gives "A".
  for (int kept = 0; cut < upper.size() && kept < 3; ++kept) cut += upper.at(cut).isHighSurrogate() ? 2 : 1;
  return upper.left(cut);
}

QWidget* avatar_circle(const app::RgbaPictureHandle& picture, std::string_view name, int diameter, int text_size,
                       QWidget* parent) {
  // A picture is used if it exists, has a size and holds four bytes per pixel: 64 by 64 needs
  // 16384. Otherwise the initial is drawn. Widening to size_t first keeps the product from
  // overflowing a narrower type.
  if (picture && picture->width > 0 && picture->height > 0 &&
      picture->pixels.size() >= std::size_t{picture->width} * picture->height * 4) {
    // QImage borrows the pixel buffer here. The copy() below gives the pixmap its own data, so it
    // does not depend on how long the picture lives.
    const QImage image(picture->pixels.data(), static_cast<int>(picture->width), static_cast<int>(picture->height),
                       static_cast<qsizetype>(picture->width) * 4, QImage::Format_RGBA8888);
    auto* label = new QLabel(parent);
    label->setFixedSize(diameter, diameter);
    label->setPixmap(QPixmap::fromImage(image.copy()));
    label->setScaledContents(true);
    // Mouse events pass through to the widget beneath, so an avatar inside a button does not block
    // its clicks.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    label->setObjectName(QStringLiteral("avatar-picture"));
    return label;
  }
  // Half the diameter is passed as a float, so an odd size keeps its half: 35 gives 17.5.
  auto* circle = new Box(theme::accent_fill_style(static_cast<float>(diameter) / 2.0F), parent);
  circle->setFixedSize(diameter, diameter);
  circle->setObjectName(QStringLiteral("avatar-circle"));
  circle->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QLabel* initial = text_label("", text_size, palette::kWhite, circle);
  initial->setText(avatar_initial(name));
  initial->setObjectName(QStringLiteral("avatar-initial"));
  initial->setAlignment(Qt::AlignCenter);
  row_layout(circle, 0)->addWidget(initial, 1);
  return circle;
}

QWidget* page_header(std::string_view title, std::string_view subtitle, QWidget* parent) {
  auto* header = new QWidget(parent);
  QBoxLayout* column = column_layout(header, spacing::kXs);
  column->addWidget(text_label(title, type_scale::kDisplay, palette::kStrongText2, header, Weight::Bold));
  column->addWidget(text_label(subtitle, type_scale::kBodyLarge, palette::kSecondaryText, header));
  return header;
}

QWidget* section_card(std::string_view title, std::string_view subtitle, QWidget* content, QWidget* parent) {
  auto* card = new Box(theme::bordered_panel_style(theme::BorderedPanel::White12), parent);
  // The layout spacing is zero because the gaps differ: a small one under the title and a larger
  // one before the content.
  QBoxLayout* column = column_layout(card, 0, spacing::k4xl, spacing::k4xl);
  column->addWidget(text_label(title, type_scale::kSubheading, palette::kStrongText2, card, Weight::Bold));
  column->addSpacing(spacing::kXs);
  column->addWidget(text_label(subtitle, type_scale::kBody, palette::kSecondaryText, card));
  column->addSpacing(spacing::kLg);
  // The card takes over content, which must not be null, and destroys it along with itself.
  content->setParent(card);
  column->addWidget(content);
  return card;
}

}  // namespace kavelo::desktop
