/*
 * Builds the account settings page from three cards, for the avatar, the profile names and the
 * password, and then keeps it in step with the application state. The constructor creates the
 * widgets once and gives each input and button the message it sends through the dispatcher.
 * Nothing here stores what the user types: an edit leaves as a message, and show_state writes the
 * texts held in HomeState back into the inputs. The same pass sets the button labels, their
 * enabled state and the two status lines, so the page can be redrawn from state at any moment
 * after construction.
 */
#include "kavelo/desktop/screens/account_page.hpp"

#include <QBoxLayout>
#include <QLabel>

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/theme/button_styles.hpp"
#include "kavelo/app/theme/palette.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/theme/type_scale.hpp"
#include "kavelo/app/view/home_rules.hpp"
#include "kavelo/app/view/texts/account_texts.hpp"
#include "kavelo/desktop/screens/screen_kit.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"
#include "kavelo/desktop/widgets/text_input.hpp"
#include "kavelo/desktop/widgets/text_label.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;
namespace type_scale = app::theme::type_scale;
namespace account_texts = app::texts::account;
namespace theme = app::theme;
namespace palette = app::theme::palette;

// Makes one input of the page with its inner margins and a 14 pixel font. The starting text is
// empty because show_state fills in the value later. The password inputs pass true for `secure`,
// the name inputs pass false.
TextInput* field_input(std::string_view id, bool secure, TextMessage on_change, const Dispatch& dispatch,
                       QWidget* parent) {
  TextInput* input = text_input(TextInputOptions{id, "", secure, false, std::move(on_change), {}}, "", dispatch, parent);
  input->setTextMargins(12, 9, 12, 9);
  QFont font = input->font();
  font.setPixelSize(14);
  input->setFont(font);
  return input;
}

// Stacks a bold caption over an input. The callers create the input without a parent, and
// setParent here hands it to the field, which then deletes it along with itself.
QWidget* labelled_field(std::string_view label, QWidget* input, QWidget* parent) {
  auto* field = new QWidget(parent);
  QBoxLayout* column = column_layout(field, spacing::kXsPlus);
  column->addWidget(text_label(label, type_scale::kBody, palette::kStrongText2, field, Weight::Bold));
  input->setParent(field);
  column->addWidget(input);
  return field;
}

// Makes the line for the result of an action. It starts hidden and empty, since there is no result
// to report until show_status receives one.
QLabel* status_line(QWidget* parent, const char* name) {
  QLabel* label = text_label("", type_scale::kBody, palette::kDangerMenuItem, parent);
  label->setObjectName(QString::fromLatin1(name));
  label->hide();
  return label;
}

// Shows the status, or hides the line when there is none. On hiding, the old text stays in the
// label, which does no harm to the next status because the text is set again before it counts.
void show_status(QLabel* label, const std::optional<app::AccountStatus>& status) {
  label->setVisible(status.has_value());
  if (!status) return;
  label->setText(qt_text(app::account_status_text(*status)));
  QPalette colours = label->palette();
  // The colour is chosen on each call because one label serves both outcomes: a failure that
  // follows a success must not stay green.
  colours.setColor(QPalette::WindowText, to_qcolor(app::is_success_status(*status) ? theme::rgb(0x1A8A3A)
                                                                                    : palette::kDangerMenuItem));
  label->setPalette(colours);
}

}  // namespace

AccountPage::AccountPage(Dispatch dispatch, QWidget* parent) : QWidget(parent), dispatch_(std::move(dispatch)) {
  setObjectName(QStringLiteral("account-page"));
  setFixedWidth(680);
  QBoxLayout* column = column_layout(this, spacing::k3xl);
  column->addWidget(page_header(account_texts::kTitle, account_texts::kSubtitle, this));

  // The row is created without a parent and filled first, then passed to section_card together
  // with the card's texts. The profile and password bodies below follow the same pattern.
  auto* avatar_row = new QWidget;
  QBoxLayout* avatar_line = row_layout(avatar_row, spacing::k3xl);
  avatar_button_ = new StyledButton(theme::bare_button_style, dispatch_, avatar_row);
  avatar_button_->setObjectName(QStringLiteral("avatar-button"));
  avatar_button_->set_message(message_of(app::msg::ChangeAvatar{}));
  // Gives the button an empty layout with no gap. show_avatar reaches it through layout() to
  // insert the picture, so this call has to come before the first show_state.
  row_layout(avatar_button_, 0);
  avatar_line->addWidget(avatar_button_, 0, Qt::AlignVCenter);
  avatar_line->addWidget(
      text_label(account_texts::kAvatarFormats, type_scale::kBody, palette::kSecondaryText, avatar_row), 0,
      Qt::AlignVCenter);
  avatar_line->addStretch(1);
  column->addWidget(section_card(account_texts::kAvatar, account_texts::kAvatarHint, avatar_row, this));

  auto* profile = new QWidget;
  QBoxLayout* profile_column = column_layout(profile, spacing::kXl);
  display_name_ = field_input("profile-display-name", false, text_message_of<app::msg::UsernameChanged>(), dispatch_,
                              nullptr);
  profile_column->addWidget(labelled_field(account_texts::kDisplayName, display_name_, profile));
  // The first and last name share one line. Both are added with stretch 1, so the extra width is
  // divided evenly between them.
  auto* names = new QHBoxLayout;
  names->setSpacing(spacing::kXl);
  first_name_ = field_input("profile-first-name", false, text_message_of<app::msg::FirstNameChanged>(), dispatch_,
                            nullptr);
  last_name_ = field_input("profile-last-name", false, text_message_of<app::msg::LastNameChanged>(), dispatch_,
                           nullptr);
  names->addWidget(labelled_field(account_texts::kFirstName, first_name_, profile), 1);
  names->addWidget(labelled_field(account_texts::kLastName, last_name_, profile), 1);
  profile_column->addLayout(names);
  auto* save_row = new QHBoxLayout;
  save_row->setSpacing(spacing::kXl);
  save_ = form_button(account_texts::kSave, message_of(app::msg::SaveProfile{}), true, false, dispatch_, profile);
  save_->setObjectName(QStringLiteral("save-profile"));
  profile_status_ = status_line(profile, "profile-status");
  save_row->addWidget(save_, 0, Qt::AlignVCenter);
  save_row->addWidget(profile_status_, 0, Qt::AlignVCenter);
  // The trailing stretch takes up the spare width and keeps the button and its status together at
  // the left. The password card ends its row the same way.
  save_row->addStretch(1);
  profile_column->addLayout(save_row);
  column->addWidget(section_card(account_texts::kProfile, account_texts::kProfileHint, profile, this));

  auto* password = new QWidget;
  QBoxLayout* password_column = column_layout(password, spacing::kXl);
  current_password_ = field_input("current-password", true, text_message_of<app::msg::CurrentPasswordChanged>(),
                                  dispatch_, nullptr);
  new_password_ =
      field_input("new-password", true, text_message_of<app::msg::NewPasswordChanged>(), dispatch_, nullptr);
  repeat_password_ =
      field_input("repeat-password", true, text_message_of<app::msg::RepeatPasswordChanged>(), dispatch_, nullptr);
  password_column->addWidget(labelled_field(account_texts::kCurrentPassword, current_password_, password));
  password_column->addWidget(labelled_field(account_texts::kNewPassword, new_password_, password));
  password_column->addWidget(labelled_field(account_texts::kRepeatPassword, repeat_password_, password));
  auto* change_row = new QHBoxLayout;
  change_row->setSpacing(spacing::kXl);
  change_ = form_button(account_texts::kChangePassword, message_of(app::msg::ChangePassword{}), true, false, dispatch_,
                        password);
  change_->setObjectName(QStringLiteral("change-password"));
  password_status_ = status_line(password, "password-status");
  change_row->addWidget(change_, 0, Qt::AlignVCenter);
  change_row->addWidget(password_status_, 0, Qt::AlignVCenter);
  change_row->addStretch(1);
  password_column->addLayout(change_row);
  column->addWidget(section_card(account_texts::kPassword, account_texts::kPasswordHint, password, this));
  column->addStretch(1);
}

// Rebuilds the avatar circle only when the picture or the name has changed. Pictures are compared
// by address, not by content, so a new picture is noticed when it arrives as a different object.
// The name counts too because avatar_circle receives it along with the picture. The avatar_built_
// flag forces the first build, when a missing picture and an empty name could otherwise look
// unchanged.
void AccountPage::show_avatar(const app::AppState& state) {
  const app::HomeState& home = state.home;
  if (avatar_built_ && avatar_picture_ == home.profile_avatar.get() && avatar_name_ == home.username_input) return;
  avatar_built_ = true;
  avatar_picture_ = home.profile_avatar.get();
  avatar_name_ = home.username_input;
  // deleteLater postpones the deletion until control is back in the event loop, so the old circle
  // is not destroyed in the middle of an event that may still involve it.
  if (avatar_ != nullptr) avatar_->deleteLater();
  avatar_ = avatar_circle(home.profile_avatar, home.username_input, 64, 29, avatar_button_);
  avatar_button_->layout()->addWidget(avatar_);
}

// Copies the state into the widgets and reads nothing back from them. The display name input and
// the avatar both use username_input, so a change of that value reaches both in the same pass.
void AccountPage::show_state(const app::AppState& state) {
  const app::HomeState& home = state.home;
  show_avatar(state);
  display_name_->show_value(home.username_input);
  first_name_->show_value(home.first_name_input);
  last_name_->show_value(home.last_name_input);
  current_password_->show_value(home.current_password_input);
  new_password_->show_value(home.new_password_input);
  repeat_password_->show_value(home.repeat_password_input);
  // The label and the enabled flag come from the same HomeState, so the button changes its wording
  // while the save is running and goes back when saving_profile is cleared. The password button
  // works alike.
  set_form_button(save_, home.saving_profile ? account_texts::kSaving : account_texts::kSave,
                  app::save_profile_enabled(home));
  set_form_button(change_, home.changing_password ? account_texts::kChanging : account_texts::kChangePassword,
                  app::change_password_enabled(home));
  show_status(profile_status_, home.profile_status);
  show_status(password_status_, home.password_status);
}

}  // namespace kavelo::desktop
