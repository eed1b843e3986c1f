#pragma once

#include <QMainWindow>

#include "kavelo/app/state/records.hpp"

namespace kavelo::desktop {

class RootWidget;

// The program's one window, titled "Kavelo", with the root widget as its content.
class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(app::Size size, QWidget* parent = nullptr);

  RootWidget& root() const { return *root_; }

  // Moves the keyboard focus along the window's focus chain; false when nothing can take it.
  bool move_focus(bool next) { return focusNextPrevChild(next); }

 private:
  RootWidget* root_;
};

}  // namespace kavelo::desktop
