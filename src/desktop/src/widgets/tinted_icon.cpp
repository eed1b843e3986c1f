#include "kavelo/desktop/widgets/tinted_icon.hpp"

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kavelo::desktop {
namespace {

struct IconKey {
  const char* data;  // documents are constants: their address and length identify them
  qsizetype length;
  QSize size;
  QRgb color;
  qreal ratio;
  bool operator==(const IconKey&) const = default;
};

size_t qHash(const IconKey& key, size_t seed = 0) {
  return qHashMulti(seed, reinterpret_cast<quintptr>(key.data), key.length, key.size.width(), key.size.height(),
                    key.color, key.ratio);
}

constexpr qsizetype kCacheLimit = 1024;

}  // namespace

QPixmap render_tinted_icon(std::string_view document, QSize size, const QColor& color, qreal device_pixel_ratio) {
  const QSize pixels = size * device_pixel_ratio;
  QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer renderer(QByteArray::fromRawData(document.data(), static_cast<qsizetype>(document.size())));
  if (renderer.isValid()) {
    QPainter painter(&image);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(pixels)));
    // White artwork × colour: the artwork's coverage keeps, its colour becomes the tint.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
  }
  QPixmap pixmap = QPixmap::fromImage(std::move(image));
  pixmap.setDevicePixelRatio(device_pixel_ratio);
  return pixmap;
}

QPixmap tinted_icon(std::string_view document, QSize size, const QColor& color, qreal device_pixel_ratio) {
  static QHash<IconKey, QPixmap> cache;
  const IconKey key{document.data(), static_cast<qsizetype>(document.size()), size, color.rgba(), device_pixel_ratio};
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  if (cache.size() >= kCacheLimit) cache.clear();
  return *cache.insert(key, render_tinted_icon(document, size, color, device_pixel_ratio));
}

IconView::IconView(std::string_view document, QSize size, const QColor& color, QWidget* parent)
    : QWidget(parent), document_(document), color_(color) {
  setFixedSize(size);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void IconView::set_icon(std::string_view document, const QColor& color) {
  if (document.data() == document_.data() && document.size() == document_.size() && color == color_) return;
  document_ = document;
  color_ = color;
  update();
}

void IconView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, tinted_icon(document_, size(), color_, devicePixelRatioF()));
}

}  // namespace kavelo::desktop
