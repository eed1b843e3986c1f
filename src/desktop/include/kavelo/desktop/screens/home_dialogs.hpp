#pragma once

#include <optional>
#include <string>

#include <QWidget>

#include "kavelo/app/view/home_rules.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class Backdrop;
class Card;
class PickList;
class StyledButton;
class TextInput;

// The one dialog of the home screen over a darkened backdrop: create board, import, create project, delete
// confirmation or rename. The dialog is built when it opens; while it stays open only its values change, so
// an input keeps its caret and focus while the user types.
class HomeDialogs {
 public:
  HomeDialogs(QWidget* overlay_parent, Dispatch dispatch);

  void show_state(const app::AppState& state);

  app::HomeDialog shown() const { return shown_; }
  Backdrop* backdrop() const { return backdrop_; }
  Card* card() const { return card_; }
  StyledButton* primary() const { return primary_; }
  TextInput* input() const { return input_; }

 private:
  void build(const app::AppState& state);

  QWidget* parent_;
  Dispatch dispatch_;
  app::HomeDialog shown_ = app::HomeDialog::None;
  std::string shown_variant_;  // what else fixes the dialog's build: the board to delete, board or project
  Backdrop* backdrop_ = nullptr;
  Card* card_ = nullptr;
  StyledButton* primary_ = nullptr;
  TextInput* input_ = nullptr;
  PickList* project_list_ = nullptr;
  PickList* visibility_list_ = nullptr;
  StyledButton* file_button_ = nullptr;
};

}  // namespace kavelo::desktop
