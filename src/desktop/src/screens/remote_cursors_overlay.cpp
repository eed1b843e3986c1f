/*
 * Draws the other participants' cursors, each an arrow with an optional name pill, on a
 * transparent layer that lets mouse events through. show_snapshot stores the latest snapshot and
 * asks for a repaint only when the label list or its visibility changed; paintEvent then draws
 * from the stored snapshot.
 */
#include "kavelo/desktop/screens/remote_cursors_overlay.hpp"

#include <algorithm>

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace kavelo::desktop {
namespace {

// A missing visibility flag counts as visible, while a missing snapshot or label list counts as
// hidden. Callers may use the list without a null check once this returns true.
bool cursors_shown(const app::BoardSnapshot* snapshot) {
  return snapshot != nullptr && snapshot->remote_cursors_visible.value_or(true) && snapshot->cursor_labels != nullptr;
}

QFont label_font() {
  QFont font;
  font.setPixelSize(12);
  return font;
}

// The label's position is the tip of the arrow, and everything else is offset from it. A label
// without a name gets the arrow alone.
void paint_cursor(QPainter& painter, const app::RemoteCursorLabel& label, const QFont& font,
                  const QFontMetricsF& metrics) {
  const QColor colour(label.color[0], label.color[1], label.color[2]);
  const qreal x = label.x;
  const qreal y = label.y;
  QPainterPath arrow;
  arrow.moveTo(x, y);
  arrow.lineTo(x + 13.1, y + 9.7);
  arrow.lineTo(x + 5.6, y + 9.7);
  arrow.lineTo(x + 1.9, y + 16.2);
  arrow.closeSubpath();
  // The white rim first, then the fill over its inner half.
  painter.strokePath(arrow, QPen(Qt::white, 3.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.fillPath(arrow, colour);
  if (label.name.empty()) return;
  const QString name = QString::fromStdString(label.name);
  // The 22 pixels are 11 on each side of the name. A name 40 wide gives a pill of 62 from x + 11
  // to x + 73, with text from x + 22 to x + 62.
  const qreal width = metrics.horizontalAdvance(name) + 22.0;
  // 9 is half the pill's height of 18, which makes its ends round; a pill narrower than 18 would
  // use half its width instead.
  const qreal radius = std::min(width / 2.0, 9.0);
  QPainterPath pill;
  pill.addRoundedRect(QRectF(x + 11.0, y + 16.0, width, 18.0), radius, radius);
  painter.fillPath(pill, colour);
  painter.setFont(font);
  painter.setPen(Qt::white);
  // Line height 1.2 at 12 px: a 14.4-px line whose top sits at y + 19.
  painter.drawText(QRectF(x + 22.0, y + 19.0, width, 14.4), Qt::AlignLeft | Qt::AlignVCenter, name);
}

}  // namespace

void paint_remote_cursors(QPainter& painter, QSizeF bounds, const app::BoardSnapshot* snapshot) {
  if (bounds.width() < 1.0 || bounds.height() < 1.0) return;
  if (!cursors_shown(snapshot)) return;
  // Copied out first: the list is drawn as it was when the pass began.
  const std::shared_ptr<const std::vector<app::RemoteCursorLabel>> labels = snapshot->cursor_labels;
  // Font and metrics are made once per pass and shared by all labels.
  const QFont font = label_font();
  const QFontMetricsF metrics(font);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  for (const app::RemoteCursorLabel& label : *labels) paint_cursor(painter, label, font, metrics);
  painter.restore();
}

RemoteCursorsOverlay::RemoteCursorsOverlay(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("remote-cursors"));
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  setAttribute(Qt::WA_NoSystemBackground, true);
  setAttribute(Qt::WA_TranslucentBackground, true);
  setFocusPolicy(Qt::NoFocus);
}

void RemoteCursorsOverlay::show_snapshot(const app::Shared<app::BoardSnapshot>& snapshot) {
  snapshot_ = snapshot;
  // The publisher hands the same list pointer again while the cursors stand still.
  const bool visible = cursors_shown(snapshot.get());
  // The list's address is compared, not its contents, so a new list with equal positions still
  // causes a repaint. While hidden the address counts as null, so new lists cause none.
  const void* labels = visible ? static_cast<const void*>(snapshot->cursor_labels.get()) : nullptr;
  if (labels == labels_shown_ && visible == visible_shown_) return;
  labels_shown_ = labels;
  visible_shown_ = visible;
  ++repaint_requests_;
  update();
}

void RemoteCursorsOverlay::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  paint_remote_cursors(painter, QSizeF(size()), snapshot_.get());
}

}  // namespace kavelo::desktop
