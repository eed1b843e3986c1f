#pragma once

#include <QStackedWidget>

namespace kavelo::app {
struct AppState;
}

namespace kavelo::desktop {

// The window's content: one page per sign-in state of the application (signing in by itself, the sign-in
// form, signed in), of which `show_state` shows the one the state names.
class RootWidget : public QStackedWidget {
  Q_OBJECT

 public:
  explicit RootWidget(QWidget* parent = nullptr);

  void show_state(const app::AppState& state);

  QWidget* signing_in_page() const { return signing_in_; }
  QWidget* sign_in_page() const { return sign_in_; }
  QWidget* signed_in_page() const { return signed_in_; }

 private:
  QWidget* signing_in_;
  QWidget* sign_in_;
  QWidget* signed_in_;
};

}  // namespace kavelo::desktop
