#pragma once

#include <string>
#include <string_view>

#include <QColor>
#include <QWidget>

class QPixmap;

namespace kavelo::desktop {

// The icon document drawn at `size` logical pixels for `device_pixel_ratio`, its white artwork multiplied
// by `color`. Cached per (document, size, colour, ratio): a view rebuilt on every message draws from the
// cache. A document the SVG reader refuses gives an empty, transparent picture.
QPixmap tinted_icon(std::string_view document, QSize size, const QColor& color, qreal device_pixel_ratio);

// Renders the document anew, bypassing the cache (what a cache miss costs).
QPixmap render_tinted_icon(std::string_view document, QSize size, const QColor& color, qreal device_pixel_ratio);

// A fixed-size widget showing one tinted icon; setting the same icon and colour again does nothing.
class IconView : public QWidget {
 public:
  IconView(std::string_view document, QSize size, const QColor& color, QWidget* parent = nullptr);
  void set_icon(std::string_view document, const QColor& color);
  std::string_view document() const { return document_; }
  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::string document_;  // its own copy: a document loaded at run time may go before the widget
  QColor color_;
};

}  // namespace kavelo::desktop
