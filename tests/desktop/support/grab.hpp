#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace kavelo::test {

// The widget and its children drawn on a transparent picture: what it paints itself, without a window
// background under it.
QImage render_transparent(QWidget& widget);

struct GoldenResult {
  bool matches = false;
  QString message;  // why not, with the paths of the picture taken and of the difference
};

// Compares `actual` with the PNG golden `name` under tests/fixtures/desktop/golden: every channel of every
// pixel within `tolerance`. On a mismatch the picture taken and a difference picture (the pixels beyond the
// tolerance in red) are kept under the build's test output folder. With KAVELO_UPDATE_GOLDENS=1 the golden
// is written from `actual` instead.
GoldenResult compare_with_golden(const QImage& actual, const QString& name, int tolerance = 8);

}  // namespace kavelo::test
