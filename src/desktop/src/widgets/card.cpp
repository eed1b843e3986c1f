/*
 * Draws the rounded boxes that hold other widgets: one keeps room around itself for a soft shadow,
 * the other covers its parent and sends a cancel message when pressed. The shadow margins follow
 * from the style and go into the layout's margins, so children, painting and hit tests agree on
 * where the visible box lies. For a shadow, a rounded shape is filled into an alpha mask, blurred
 * with box passes and coloured, and the finished image is cached for later paints.
 */
#include "kavelo/desktop/widgets/card.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <QEvent>
#include <QGridLayout>
#include <QHash>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

namespace theme = app::theme;

// Three box blurs in a row approach a Gaussian; these are the box widths for a standard deviation.
std::array<int, 3> gaussian_boxes(double sigma) {
  constexpr int n = 3;
  const double ideal = std::sqrt(12.0 * sigma * sigma / n + 1.0);
  int lower = static_cast<int>(std::floor(ideal));
  // Box widths must be odd so that each box has a centre value and blurs without shifting the
  // picture.
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  // The first m boxes take the lower width and the rest the upper, which brings the total variance
  // near sigma squared. For sigma 4, ideal is 8.06, lower 7, upper 9 and m_ideal 1.5, which rounds
  // to 2: the boxes are 7, 7 and 9.
  const double m_ideal = (12.0 * sigma * sigma - n * lower * lower - 4.0 * n * lower - 3.0 * n) / (-4.0 * lower - 4.0);
  const int m = static_cast<int>(std::lround(m_ideal));
  std::array<int, 3> sizes{};
  for (int i = 0; i < n; ++i) sizes[static_cast<std::size_t>(i)] = i < m ? lower : upper;
  return sizes;
}

// One box blur of `radius` along a line of `count` values `stride` apart; outside the line is zero.
void box_blur_line(std::uint8_t* line, int count, int stride, int radius, std::vector<std::uint8_t>& scratch) {
  scratch.resize(static_cast<std::size_t>(count));
  // The line is overwritten in place while the window still needs the old values, so they are
  // copied out first.
  for (int i = 0; i < count; ++i) scratch[static_cast<std::size_t>(i)] = line[i * stride];
  const int width = 2 * radius + 1;
  int sum = 0;
  for (int i = 0; i <= std::min(radius, count - 1); ++i) sum += scratch[static_cast<std::size_t>(i)];
  for (int i = 0; i < count; ++i) {
    // Here sum covers the old values from i - radius to i + radius that lie on the line. Dividing
    // by the full width even at the ends is what makes the outside count as zero: 0, 90, 0 with
    // radius 1 becomes 30, 30, 30.
    line[i * stride] = static_cast<std::uint8_t>((sum + width / 2) / width);
    const int enter = i + radius + 1;
    const int leave = i - radius;
    if (enter < count) sum += scratch[static_cast<std::size_t>(enter)];
    if (leave >= 0) sum -= scratch[static_cast<std::size_t>(leave)];
  }
}

void gaussian_blur(QImage& alpha, double sigma) {
  if (sigma <= 0.0) return;
  std::vector<std::uint8_t> scratch;
  const int w = alpha.width(), h = alpha.height();
  const int stride = static_cast<int>(alpha.bytesPerLine());
  std::uint8_t* bits = alpha.bits();
  // A Gaussian splits into a horizontal and a vertical pass, so rows and then columns are blurred
  // for each box. Columns step by bytesPerLine, not by the width, because scan lines may be
  // padded.
  for (const int box : gaussian_boxes(sigma)) {
    const int radius = (box - 1) / 2;
    if (radius <= 0) continue;
    for (int y = 0; y < h; ++y) box_blur_line(bits + y * stride, w, 1, radius, scratch);
    for (int x = 0; x < w; ++x) box_blur_line(bits + x, h, stride, radius, scratch);
  }
}

// The shadow's offset is left out on purpose: it only moves the finished image, so shadows that
// differ in nothing else share an entry. Anything new that changes the rendered pixels must be
// added here and to qHash.
struct ShadowKey {
  QSize size;
  theme::CornerRadii radii;
  float blur;
  QRgb color;
  qreal ratio;
  bool operator==(const ShadowKey&) const = default;
};

size_t qHash(const ShadowKey& key, size_t seed = 0) {
  return qHashMulti(seed, key.size.width(), key.size.height(), key.radii.top_left, key.radii.top_right,
                    key.radii.bottom_right, key.radii.bottom_left, key.blur, key.color, key.ratio);
}

constexpr qsizetype kShadowCacheLimit = 128;

// Room the shadow needs on each side of the card, never negative. With blur 12 and offset (0, 4)
// the top gets 8, the bottom 16 and the left and right 12; a fully transparent shadow gets none.
QMargins margins_for(const theme::Shadow& shadow) {
  if (shadow.color.a <= 0.0F) return {};
  const int spread = shadow_spread(shadow.blur_radius);
  const auto side = [spread](float offset) { return std::max(0, spread + static_cast<int>(std::ceil(offset))); };
  return QMargins(side(-shadow.offset_x), side(-shadow.offset_y), side(shadow.offset_x), side(shadow.offset_y));
}

}  // namespace

// Margins, rendering and painting all take the spread from here, so they must keep sharing it for
// the image to line up with the card. Fractions round up: a blur of 7.2 gives 8.
int shadow_spread(float blur_radius) { return std::max(0, static_cast<int>(std::ceil(blur_radius))); }

QImage render_card_shadow(QSize size, const theme::CornerRadii& radii, const theme::Shadow& shadow,
                          qreal device_pixel_ratio) {
  const int spread = shadow_spread(shadow.blur_radius);
  const QSize logical = size + QSize(2 * spread, 2 * spread);
  QImage mask(logical * device_pixel_ratio, QImage::Format_Alpha8);
  mask.fill(0);
  {
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(device_pixel_ratio, device_pixel_ratio);
    painter.fillPath(rounded_path(QRectF(QPointF(spread, spread), QSizeF(size)), radii), Qt::black);
  }
  // A blur radius reads as CSS reads it: a Gaussian whose standard deviation is half the radius.
  gaussian_blur(mask, shadow.blur_radius / 2.0 * device_pixel_ratio);
  QImage out(mask.size(), QImage::Format_ARGB32_Premultiplied);
  const QColor color = to_qcolor(shadow.color);
  for (int y = 0; y < mask.height(); ++y) {
    const std::uint8_t* in = mask.constScanLine(y);
    auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
    for (int x = 0; x < mask.width(); ++x) {
      // Scales coverage by the colour's alpha, with 127 added to round to nearest: coverage 255 at
      // alpha 64 stays 64.
      const int alpha = (in[x] * color.alpha() + 127) / 255;
      row[x] = qPremultiply(qRgba(color.red(), color.green(), color.blue(), alpha));
    }
  }
  out.setDevicePixelRatio(device_pixel_ratio);
  return out;
}

QImage card_shadow(QSize size, const theme::CornerRadii& radii, const theme::Shadow& shadow,
                   qreal device_pixel_ratio) {
  static QHash<ShadowKey, QImage> cache;
  const ShadowKey key{size, radii, shadow.blur_radius, to_qcolor(shadow.color).rgba(), device_pixel_ratio};
  if (const auto it = cache.constFind(key); it != cache.constEnd()) return *it;
  // When the limit is reached the whole cache is dropped rather than single entries; this happens
  // only on a miss, and shadows still in use are rendered again at their next paint.
  if (cache.size() >= kShadowCacheLimit) cache.clear();
  return *cache.insert(key, render_card_shadow(size, radii, shadow, device_pixel_ratio));
}

Card::Card(theme::ContainerStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
  content_ = new QVBoxLayout(this);
  content_->setSpacing(0);
  refresh_margins();
}

void Card::set_style(const theme::ContainerStyle& style) {
  if (style == style_) return;
  style_ = style;
  refresh_margins();
  update();
}

void Card::set_padding(int top, int right, int bottom, int left) {
  // The parameters run clockwise from the top as in CSS, while QMargins starts at the left.
  padding_ = QMargins(left, top, right, bottom);
  refresh_margins();
}

// The width given is that of the visible box. A width of 300 with 12 of shadow on either side
// fixes the widget at 324, so set the style before the width.
void Card::set_card_width(int width) {
  const QMargins m = shadow_margins();
  setFixedWidth(width + m.left() + m.right());
}

QMargins Card::shadow_margins() const { return margins_for(style_.shadow); }

QRect Card::card_rect() const { return rect().marginsRemoved(shadow_margins()); }

void Card::refresh_margins() { content_->setContentsMargins(shadow_margins() + padding_); }

void Card::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect card = card_rect();
  if (card.isEmpty()) return;
  if (style_.shadow.color.a > 0.0F) {
    const int spread = shadow_spread(style_.shadow.blur_radius);
    // The image reaches spread beyond the card on every side, so its corner starts that far up and
    // left. A card at (12, 8) with offset (0, 4) and spread 12 puts it at (0, 0).
    const QPointF at = QPointF(card.topLeft()) + QPointF(style_.shadow.offset_x, style_.shadow.offset_y) -
                       QPointF(spread, spread);
    painter.drawImage(at, card_shadow(card.size(), style_.border.radius, style_.shadow, devicePixelRatioF()));
  }
  paint_box(painter, QRectF(card), style_.background, style_.border, style_.snap);
}

void Card::mousePressEvent(QMouseEvent* event) {
  // Accepting keeps a press on the card from reaching the parent; when that is a Backdrop, it
  // would cancel. A press on the shadow margin is ignored and does go on to the parent.
  if (card_rect().contains(event->position().toPoint())) {
    event->accept();
  } else {
    event->ignore();
  }
}

void Card::mouseReleaseEvent(QMouseEvent* event) { mousePressEvent(event); }

Backdrop::Backdrop(theme::ContainerStyle style, MessageFactory cancel, Dispatch dispatch, QWidget* parent)
    : QWidget(parent), style_(std::move(style)), cancel_(std::move(cancel)), dispatch_(std::move(dispatch)) {
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  if (parent != nullptr) {
    // A child is not resized with its parent by itself, so the filter watches for the parent's
    // Resize events and eventFilter copies the new size.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
  }
  raise();
}

void Backdrop::set_content(QWidget* content) {
  auto* grid = static_cast<QGridLayout*>(layout());
  // The backdrop owns its content and deletes the old widget here, so callers must not keep
  // pointers to it.
  if (content_widget_ != nullptr) delete content_widget_;
  content_widget_ = content;
  if (content != nullptr) grid->addWidget(content, 0, 0, Qt::AlignCenter);
}

bool Backdrop::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
  // Returning false lets the parent still handle its own events.
  return false;
}

void Backdrop::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  paint_box(painter, QRectF(rect()), style_.background, style_.border, style_.snap);
}

void Backdrop::mousePressEvent(QMouseEvent* event) {
  event->accept();
  send_message(dispatch_, cancel_);
}

}  // namespace kavelo::desktop
