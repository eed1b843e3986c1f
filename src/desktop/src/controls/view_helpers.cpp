/*
 * Builds the small widgets the desktop views share: dialog cards, navigation entries, menu rows,
 * divider lines and the logo. A button here is a StyledButton given a style function, a message
 * factory and the dispatcher, then filled with an icon and often a label through a row layout.
 * Navigation entries also carry their page and highlight as dynamic properties on the button, so
 * that a later change of page can restyle them in place instead of building them again. Apart from
 * the wordmark picture, which is loaded once, no state is kept between calls.
 */
#include "kavelo/desktop/controls/view_helpers.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/icons.hpp"
#include "kavelo/app/view/texts/home_texts.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace home_texts = app::texts::home;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// nav_item writes under these keys and set_nav_item_current reads them back. Qt gives an invalid
// QVariant for an unknown key, which reads as an empty string or false, so a mismatch would go
// unnoticed.
constexpr char kPageProperty[] = "kavelo_page";
constexpr char kSelectedProperty[] = "kavelo_selected";

// The vertical margin comes first here, while setContentsMargins takes left, top, right, bottom:
// vertical 6 and horizontal 10 become (10, 6, 10, 6). Passing the owner to the constructor
// installs the layout, so the owner must not have one yet.
QHBoxLayout* content_row(QWidget* owner, int vertical, int horizontal, int spacing) {
  auto* row = new QHBoxLayout(owner);
  row->setContentsMargins(horizontal, vertical, horizontal, vertical);
  row->setSpacing(spacing);
  return row;
}

StyledButton* hover_button(const theme::HoverButton& look, MessageFactory message, const Dispatch& dispatch,
                           QWidget* parent) {
  // The lambda copies the look, so the style function does not depend on the caller's reference
  // once this returns.
  auto* b = new StyledButton([look](theme::ButtonStatus s) { return theme::hover_button_style(look, s); }, dispatch,
                             parent);
  b->set_message(std::move(message));
  return b;
}

// An icon and a label in one colour, in a full-width hover row: the entries of the context and account menus.
StyledButton* menu_entry(std::string_view icon, std::string_view label, const theme::Color& color, int side_padding,
                         MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  StyledButton* b = hover_button(theme::kQuietButton, std::move(message), dispatch, parent);
  QHBoxLayout* row = content_row(b, spacing::kSmPlus, side_padding, spacing::kLg);
  row->addWidget(new IconView(icon, QSize(16, 16), to_qcolor(color), b), 0, Qt::AlignVCenter);
  // Stretch 1 gives the label all the width the icon leaves, which keeps the entries of a menu
  // aligned on the left.
  row->addWidget(text_label(label, type_scale::kBody, color, b), 1, Qt::AlignVCenter);
  // The row fills the width of its menu but keeps the height its content asks for.
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

// The flag is baked into the returned function, so a change of selection needs a new function
// rather than a repaint.
StyledButton::StyleFunction nav_style(bool selected) {
  return [selected](theme::ButtonStatus s) { return theme::nav_item_style(selected, s); };
}

}  // namespace

// The card becomes the parent of everything in it, the body included, and so deletes it. A null
// body gives a card with only the title block.
Card* modal_dialog_card(std::string_view title, std::optional<std::string_view> subtitle, QWidget* body,
                        MessageFactory close, const Dispatch& dispatch, QWidget* parent) {
  auto* card = new Card(theme::dialog_card_style(), parent);
  card->set_padding(spacing::k7xl);
  card->set_card_width(480);
  card->content()->setSpacing(spacing::k4xl);

  auto* title_block = new QVBoxLayout;
  title_block->setSpacing(spacing::kXs);
  auto* header = new QHBoxLayout;
  header->setSpacing(0);
  header->addWidget(text_label(title, type_scale::kTitle, palette::kStrongText2, card, Weight::Bold), 0,
                    Qt::AlignVCenter);
  // The stretch takes up the spare width and so pushes the close button to the right edge.
  header->addStretch(1);
  StyledButton* close_button = hover_button(theme::kPlainIconButton, std::move(close), dispatch, card);
  content_row(close_button, spacing::kXs, spacing::kXs, 0)
      ->addWidget(
          new IconView(app::icons::kCloseIcon, QSize(16, 16), to_qcolor(palette::kSecondaryText), close_button));
  close_button->setFixedSize(24, 24);
  close_button->setObjectName(QStringLiteral("dialog-close"));
  header->addWidget(close_button, 0, Qt::AlignVCenter);
  title_block->addLayout(header);
  // Without a subtitle the block holds the header alone: no empty line where the subtitle would be.
  if (subtitle) {
    QLabel* line = text_label(*subtitle, type_scale::kBody, palette::kSecondaryText, card);
    line->setObjectName(QStringLiteral("dialog-subtitle"));
    title_block->addWidget(line);
  }
  // The title block was made without a parent; adding it here hands it to the card's layout, which
  // then owns it.
  card->content()->addLayout(title_block);
  if (body != nullptr) {
    body->setParent(card);
    card->content()->addWidget(body);
  }
  return card;
}

const QPixmap& wordmark_pixmap() {
  // Loaded on the first call and shared by later ones. A QPixmap needs a running QGuiApplication,
  // so that first call must come after the application object exists.
  static const QPixmap wordmark(QStringLiteral(":/kavelo/wordmark.png"));
  return wordmark;
}

QLabel* logo_image(QWidget* parent) {
  auto* logo = new QLabel(parent);
  logo->setFixedSize(120, 34);
  logo->setPixmap(wordmark_pixmap());
  // The picture is stretched to the fixed 120 by 34 whatever its own size, without keeping its
  // proportions.
  logo->setScaledContents(true);
  // Clicks on the logo reach the widget beneath it, as if the label were not there.
  logo->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  return logo;
}

StyledButton* nav_item(std::string_view icon, std::string_view label, std::string page, std::string_view current_page,
                       const Dispatch& dispatch, QWidget* parent) {
  const bool selected = page == current_page;
  auto* b = new StyledButton(nav_style(selected), dispatch, parent);
  // The comparison and this property both read the page, so they have to come before it is moved
  // into the message below.
  b->setProperty(kPageProperty, qt_text(page));
  b->setProperty(kSelectedProperty, selected);
  b->set_message(message_of(app::msg::HomePageSelected{std::move(page)}));
  QHBoxLayout* row = content_row(b, spacing::kMd, spacing::kLg, spacing::kLg);
  row->addWidget(new IconView(icon, QSize(18, 18), to_qcolor(palette::kBodyText), b), 0, Qt::AlignVCenter);
  row->addWidget(text_label(label, type_scale::kBodyLarge, palette::kBodyText, b), 1, Qt::AlignVCenter);
  b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  return b;
}

// Expects a button made by nav_item. When the page changes from A to B, the entry for A goes from
// true to false and the one for B from false to true; the others match their stored flag and
// return early, without a new style.
void set_nav_item_current(StyledButton* item, std::string_view current_page) {
  const bool selected = item->property(kPageProperty).toString() == qt_text(current_page);
  if (item->property(kSelectedProperty).toBool() == selected) return;
  item->setProperty(kSelectedProperty, selected);
  item->set_style(nav_style(selected));
}

StyledButton* menu_item(std::string_view icon, std::string_view label, MessageFactory message, bool danger,
                        const Dispatch& dispatch, QWidget* parent) {
  return menu_entry(icon, label, danger ? palette::kDangerMenuItem : palette::kBodyText, 10, std::move(message),
                    dispatch, parent);
}

StyledButton* account_menu_item(std::string_view icon, std::string_view label, MessageFactory message,
                                const Dispatch& dispatch, QWidget* parent) {
  return menu_entry(icon, label, palette::kBodyText, 8, std::move(message), dispatch, parent);
}

// The label names what a click will do, while the colour shows the present state: a favourite
// offers removal and has the star colour.
StyledButton* favorite_menu_item(bool is_favorite, MessageFactory message, const Dispatch& dispatch, QWidget* parent) {
  return menu_entry(app::icons::kStarIcon, is_favorite ? home_texts::kRemoveFavorite : home_texts::kAddFavorite,
                    is_favorite ? palette::kFavouriteStar : palette::kBodyText, 10, std::move(message), dispatch,
                    parent);
}

QWidget* horizontal_rule(QWidget* parent) { return solid_bar(-1, 1, palette::kBorder, parent); }

QWidget* tab_divider(QWidget* parent) { return solid_bar(1, 38, palette::kDivider, parent); }

StyledButton* sign_in_method_button(std::string_view icon, std::string_view label, MessageFactory message,
                                    const Dispatch& dispatch, QWidget* parent) {
  auto* b = new StyledButton(theme::outline_button_style, dispatch, parent);
  b->set_message(std::move(message));
  QHBoxLayout* row = content_row(b, spacing::kLgPlus, 0, spacing::kLg);
  // Equal stretches on both sides centre the icon and label as one group. The label therefore has
  // stretch 0, unlike in menu_entry.
  row->addStretch(1);
  row->addWidget(new IconView(icon, QSize(18, 18), to_qcolor(palette::kStrongText2), b), 0, Qt::AlignVCenter);
  row->addWidget(text_label(label, type_scale::kBodyLarge, palette::kStrongText2, b, Weight::Bold), 0,
                 Qt::AlignVCenter);
  row->addStretch(1);
  b->setFixedWidth(300);
  return b;
}

}  // namespace kavelo::desktop
