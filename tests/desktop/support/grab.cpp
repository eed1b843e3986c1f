/*
 * Draws widgets into pictures and compares pictures with stored PNG goldens. compare_with_golden
 * either rewrites the golden or checks size and then pixels, leaving its evidence in the output
 * folder for whoever reads the failure message.
 */
#include "desktop/support/grab.hpp"

#include <algorithm>
#include <cstdlib>

#include <QDir>
#include <QPainter>
#include <QWidget>

namespace kavelo::test {
namespace {

QString golden_path(const QString& name) {
  return QStringLiteral(KAVELO_FIXTURES_DIR "/desktop/golden/") + name + QStringLiteral(".png");
}

// Creates the folder first, because QImage::save does not make missing directories.
QString output_path(const QString& file) {
  const QString dir = QStringLiteral(KAVELO_TEST_OUTPUT_DIR "/desktop");
  QDir().mkpath(dir);
  return dir + QLatin1Char('/') + file;
}

// The largest difference over the four channels, not their sum: (255, 10, 0, 255) against (250,
// 22, 0, 255) gives 12.
int channel_difference(QRgb a, QRgb b) {
  return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)),
                   std::abs(qAlpha(a) - qAlpha(b))});
}

}  // namespace

QImage render_transparent(QWidget& widget) {
  QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  // DrawWindowBackground is left out of the flags, as it would fill the transparent picture.
  widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

GoldenResult compare_with_golden(const QImage& taken, const QString& name, int tolerance) {
  const QImage actual = taken.convertToFormat(QImage::Format_ARGB32);
  if (qEnvironmentVariableIntValue("KAVELO_UPDATE_GOLDENS") == 1) {
    QDir().mkpath(QFileInfo(golden_path(name)).absolutePath());
    const bool saved = actual.save(golden_path(name), "PNG");
    return {saved, saved ? QString() : QStringLiteral("could not write ") + golden_path(name)};
  }
  // A missing file gives a null image. That is checked only after the taken picture is saved, so a
  // new test still leaves one to look at.
  const QImage golden = QImage(golden_path(name)).convertToFormat(QImage::Format_ARGB32);
  const QString actual_file = output_path(name + QStringLiteral(".actual.png"));
  actual.save(actual_file, "PNG");
  if (golden.isNull()) return {false, QStringLiteral("no golden at ") + golden_path(name)};
  // The pixel loop takes its coordinates from `actual`, so both pictures must have the same size
  // by then.
  if (golden.size() != actual.size()) {
    return {false, QStringLiteral("size %1x%2, golden %3x%4; taken: %5")
                       .arg(actual.width())
                       .arg(actual.height())
                       .arg(golden.width())
                       .arg(golden.height())
                       .arg(actual_file)};
  }
  QImage diff(actual.size(), QImage::Format_ARGB32);
  diff.fill(Qt::white);
  int beyond = 0;
  int worst = 0;
  for (int y = 0; y < actual.height(); ++y) {
    for (int x = 0; x < actual.width(); ++x) {
      const int d = channel_difference(actual.pixel(x, y), golden.pixel(x, y));
      worst = std::max(worst, d);
      if (d > tolerance) {
        ++beyond;
        diff.setPixel(x, y, qRgb(255, 0, 0));
      }
    }
  }
  if (beyond == 0) return {true, {}};
  const QString diff_file = output_path(name + QStringLiteral(".diff.png"));
  diff.save(diff_file, "PNG");
  // Both paths go into one arg call, so a percent sign in the first is not taken for a
  // placeholder.
  return {false, QStringLiteral("%1 pixels beyond %2 (worst %3); taken: %4; difference: %5")
                     .arg(beyond)
                     .arg(tolerance)
                     .arg(worst)
                     .arg(actual_file, diff_file)};
}

}  // namespace kavelo::test
