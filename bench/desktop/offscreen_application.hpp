#pragma once

#include <QApplication>

namespace kavelo::bench {

// The one application of a widget benchmark, on the offscreen platform unless the caller chose one, so the
// benchmarks run without a display.
inline QApplication& offscreen_application(const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static const bool platform = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }();
  (void)platform;
  static QApplication app(argc, argv);
  return app;
}

}  // namespace kavelo::bench
