// One QApplication for every widget test, on the offscreen platform when none is set.
#include <QApplication>

#include <gtest/gtest.h>

#include "kavelo/desktop/shell/embedded_assets.hpp"

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // As the program does at start: a font matched before the program's faces are in keeps that match, so a
  // test that drew text earlier in the same process would change what a later golden shows.
  kavelo::desktop::register_embedded_fonts();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
