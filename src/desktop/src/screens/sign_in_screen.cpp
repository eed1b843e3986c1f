/*
 * Builds the sign-in card once, then switches its parts on and off and refreshes their text from
 * the app state. The constructor stacks a logo, a tagline, a progress label, the method buttons,
 * the email form and an error line in one column, and show_state picks which of the three middle
 * parts is seen. Typing and clicking change nothing here directly: they go out as messages through
 * the dispatcher, and the outcome comes back through show_state. The constructor hides nothing, so
 * show_state has to run before the screen is seen, or the label, the buttons and the form appear
 * together.
 */
#include "kavelo/desktop/screens/sign_in_screen.hpp"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/home_icons.hpp"
#include "kavelo/app/view/texts/sign_in_texts.hpp"
#include "kavelo/desktop/controls/view_helpers.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"
#include "kavelo/desktop/widgets/tinted_icon.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace sign_in_texts = app::texts::sign_in;
namespace theme = app::theme;
namespace palette = app::theme::palette;
namespace icons = app::icons;

// Both fields of the email form come from here, so they share width and margins and carry the same
// SubmitEmailSignIn message as the submit button. They start empty; show_state fills them from the
// session.
TextInput* form_input(std::string_view id, std::string_view placeholder, bool secure, TextMessage on_change,
                      const Dispatch& dispatch, QWidget* parent) {
  TextInput* input = text_input(TextInputOptions{id, placeholder, secure, false, std::move(on_change),
                                                 message_of(app::msg::SubmitEmailSignIn{})},
                                "", dispatch, parent);
  input->setFixedWidth(300);
  input->setTextMargins(10, 10, 10, 10);
  return input;
}

// The mark keeps its own gradient: drawn as it is, not tinted.
QPixmap untinted_svg(std::string_view document, QSize size, qreal ratio) {
  // The length is passed explicitly because a string_view need not end in a zero byte.
  QSvgRenderer renderer(QByteArray(document.data(), static_cast<qsizetype>(document.size())));
  // The pixmap is sized in device pixels: a 64 by 64 logo at ratio 2 gets 128 by 128 pixels and
  // stays sharp.
  QPixmap picture(size * ratio);
  // A new pixmap has undefined contents, which would show wherever the SVG draws nothing.
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  renderer.render(&painter);
  // Tells Qt that 128 pixels stand for 64 logical ones; without it the fixed 64-pixel label would
  // show just a part of an oversized picture.
  picture.setDevicePixelRatio(ratio);
  return picture;
}

}  // namespace

SignInScreen::SignInScreen(Dispatch dispatch, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("sign-in-screen"));
  auto* backdrop = new Box(theme::sign_in_backdrop_style(), this);
  backdrop->setObjectName(QStringLiteral("sign-in-backdrop"));
  column_layout(this, 0)->addWidget(backdrop);
  QBoxLayout* centre = column_layout(backdrop, 0);
  centre->setAlignment(Qt::AlignCenter);

  card_ = new Card(theme::sign_in_card_style(), backdrop);
  card_->setObjectName(QStringLiteral("sign-in-card"));
  card_->set_padding(spacing::k7xl);
  card_->content()->setSpacing(spacing::k4xl);
  card_->content()->setAlignment(Qt::AlignHCenter);
  // Fixed both ways, so the layout keeps the card at its size hint and does not stretch it over
  // the backdrop.
  card_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  centre->addWidget(card_, 0, Qt::AlignCenter);

  QVBoxLayout* column = card_->content();
  auto* logo = new QLabel(card_);
  logo->setFixedSize(64, 64);
  logo->setPixmap(untinted_svg(icons::kSignInMark, QSize(64, 64), devicePixelRatioF()));
  logo->setObjectName(QStringLiteral("sign-in-logo"));
  column->addWidget(logo, 0, Qt::AlignHCenter);
  column->addWidget(text_label(sign_in_texts::kTagline, type_scale::kLead, palette::kSecondaryText, card_), 0,
                    Qt::AlignHCenter);

  // This label, methods_ and email_form_ are neighbours in the column. Hidden widgets take no room
  // in a layout, so the one that is shown closes up under the tagline.
  signing_in_ = text_label(sign_in_texts::kSigningIn, type_scale::kBodyLarge, palette::kBodyText, card_);
  signing_in_->setObjectName(QStringLiteral("signing-in"));
  column->addWidget(signing_in_, 0, Qt::AlignHCenter);

  methods_ = new QWidget(card_);
  methods_->setObjectName(QStringLiteral("sign-in-methods"));
  QBoxLayout* methods = column_layout(methods_, spacing::kXl);
  methods->addWidget(sign_in_method_button(icons::kGoogleIcon, sign_in_texts::kWithGoogle,
                                           message_of(app::msg::SignInWithGoogle{}), dispatch, methods_),
                     0, Qt::AlignHCenter);
  methods->addWidget(sign_in_method_button(icons::kEnvelopeIcon, sign_in_texts::kWithEmail,
                                           message_of(app::msg::ShowEmailSignIn{}), dispatch, methods_),
                     0, Qt::AlignHCenter);
  column->addWidget(methods_, 0, Qt::AlignHCenter);

  email_form_ = new QWidget(card_);
  email_form_->setObjectName(QStringLiteral("sign-in-email-form"));
  QBoxLayout* form = column_layout(email_form_, spacing::kLg);
  email_ = form_input("sign-in-email", sign_in_texts::kEmail, false, text_message_of<app::msg::EmailChanged>(),
                      dispatch, email_form_);
  password_ = form_input("sign-in-password", sign_in_texts::kPassword, true,
                         text_message_of<app::msg::SignInPasswordChanged>(), dispatch, email_form_);
  form->addWidget(email_, 0, Qt::AlignHCenter);
  form->addWidget(password_, 0, Qt::AlignHCenter);
  // The submit button stays enabled while busy: the dispatcher ignores a second submit.
  submit_ = new StyledButton(theme::primary_button_style, dispatch, email_form_);
  submit_->setObjectName(QStringLiteral("sign-in-submit"));
  submit_->set_message(message_of(app::msg::SubmitEmailSignIn{}));
  submit_->setFixedWidth(300);
  // Kept in a member, unlike the label of the back button, because show_state changes its text.
  submit_label_ = text_label(sign_in_texts::kSignIn, type_scale::kBodyLarge, palette::kWhite, submit_);
  row_layout(submit_, 0, spacing::kLg, 0)->addWidget(submit_label_, 0, Qt::AlignCenter);
  form->addWidget(submit_, 0, Qt::AlignHCenter);
  auto* back = new StyledButton(theme::link_button_style, dispatch, email_form_);
  back->setObjectName(QStringLiteral("sign-in-back"));
  back->set_message(message_of(app::msg::HideEmailSignIn{}));
  row_layout(back, 0, spacing::kSm, spacing::kXs)
      ->addWidget(text_label(sign_in_texts::kBack, type_scale::kBody, palette::kLinkText, back));
  form->addWidget(back, 0, Qt::AlignHCenter);
  column->addWidget(email_form_, 0, Qt::AlignHCenter);

  error_ = text_label("", type_scale::kSmall, palette::kSignInError, card_);
  error_->setObjectName(QStringLiteral("sign-in-error"));
  // A long error wraps at 300 pixels, the width of the inputs, and so does not widen the card.
  error_->setWordWrap(true);
  error_->setMaximumWidth(300);
  error_->setAlignment(Qt::AlignHCenter);
  column->addWidget(error_, 0, Qt::AlignHCenter);
}

// Exactly one of the progress label, the method buttons and the email form is visible afterwards.
// The SigningIn screen shows the label alone, even if email_form_visible is set; on other screens
// that flag chooses between the form and the buttons.
void SignInScreen::show_state(const app::AppState& state) {
  const app::SessionState& session = state.session;
  const bool signing_in = session.screen == app::Screen::SigningIn;
  signing_in_->setVisible(signing_in);
  methods_->setVisible(!signing_in && !session.email_form_visible);
  email_form_->setVisible(!signing_in && session.email_form_visible);
  email_->show_value(session.email_input);
  password_->show_value(session.password_input);
  // Being busy is separate from the SigningIn screen: the form can stay up while the caption of
  // its button tells of the progress.
  submit_label_->setText(qt_text(session.sign_in_busy ? sign_in_texts::kSigningIn : sign_in_texts::kSignIn));
  error_->setVisible(session.sign_in_error.has_value());
  // The error is optional and is read only when set; otherwise the text is emptied, so an old
  // error does not linger in the hidden label.
  error_->setText(session.sign_in_error ? qt_text(*session.sign_in_error) : QString());
  // Comes last, because the parts shown or hidden above and the length of the error change the
  // height the card needs.
  card_->adjustSize();
}

}  // namespace kavelo::desktop
