/*
 * A widget that takes the whole application state through `show_state` and is given a `Dispatch`
 * at construction as its way to send messages out. Private steps cover the account block, the
 * account menu and the two context menus, while the page body and the dialogs have classes of
 * their own. The `*_shown_` members remember what a part last showed, so a later state can be
 * compared with it.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QWidget>

#include "kavelo/app/state/records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QLabel;
class QScrollArea;
class QBoxLayout;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class BoardsPages;
class Card;
class HomeDialogs;
class StyledButton;
class TextInput;

// The home tab: the sidebar (logo, page navigation, account block), the search bar and the scrolling page,
// with the account menu, the board and project context menus and one dialog over them, in that order.
class HomeScreen : public QWidget {
 public:
  explicit HomeScreen(Dispatch dispatch, QWidget* parent = nullptr);
  ~HomeScreen() override;

  void show_state(const app::AppState& state);

  BoardsPages* pages() const { return pages_; }
  QWidget* search_field() const { return search_field_; }
  TextInput* search_input() const { return search_; }
  StyledButton* account_button() const { return account_button_; }
  const std::vector<StyledButton*>& nav_items() const { return nav_; }
  QWidget* account_menu() const { return account_menu_; }
  // The card itself, not the layer that holds it; null until a menu has been made, so callers must
  // check it.
  Card* board_menu() const { return board_menu_card_; }
  Card* project_menu() const { return project_menu_card_; }
  // `HomeDialogs` is not a QWidget, so Qt's parent ownership does not cover it, unlike child
  // widgets.
  HomeDialogs& dialogs() const { return *dialogs_; }
  QScrollArea* scroll_area() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The defaulted equality compares every field, so the same id at another position, or with
  // `favorite` flipped, counts as different. A field added here joins the comparison by itself.
  struct MenuShown {
    std::string id;
    std::string title;
    app::Point position;
    bool favorite = false;
    std::optional<app::Size> window;
    friend bool operator==(const MenuShown&, const MenuShown&) = default;
  };

  void show_account_block(const app::AppState& state);
  void show_account_menu(const app::AppState& state);
  void show_board_menu(const app::AppState& state);
  void show_project_menu(const app::AppState& state);
  QWidget* menu_layer(MessageFactory backdrop_message, Card* card, app::Point origin);
  void place_layers();

  Dispatch dispatch_;
  std::vector<StyledButton*> nav_;
  StyledButton* account_button_;
  // The untyped pointer serves only as an identity: it owns nothing and cannot be read through.
  std::optional<std::pair<std::string, const void*>> account_shown_;
  QWidget* search_field_;
  TextInput* search_;
  QScrollArea* scroll_;
  BoardsPages* pages_;
  QWidget* account_menu_ = nullptr;
  std::optional<std::pair<std::string, std::string>> account_menu_shown_;
  QWidget* board_menu_ = nullptr;
  Card* board_menu_card_ = nullptr;
  // Empty compares unequal to every held value, so a first menu always counts as a change.
  std::optional<MenuShown> board_menu_shown_;
  QWidget* project_menu_ = nullptr;
  Card* project_menu_card_ = nullptr;
  std::optional<MenuShown> project_menu_shown_;
  HomeDialogs* dialogs_;
};

}  // namespace kavelo::desktop
