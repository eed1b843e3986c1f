#pragma once

#include <QWidget>

#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class Card;
class StyledButton;
class TextInput;

// The sign-in screen: the card on its gradient with the logo, the tagline and, by the state, "Вход…"
// while signing in by itself, the two sign-in methods, or the e-mail form; the error last, in red.
class SignInScreen : public QWidget {
 public:
  explicit SignInScreen(Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(const app::AppState& state);

  Card* card() const { return card_; }
  QWidget* methods() const { return methods_; }
  QWidget* email_form() const { return email_form_; }
  TextInput* email_input() const { return email_; }
  TextInput* password_input() const { return password_; }
  StyledButton* submit_button() const { return submit_; }
  QLabel* signing_in_text() const { return signing_in_; }
  QLabel* error_text() const { return error_; }

 private:
  Card* card_;
  QLabel* signing_in_;
  QWidget* methods_;
  QWidget* email_form_;
  TextInput* email_;
  TextInput* password_;
  StyledButton* submit_;
  QLabel* submit_label_;
  QLabel* error_;
};

}  // namespace kavelo::desktop
