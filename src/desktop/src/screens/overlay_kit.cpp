/*
 * Supplies the parts for pieces that float above the board: a layout that spaces cards by their
 * visible edges, a layer that takes presses only where its children are, and helpers for hover
 * messages, round buttons and label colours. The layout asks card_margins_of for each item's
 * shadow and lets neighbouring shadows overlap. The layer rebuilds its mask when it is resized or
 * its modal state changes, while settle_layouts brings nested layouts up to date so that sizes can
 * be read at once.
 */
#include "kavelo/desktop/screens/overlay_kit.hpp"

#include <QEvent>
#include <QLabel>
#include <QRegion>

#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/find_child.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {

namespace {

namespace theme = app::theme;

// Watches another widget and sends its message each time the pointer enters. The event is passed
// on, so the widget still handles it as usual.
class EnterSender : public QObject {
 public:
  EnterSender(MessageFactory message, Dispatch dispatch, QObject* parent)
      : QObject(parent), message_(std::move(message)), dispatch_(std::move(dispatch)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Enter) send_message(dispatch_, message_);
    return QObject::eventFilter(watched, event);
  }

 private:
  MessageFactory message_;
  Dispatch dispatch_;
};

}  // namespace

// Looks at the widget itself first, then for a card inside it. Null, as for a layout item without
// a widget, or no card at all gives zero margins.
QMargins card_margins_of(const QWidget* widget) {
  if (widget == nullptr) return {};
  if (const auto* card = dynamic_cast<const Card*>(widget)) return card->shadow_margins();
  if (const Card* card = find_child<Card>(widget)) return card->shadow_margins();
  return {};
}

CardFlowLayout::CardFlowLayout(Qt::Orientation orientation, int spacing, bool align_right, QWidget* parent)
    : QLayout(parent), orientation_(orientation), gap_(spacing), align_right_(align_right) {
  // layout_items places from the rectangle's corner and takes no account of contents margins, so
  // they are kept at zero.
  setContentsMargins(0, 0, 0, 0);
}

// The layout owns its items but not the widgets they wrap, which belong to their parent widget.
CardFlowLayout::~CardFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void CardFlowLayout::addItem(QLayoutItem* item) { items_.append(item); }

// Qt walks a layout until it gets null, so an index out of range must return that and not fail.
QLayoutItem* CardFlowLayout::itemAt(int index) const {
  return index >= 0 && index < items_.size() ? items_.at(index) : nullptr;
}

QLayoutItem* CardFlowLayout::takeAt(int index) {
  return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize CardFlowLayout::sizeHint() const { return layout_items(nullptr); }

void CardFlowLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  layout_items(&rect);
}

// Measures and places in one walk, so the size hint and the real geometry agree. With a null
// rectangle it only measures.
QSize CardFlowLayout::layout_items(const QRect* into) const {
  struct Placed {
    QLayoutItem* item;
    QSize size;
    QMargins margins;
  };
  std::vector<Placed> placed;
  for (QLayoutItem* item : items_) {
    QWidget* widget = item->widget();
    // A hidden widget is left out before any gap is counted, so it leaves no hole in the flow.
    if (widget != nullptr && widget->isHidden()) continue;
    placed.push_back({item, item->sizeHint(), card_margins_of(widget)});
  }
  const bool row = orientation_ == Qt::Horizontal;
  // The extent across the flow: the largest item.
  int across = 0;
  for (const Placed& p : placed) across = std::max(across, row ? p.size.height() : p.size.width());
  int along = 0;
  const Placed* before = nullptr;
  for (const Placed& p : placed) {
    if (before != nullptr) {
      // Shadows are taken out of the distance so that the gap lies between visible cards. With a
      // gap of 8 and facing shadows of 10 each, the step is 8 - 20 = -12: the widgets overlap by
      // 12 and the cards stand 8 apart.
      const int overlap = row ? before->margins.right() + p.margins.left() : before->margins.bottom() + p.margins.top();
      along += gap_ - overlap;
    }
    if (into != nullptr) {
      QPoint at = row ? QPoint(along, 0) : QPoint(0, along);
      if (!row && align_right_) at.setX(into->width() - p.size.width());
      // Items keep their hinted size; spare room in the rectangle is not shared out.
      p.item->setGeometry(QRect(into->topLeft() + at, p.size));
    }
    along += row ? p.size.width() : p.size.height();
    before = &p;
  }
  return row ? QSize(along, across) : QSize(across, along);
}

FloatingGroup::FloatingGroup(QWidget* parent) : QWidget(parent) {}

QMargins FloatingGroup::shadow_margins() const {
  const Card* card = find_child<Card>(this);
  if (card == nullptr) return {};
  const QMargins m = card->shadow_margins();
  // The group's own layout starts at its origin, so the first card's margins are the group's.
  return QMargins(m.left(), m.top(), m.right(), m.bottom());
}

OverlayLayer::OverlayLayer(QWidget* parent) : QWidget(parent) {}

void OverlayLayer::set_modal(bool modal) {
  if (modal_ == modal) return;
  modal_ = modal;
  refresh_mask();
}

// The mask is a snapshot of the children's places, so it has to be rebuilt after a child is moved,
// shown or hidden. A modal layer has no mask and takes presses over its whole area.
void OverlayLayer::refresh_mask() {
  if (modal_) {
    clearMask();
    return;
  }
  QRegion region;
  for (QObject* child : children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // Visibility is asked relative to this layer, so the mask comes out right even while the layer
    // itself is hidden.
    if (widget == nullptr || !widget->isVisibleTo(this)) continue;
    // A piece that lets presses through (the video's picture) leaves its place to the board.
    if (widget->testAttribute(Qt::WA_TransparentForMouseEvents)) continue;
    region += widget->geometry();
  }
  // An empty mask would show the whole widget: a one-pixel region off the layer hides it instead.
  if (region.isEmpty()) region = QRegion(-1, -1, 1, 1);
  setMask(region);
}

void OverlayLayer::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Placing comes first, because the mask is built from the children's new geometry.
  place();
  refresh_mask();
}

void settle_layouts(QWidget* root) {
  // Inner layouts first: a layout's size hint asks its items, whose hints come from the layouts inside.
  const QList<QWidget*> inner = root->findChildren<QWidget*>();
  // findChildren lists a parent before its descendants, so walking backwards reaches the innermost
  // widgets first. The root is not in the list and is done last.
  for (auto it = inner.rbegin(); it != inner.rend(); ++it) {
    if (QLayout* layout = (*it)->layout()) layout->activate();
  }
  if (QLayout* layout = root->layout()) layout->activate();
}

void send_on_enter(QWidget* widget, MessageFactory message, const Dispatch& dispatch) {
  widget->setAttribute(Qt::WA_Hover, true);
  // The filter is a child of the widget it watches, so it is deleted along with it.
  widget->installEventFilter(new EnterSender(std::move(message), dispatch, widget));
}

StyledButton* round_button(int diameter, theme::Color fill, MessageFactory message, const Dispatch& dispatch,
                           QWidget* parent) {
  const auto radius = static_cast<float>(diameter) / 2.0F;
  auto* button = new StyledButton(
      [fill, radius](theme::ButtonStatus status) {
        theme::ButtonStyle style;
        theme::Color colour = fill;
        // A fully transparent fill stays as it is; giving it the hover alpha would make an
        // invisible button appear.
        if (theme::is_hover(status) && colour.a > 0.0F) colour.a = 0.85F;
        style.background = colour;
        style.border.radius = radius;
        return style;
      },
      dispatch, parent);
  button->set_message(std::move(message));
  button->setFixedSize(diameter, diameter);
  return button;
}

void set_text_colour(QLabel* label, const theme::Color& colour) {
  // Changes one role in a copy of the label's palette, so its other colours stay as they were.
  QPalette pal = label->palette();
  pal.setColor(QPalette::WindowText, to_qcolor(colour));
  label->setPalette(pal);
}

}  // namespace kavelo::desktop
