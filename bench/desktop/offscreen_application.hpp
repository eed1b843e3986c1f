#pragma once

#include <QApplication>

namespace kavelo::bench {

// The one application of a widget benchmark, on the offscreen platform unless the caller chose one, so the
// benchmarks run without a display. It is never destroyed: as a function-local static it went at exit after
// Qt's own globals had, and took the benchmark down with a crash once every figure was printed.
inline QApplication& offscreen_application(const char* name) {
  static int argc = 1;
  static char* argv[] = {const_cast<char*>(name), nullptr};
  static const bool platform = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
  }();
  (void)platform;
  static QApplication* const app = new QApplication(argc, argv);
  return *app;
}

}  // namespace kavelo::bench
