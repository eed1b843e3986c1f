#pragma once

#include <functional>

#include <QStackedWidget>

#include "kavelo/app/view/board_screen_rules.hpp"

#include "kavelo/desktop/widgets/dispatch.hpp"

class QStackedWidget;

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

class Backdrop;
class BoardScreen;
class HomeScreen;
class ShareDialog;
class SignInScreen;
class TabStrip;

// The window's content: one page per sign-in state of the application (signing in by itself, the sign-in
// form, signed in), of which `show_state` shows the one the state names. Signed in, the page is the tab
// strip over the home screen or the board screen, with the share dialog over both while it is open.
class RootWidget : public QStackedWidget {
  Q_OBJECT

 public:
  explicit RootWidget(QWidget* parent = nullptr);

  // Where the screens' messages go; until it is set they are dropped.
  void set_dispatch(Dispatch dispatch) { dispatch_ = std::move(dispatch); }
  // What the board screen reads of the board side on each pass; until it is set, no board is ready.
  using BoardReader = std::function<app::BoardScreenInputs(const app::AppState&)>;
  void set_board_reader(BoardReader reader) { board_reader_ = std::move(reader); }
  void show_state(const app::AppState& state);
  // Puts the board canvas on the board page, filling it; while a board tab is shown a refresh asks the
  // canvas for a frame when the frame rule says the board needs one (always without a rule).
  void set_board_canvas(QWidget* canvas);
  using BoardFrameRule = std::function<bool()>;
  void set_board_frame_rule(BoardFrameRule rule) { board_frame_rule_ = std::move(rule); }
  QWidget* board_canvas() const { return board_canvas_; }

  QWidget* signing_in_page() const { return signing_in_; }
  QWidget* sign_in_page() const { return sign_in_; }
  QWidget* signed_in_page() const { return signed_in_; }
  SignInScreen* sign_in_screen() const { return sign_in_screen_; }
  SignInScreen* signing_in_screen() const { return signing_in_screen_; }
  TabStrip* tab_strip() const { return tab_strip_; }
  HomeScreen* home_screen() const { return home_; }
  BoardScreen* board_screen() const { return board_; }
  QStackedWidget* content() const { return content_; }
  Backdrop* share_overlay() const { return share_overlay_; }
  ShareDialog* share_dialog() const { return share_dialog_; }

 private:
  Dispatch dispatch_;
  BoardReader board_reader_;
  BoardFrameRule board_frame_rule_;
  QWidget* signing_in_;
  QWidget* sign_in_;
  QWidget* signed_in_;
  SignInScreen* signing_in_screen_;
  SignInScreen* sign_in_screen_;
  TabStrip* tab_strip_;
  QStackedWidget* content_;
  HomeScreen* home_;
  BoardScreen* board_;
  QWidget* board_canvas_ = nullptr;
  Backdrop* share_overlay_;
  ShareDialog* share_dialog_;
};

}  // namespace kavelo::desktop
