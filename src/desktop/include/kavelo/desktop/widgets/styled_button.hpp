#pragma once

#include <functional>

#include <QAbstractButton>

#include "kavelo/app/theme/style_records.hpp"
#include "kavelo/desktop/widgets/dispatch.hpp"

class QPainter;
class QPainterPath;
class QRectF;

namespace kavelo::desktop {

// A button painted from a style function of the theme: the function is asked for the whole record at
// the current status on every paint. Its content is whatever layout the builder gives it; the layout's
// margins are the padding. A press sends the button's message.
class StyledButton : public QAbstractButton {
 public:
  using StyleFunction = std::function<app::theme::ButtonStyle(app::theme::ButtonStatus)>;

  StyledButton(StyleFunction style, Dispatch dispatch, QWidget* parent = nullptr);

  void set_style(StyleFunction style);
  void set_message(MessageFactory message);
  app::theme::ButtonStatus status() const;
  app::theme::ButtonStyle current_style() const { return style_(status()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  StyleFunction style_;
  Dispatch dispatch_;
  MessageFactory message_;
};

// The outline of a rectangle with per-corner radii; a radius beyond half the shorter side is drawn as half of it.
QPainterPath rounded_path(const QRectF& rect, const app::theme::CornerRadii& radii);

// Paints a background and border of a style record into `rect`: per-corner radii, a radius beyond half the
// shorter side clamped to it (pills), the border inside the rectangle.
void paint_box(QPainter& painter, const QRectF& rect, const std::optional<app::theme::Background>& background,
               const app::theme::Border& border, bool snap);

}  // namespace kavelo::desktop
