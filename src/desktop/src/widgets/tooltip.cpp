#include "kavelo/desktop/widgets/tooltip.hpp"

#include <vector>

#include <QEvent>
#include <QPainter>
#include <QPointer>

#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/app/theme/spacing.hpp"
#include "kavelo/app/view/placement_rules.hpp"
#include "kavelo/desktop/widgets/card.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"
#include "kavelo/desktop/widgets/styled_button.hpp"

namespace kavelo::desktop {
namespace {

namespace spacing = app::theme::spacing;

constexpr char kTooltipProperty[] = "kavelo_tooltip";
constexpr char kPopupProperty[] = "kavelo_popup";

// The shown popups of `window`, in its coordinates; a card counts by what it draws, not its shadow.
std::vector<app::ScreenRect> shown_popups(QWidget* window) {
  std::vector<app::ScreenRect> out;
  for (QWidget* widget : window->findChildren<QWidget*>()) {
    if (!widget->property(kPopupProperty).toBool() || !widget->isVisibleTo(window)) continue;
    const auto* card = dynamic_cast<const Card*>(widget);
    const QRect own = card != nullptr ? card->card_rect() : widget->rect();
    const QPoint at = widget->mapTo(window, own.topLeft());
    out.push_back({static_cast<float>(at.x()), static_cast<float>(at.y()), static_cast<float>(at.x() + own.width()),
                   static_cast<float>(at.y() + own.height())});
  }
  return out;
}

// Shows the tooltip when the pointer enters the control and hides it when it leaves, presses or the
// control goes away.
class TooltipFilter : public QObject {
 public:
  TooltipFilter(QWidget* control, const QString& text, app::TooltipSide side)
      : QObject(control), control_(control), text_(text), side_(side) {}
  // The tooltip stays in the window after its control goes; it must no longer reach this filter.
  ~TooltipFilter() override {
    if (tooltip_) {
      tooltip_->set_replace({});
      tooltip_->hide();
    }
  }

  Tooltip* tooltip() const { return tooltip_; }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != control_) return false;
    switch (event->type()) {
      case QEvent::Enter: show(); break;
      case QEvent::Leave:
      case QEvent::Hide:
      case QEvent::MouseButtonPress: hide(); break;
      default: break;
    }
    return false;
  }

  void show() {
    QWidget* window = control_->window();
    if (!tooltip_) {
      tooltip_ = new Tooltip(text_, window);
      tooltip_->set_replace([this] { show(); });
    }
    tooltip_->adjustSize();
    const QPoint origin = control_->mapTo(window, QPoint(0, 0));
    const std::vector<app::ScreenRect> popups = shown_popups(window);
    const std::optional<app::Point> at = app::tooltip_avoiding(
        app::Point{static_cast<float>(origin.x()), static_cast<float>(origin.y())},
        app::Size{static_cast<float>(control_->width()), static_cast<float>(control_->height())},
        app::Size{static_cast<float>(tooltip_->width()), static_cast<float>(tooltip_->height())},
        app::Size{static_cast<float>(window->width()), static_cast<float>(window->height())}, side_, popups);
    // A tooltip with no place clear of the open popups would hide what its control opened.
    if (!at) {
      tooltip_->hide();
      return;
    }
    tooltip_->move(qRound(at->x), qRound(at->y));
    tooltip_->raise();
    tooltip_->show();
  }

  void hide() {
    if (tooltip_) tooltip_->hide();
  }

 private:
  QWidget* control_;
  QString text_;
  app::TooltipSide side_;
  QPointer<Tooltip> tooltip_;
};

// A popup that is shown, moved or resized places the shown tooltips of its window again, so that one shown
// before the popup opened (the pointer resting on the control that opened it) moves off it.
class PopupWatcher : public QObject {
 public:
  explicit PopupWatcher(QWidget* popup) : QObject(popup), popup_(popup) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != popup_) return false;
    const QEvent::Type type = event->type();
    if (type != QEvent::Show && type != QEvent::Move && type != QEvent::Resize) return false;
    if (!popup_->isVisible()) return false;
    // Tooltip has no meta-object of its own: the labels are told apart by their C++ type.
    for (QLabel* label : popup_->window()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      auto* tip = dynamic_cast<Tooltip*>(label);
      if (tip != nullptr && tip->isVisible()) tip->replace();
    }
    return false;
  }

 private:
  QWidget* popup_;
};

}  // namespace

Tooltip::Tooltip(const QString& text, QWidget* window) : QLabel(text, window) {
  QFont font = this->font();
  font.setPixelSize(12);
  setFont(font);
  setContentsMargins(spacing::kMd, spacing::kXs, spacing::kMd, spacing::kXs);
  setAttribute(Qt::WA_TransparentForMouseEvents, true);
  QPalette palette = this->palette();
  const auto text_color = app::theme::tooltip_style().text_color;
  palette.setColor(QPalette::WindowText, text_color ? to_qcolor(*text_color) : QColor(Qt::white));
  setPalette(palette);
  hide();
}

void Tooltip::paintEvent(QPaintEvent* event) {
  {
    QPainter painter(this);
    const app::theme::ContainerStyle style = app::theme::tooltip_style();
    paint_box(painter, QRectF(rect()), style.background, style.border, style.snap);
  }
  QLabel::paintEvent(event);
}

QWidget* with_tooltip(QWidget* control, const QString& text, app::TooltipSide side) {
  if (text.isEmpty()) return control;
  auto* filter = new TooltipFilter(control, text, side);
  control->installEventFilter(filter);
  control->setProperty(kTooltipProperty, QVariant::fromValue(static_cast<QObject*>(filter)));
  return control;
}

void mark_as_popup(QWidget* popup) {
  if (popup->property(kPopupProperty).toBool()) return;
  popup->setProperty(kPopupProperty, true);
  popup->installEventFilter(new PopupWatcher(popup));
}

Tooltip* tooltip_of(const QWidget* control) {
  auto* filter = dynamic_cast<TooltipFilter*>(control->property(kTooltipProperty).value<QObject*>());
  if (!filter) return nullptr;
  if (!filter->tooltip()) filter->show(), filter->hide();
  return filter->tooltip();
}

}  // namespace kavelo::desktop
