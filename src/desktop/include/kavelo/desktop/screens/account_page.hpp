#pragma once

#include <string>

#include <QWidget>

#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;
class QBoxLayout;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class StyledButton;
class TextInput;

// The account page, 680 wide: the avatar, the profile and the password sections. Built once; each
// `show_state` sets the inputs' values, the buttons' labels and enabled flags, and the status lines.
class AccountPage : public QWidget {
 public:
  explicit AccountPage(Dispatch dispatch, QWidget* parent = nullptr);

  void show_state(const app::AppState& state);

  StyledButton* save_button() const { return save_; }
  StyledButton* password_button() const { return change_; }
  QLabel* profile_status() const { return profile_status_; }
  QLabel* password_status() const { return password_status_; }
  QWidget* avatar() const { return avatar_; }
  TextInput* display_name_input() const { return display_name_; }
  TextInput* new_password_input() const { return new_password_; }

 private:
  void show_avatar(const app::AppState& state);

  Dispatch dispatch_;
  StyledButton* avatar_button_;
  QWidget* avatar_ = nullptr;
  const void* avatar_picture_ = nullptr;
  std::string avatar_name_;
  bool avatar_built_ = false;
  TextInput* display_name_;
  TextInput* first_name_;
  TextInput* last_name_;
  TextInput* current_password_;
  TextInput* new_password_;
  TextInput* repeat_password_;
  StyledButton* save_;
  StyledButton* change_;
  QLabel* profile_status_;
  QLabel* password_status_;
};

}  // namespace kavelo::desktop
