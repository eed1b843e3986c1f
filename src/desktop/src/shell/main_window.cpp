#include "kavelo/desktop/shell/main_window.hpp"

#include <algorithm>
#include <cmath>

#include "kavelo/app/shell/startup.hpp"
#include "kavelo/desktop/shell/root_widget.hpp"

namespace kavelo::desktop {

namespace {

// Qt sizes windows in whole logical pixels, none larger than its limit.
int window_side(float side) {
  return static_cast<int>(std::lround(std::min<double>(side, QWIDGETSIZE_MAX)));
}

}  // namespace

MainWindow::MainWindow(app::Size size, QWidget* parent) : QMainWindow(parent), root_(new RootWidget(this)) {
  setWindowTitle(QString::fromUtf8(app::window_title.data(), static_cast<qsizetype>(app::window_title.size())));
  setCentralWidget(root_);
  resize(window_side(size.width), window_side(size.height));
}

}  // namespace kavelo::desktop
