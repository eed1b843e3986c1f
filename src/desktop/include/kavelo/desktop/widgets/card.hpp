#pragma once

#include <QImage>
#include <QWidget>

#include "kavelo/app/theme/style_records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QVBoxLayout;

namespace kavelo::desktop {

// The shadow of a card of `size` with `radii`: its colour over a blurred mask of the card's shape, as large as
// the card plus the room the blur needs on every side (the offset is not in it). Cached per (size, radii,
// blur, colour, device pixel ratio): cards are repainted far more often than they change size.
QImage card_shadow(QSize size, const app::theme::CornerRadii& radii, const app::theme::Shadow& shadow,
                   qreal device_pixel_ratio);
// The same, always computed anew (what a cache miss costs).
QImage render_card_shadow(QSize size, const app::theme::CornerRadii& radii, const app::theme::Shadow& shadow,
                          qreal device_pixel_ratio);
// How far a blur of `blur_radius` spreads beyond the shape, in whole logical pixels.
int shadow_spread(float blur_radius);

// A container painted from a container style. The widget is larger than the card by a transparent margin
// that holds the shadow; `card_rect` is the card itself. Presses on the card are taken so that they never
// reach a backdrop or the board under it; presses in the shadow margin pass through.
class Card : public QWidget {
 public:
  explicit Card(app::theme::ContainerStyle style, QWidget* parent = nullptr);

  void set_style(const app::theme::ContainerStyle& style);
  const app::theme::ContainerStyle& card_style() const { return style_; }
  // Padding inside the card, around the content layout.
  void set_padding(int top, int right, int bottom, int left);
  void set_padding(int all) { set_padding(all, all, all, all); }
  // Fixes the card's own width (the shadow margin comes on top).
  void set_card_width(int width);
  QMargins shadow_margins() const;
  QRect card_rect() const;
  // The column of the card's content.
  QVBoxLayout* content() const { return content_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void refresh_margins();

  app::theme::ContainerStyle style_;
  QMargins padding_;
  QVBoxLayout* content_;
};

// A layer over the whole of its parent, painted in a backdrop style, that centres its content (a card). A
// press on the backdrop itself, not on the card, sends its cancel message.
class Backdrop : public QWidget {
 public:
  Backdrop(app::theme::ContainerStyle style, MessageFactory cancel, Dispatch dispatch, QWidget* parent);

  // Puts `content` in the middle; the previous content, if any, is deleted.
  void set_content(QWidget* content);
  QWidget* content_widget() const { return content_widget_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;

 private:
  app::theme::ContainerStyle style_;
  MessageFactory cancel_;
  Dispatch dispatch_;
  QWidget* content_widget_ = nullptr;
};

}  // namespace kavelo::desktop
