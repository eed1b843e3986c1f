/*
 * Paints the rounded box with background and border that cards, backdrops and buttons share, and
 * provides the button that uses it. A button works out its status from Qt's own widget state, and
 * a click goes through send_message with whatever message is set at that moment.
 */
#include "kavelo/desktop/widgets/styled_button.hpp"

#include <algorithm>
#include <cmath>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "kavelo/app/board/hex_color.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;

}  // namespace

QPainterPath rounded_path(const QRectF& r, const theme::CornerRadii& radii) {
  // No radius may pass half the shorter side, or neighbouring corners would overlap: in a 100 by
  // 40 box a radius of 50 becomes 20.
  const qreal limit = std::min(r.width(), r.height()) / 2.0;
  const auto clamp = [limit](float radius) { return std::clamp<qreal>(radius, 0.0, limit); };
  const qreal tl = clamp(radii.top_left), tr = clamp(radii.top_right);
  const qreal br = clamp(radii.bottom_right), bl = clamp(radii.bottom_left);
  QPainterPath path;
  path.moveTo(r.left() + tl, r.top());
  path.lineTo(r.right() - tr, r.top());
  // The outline runs clockwise from the top left. Qt counts arc angles anticlockwise from three
  // o'clock, so each corner sweeps -90.
  path.arcTo(QRectF(r.right() - 2 * tr, r.top(), 2 * tr, 2 * tr), 90, -90);
  path.lineTo(r.right(), r.bottom() - br);
  path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
  path.lineTo(r.left() + bl, r.bottom());
  path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
  path.lineTo(r.left(), r.top() + tl);
  path.arcTo(QRectF(r.left(), r.top(), 2 * tl, 2 * tl), 180, -90);
  path.closeSubpath();
  return path;
}

namespace {

// The angle is read as CSS reads it: 0 points up and angles turn clockwise; the gradient line is as long
// as the rectangle's extent along that direction.
QBrush gradient_brush(const theme::LinearGradient& g, const QRectF& r) {
  // The y axis points down on screen, hence the minus on the cosine. An angle of π/2 gives the
  // direction (1, 0) and half the width, so the gradient runs from the left edge to the right.
  const qreal dx = std::sin(g.angle_radians), dy = -std::cos(g.angle_radians);
  const qreal half = (std::abs(r.width() * dx) + std::abs(r.height() * dy)) / 2.0;
  const QPointF centre = r.center();
  QLinearGradient gradient(centre - QPointF(dx, dy) * half, centre + QPointF(dx, dy) * half);
  for (const theme::GradientStop& stop : g.stops) gradient.setColorAt(stop.offset, to_qcolor(stop.color));
  return QBrush(gradient);
}

QBrush background_brush(const theme::Background& background, const QRectF& r) {
  if (const auto* color = std::get_if<theme::Color>(&background)) return QBrush(to_qcolor(*color));
  return gradient_brush(std::get<theme::LinearGradient>(background), r);
}

}  // namespace

void paint_box(QPainter& painter, const QRectF& rect, const std::optional<theme::Background>& background,
               const theme::Border& border, bool snap) {
  QRectF r = rect;
  // Grows the box outwards to whole coordinates, so that its straight edges stay sharp under
  // antialiasing.
  if (snap) r = QRectF(rect.toAlignedRect());
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (background) painter.fillPath(rounded_path(r, border.radius), background_brush(*background, r));
  if (border.width > 0.0F && border.color.a > 0.0F) {
    // A pen paints half its width on either side of the path. Moving the path in by that half
    // keeps the border inside the box, and the radii shrink with it so the outer corners still
    // match the background: width 2 and radius 8 stroke a path of radius 7.
    const qreal inset = border.width / 2.0;
    theme::CornerRadii inner = border.radius;
    for (float* radius : {&inner.top_left, &inner.top_right, &inner.bottom_right, &inner.bottom_left}) {
      *radius = std::max(0.0F, *radius - static_cast<float>(inset));
    }
    QPen pen(to_qcolor(border.color), border.width);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.strokePath(rounded_path(r.adjusted(inset, inset, -inset, -inset), inner), pen);
  }
}

QColor parse_hex_color_opaque(std::string_view text) { return to_qcolor(app::parse_hex_color(text)); }

StyledButton::StyledButton(StyleFunction style, Dispatch dispatch, QWidget* parent)
    : QAbstractButton(parent), style_(std::move(style)), dispatch_(std::move(dispatch)) {
  setAttribute(Qt::WA_Hover, true);  // repaint when the pointer enters or leaves
  setCursor(Qt::PointingHandCursor);
  // The message is read at click time, so set_message needs no new connection; until one is set, a
  // click sends nothing.
  connect(this, &QAbstractButton::clicked, this, [this] { send_message(dispatch_, message_); });
}

void StyledButton::set_style(StyleFunction style) {
  style_ = std::move(style);
  update();
}

void StyledButton::set_message(MessageFactory message) { message_ = std::move(message); }

// The order matters, as several states can hold at once: a disabled button under the pointer is
// Disabled, and a held one is Pressed rather than Hovered.
theme::ButtonStatus StyledButton::status() const {
  if (!isEnabled()) return theme::ButtonStatus::Disabled;
  if (isDown()) return theme::ButtonStatus::Pressed;
  if (underMouse()) return theme::ButtonStatus::Hovered;
  return theme::ButtonStatus::Active;
}

void StyledButton::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const theme::ButtonStyle style = current_style();
  paint_box(painter, QRectF(rect()), style.background, style.border, style.snap);
}

}  // namespace kavelo::desktop
