// Draws the wordmark and the loading animation of the desktop shell, and the GIF fixtures of its tests.
#include <cmath>
#include <cstdio>

#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QPainterPath>

#include "gif_writer.hpp"

namespace {

constexpr QRgb kViolet = qRgb(0x7A, 0x5C, 0xF0);
constexpr QRgb kInk = qRgb(0x1A, 0x1C, 0x20);

// Reads a written GIF back and compares every frame's indices through the table with what was drawn.
bool reads_back(const QByteArray& gif, int width, const std::array<QRgb, 256>& colours,
                const std::vector<GifFrame>& frames) {
  QBuffer buffer;
  buffer.setData(gif);
  QImageReader reader(&buffer, "gif");
  for (const GifFrame& frame : frames) {
    const QImage image = reader.read();
    if (image.isNull()) return false;
    for (std::size_t i = 0; i < frame.indices.size(); ++i) {
      const int x = static_cast<int>(i % static_cast<std::size_t>(width)), y = static_cast<int>(i / static_cast<std::size_t>(width));
      if ((image.pixel(x, y) & 0xFFFFFF) != (colours[frame.indices[i]] & 0xFFFFFF)) return false;
    }
  }
  return true;
}

bool save(const QString& path, const QByteArray& bytes) {
  if (bytes.isEmpty()) return false;
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
    std::fprintf(stderr, "brand-assets: cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

// A violet rounded square holding three white strokes (a board with notes), then the name in Roboto bold.
QImage wordmark() {
  QImage image(432, 120, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath tile;
  tile.addRoundedRect(QRectF(8, 12, 96, 96), 24, 24);
  painter.fillPath(tile, QColor(kViolet));
  painter.setPen(QPen(Qt::white, 9, Qt::SolidLine, Qt::RoundCap));
  painter.drawLine(QPointF(32, 42), QPointF(80, 42));
  painter.drawLine(QPointF(32, 60), QPointF(68, 60));
  painter.drawLine(QPointF(32, 78), QPointF(56, 78));
  QFont font(QStringLiteral("Roboto"));
  font.setWeight(QFont::Bold);
  font.setPixelSize(76);
  painter.setFont(font);
  painter.setPen(QColor(kInk));
  painter.drawText(QRectF(124, 0, 308, 120), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("kavelo"));
  return image;
}

// Colours from white to violet: index i is violet at i / 255 over white.
std::array<QRgb, 256> white_to_violet() {
  std::array<QRgb, 256> colours{};
  for (int i = 0; i < 256; ++i) {
    const auto mix = [i](int c) { return 255 + (c - 255) * i / 255; };
    colours[static_cast<std::size_t>(i)] = qRgb(mix(qRed(kViolet)), mix(qGreen(kViolet)), mix(qBlue(kViolet)));
  }
  return colours;
}

// Coverage of a painting (alpha) as colour indices of the white-to-violet table.
std::vector<std::uint8_t> coverage_indices(const QImage& alpha) {
  std::vector<std::uint8_t> indices;
  indices.reserve(static_cast<std::size_t>(alpha.width()) * alpha.height());
  for (int y = 0; y < alpha.height(); ++y) {
    const uchar* row = alpha.constScanLine(y);
    for (int x = 0; x < alpha.width(); ++x) indices.push_back(row[x]);
  }
  return indices;
}

// Twelve dots on a ring, the lit one moving clockwise, with a fading tail; off the canvas centre so that the
// player's crop has work to do.
QByteArray loading_animation() {
  constexpr int kWidth = 200, kHeight = 140, kDots = 12;
  std::vector<GifFrame> frames;
  for (int frame = 0; frame < kDots; ++frame) {
    QImage alpha(kWidth, kHeight, QImage::Format_Alpha8);
    alpha.fill(0);
    QPainter painter(&alpha);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    for (int dot = 0; dot < kDots; ++dot) {
      const double angle = 2.0 * M_PI * dot / kDots;
      const int age = (frame - dot + kDots) % kDots;
      painter.setBrush(QColor(0, 0, 0, std::max(40, 255 - age * 30)));
      painter.drawEllipse(QPointF(90 + 30 * std::sin(angle), 64 - 30 * std::cos(angle)), 6, 6);
    }
    painter.end();
    frames.push_back(GifFrame{coverage_indices(alpha), 8});
  }
  QByteArray gif = write_gif(kWidth, kHeight, white_to_violet(), frames);
  if (!reads_back(gif, kWidth, white_to_violet(), frames)) {
    std::fprintf(stderr, "brand-assets: the loading animation does not read back as drawn\n");
    return {};
  }
  return gif;
}

// 20 × 12, content touching the left edge; delays of 0 and 1 hundredth.
QByteArray edge_fixture() {
  std::vector<std::uint8_t> first(20 * 12, 0), second(20 * 12, 0);
  for (int y = 4; y <= 7; ++y) {
    for (int x = 0; x <= 3; ++x) first[static_cast<std::size_t>(y * 20 + x)] = 255;
  }
  second[static_cast<std::size_t>(5 * 20 + 2)] = 255;
  return write_gif(20, 12, white_to_violet(), {GifFrame{first, 0}, GifFrame{second, 1}});
}

QByteArray white_fixture() { return write_gif(8, 8, white_to_violet(), {GifFrame{std::vector<std::uint8_t>(64, 0), 5}}); }

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "usage: brand-assets <asset folder> <fixture folder>\n");
    return 2;
  }
  const QString assets = QString::fromLocal8Bit(argv[1]);
  const QString fixtures = QString::fromLocal8Bit(argv[2]);
  const bool ok = wordmark().save(assets + QStringLiteral("/wordmark.png"), "PNG") &&
                  save(assets + QStringLiteral("/loading.gif"), loading_animation()) &&
                  save(fixtures + QStringLiteral("/edge_content.gif"), edge_fixture()) &&
                  save(fixtures + QStringLiteral("/all_white.gif"), white_fixture());
  return ok ? 0 : 1;
}
