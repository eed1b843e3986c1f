#include "kavelo/desktop/widgets/tinted_icon.hpp"

#include <memory>
#include <string>
#include <unordered_map>

#include <QHash>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace kavelo::desktop {
namespace {

// The document is part of the key by its text, not its address: icons loaded at run time come and go, and
// a new document may take the place of a freed one.
struct IconKey {
  std::string_view document;  // points into the entry's own copy once stored
  QSize size;
  QRgb color;
  qreal ratio;
  bool operator==(const IconKey&) const = default;
};

struct IconKeyHash {
  std::size_t operator()(const IconKey& key) const {
    return qHashMulti(0, QByteArrayView(key.document.data(), static_cast<qsizetype>(key.document.size())),
                      key.size.width(), key.size.height(), key.color, key.ratio);
  }
};

struct CachedIcon {
  std::unique_ptr<const std::string> document;  // stable storage for the key's view
  QPixmap pixmap;
};

constexpr std::size_t kCacheLimit = 1024;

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
  static std::unordered_map<IconKey, CachedIcon, IconKeyHash> cache;
  const IconKey key{document, size, color.rgba(), device_pixel_ratio};
  if (const auto it = cache.find(key); it != cache.end()) return it->second.pixmap;
  if (cache.size() >= kCacheLimit) cache.clear();
  auto owned = std::make_unique<const std::string>(document);
  IconKey stored = key;
  stored.document = *owned;
  QPixmap pixmap = render_tinted_icon(document, size, color, device_pixel_ratio);
  cache.emplace(stored, CachedIcon{std::move(owned), pixmap});
  return pixmap;
}

IconView::IconView(std::string_view document, QSize size, const QColor& color, QWidget* parent)
    : QWidget(parent), document_(document), color_(color) {
  setFixedSize(size);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
}

void IconView::set_icon(std::string_view document, const QColor& color) {
  if (document == document_ && color == color_) return;
  document_ = document;
  color_ = color;
  update();
}

void IconView::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  painter.drawPixmap(0, 0, tinted_icon(document_, size(), color_, devicePixelRatioF()));
}

}  // namespace kavelo::desktop
