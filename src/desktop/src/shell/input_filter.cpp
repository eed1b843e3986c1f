#include "kavelo/desktop/shell/input_filter.hpp"

#include <optional>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QWindow>

#include "kavelo/desktop/board/board_canvas.hpp"

namespace kavelo::desktop {

namespace {

// Focus next or previous for a Tab press, none for every other key.
std::optional<bool> tab_direction(const QKeyEvent& key) {
  // Qt reports Shift+Tab as Backtab on most platforms and as Tab with Shift on some.
  if (key.key() == Qt::Key_Backtab) return false;
  if (key.key() == Qt::Key_Tab) return !key.modifiers().testFlag(Qt::ShiftModifier);
  return std::nullopt;
}

bool board_has_focus() {
  const QWidget* focus = QApplication::focusWidget();
  return focus != nullptr && focus->inherits("kavelo::desktop::BoardCanvas");
}

// A board that edits a text or has a table cell selected takes Tab itself: it moves on to the next cell.
bool board_takes_tab() {
  const auto* canvas = qobject_cast<const BoardCanvas*>(QApplication::focusWidget());
  return canvas != nullptr && canvas->takes_tab();
}

}  // namespace

InputFilter::InputFilter(Dispatch dispatch, QObject* parent) : QObject(parent), dispatch_(std::move(dispatch)) {}

bool InputFilter::eventFilter(QObject* watched, QEvent* event) {
  if (!dispatch_) return false;
  // Only the main window's input: a dialog or popup keeps its own Tab handling.
  if (watched->isWindowType() && (!window_ || watched == window_->windowHandle())) {
    if (event->type() == QEvent::KeyPress) {
      const auto& key = static_cast<const QKeyEvent&>(*event);
      if (key.key() == Qt::Key_Escape && escape_rule_) {
        app::MessagePtr message = escape_rule_(board_has_focus());
        if (!message) return false;
        send_boxed_message(dispatch_, std::move(message));
        return true;
      }
      const auto next = tab_direction(key);
      if (!next || board_takes_tab()) return false;
      if (*next) {
        send_boxed_message(dispatch_, app::make_message<app::msg::FocusNext>());
      } else {
        send_boxed_message(dispatch_, app::make_message<app::msg::FocusPrevious>());
      }
      return true;
    }
    if (event->type() == QEvent::MouseMove && window_) {
      const QPointF at = window_->mapFromGlobal(static_cast<const QMouseEvent&>(*event).globalPosition());
      send_boxed_message(dispatch_, app::make_message<app::msg::CursorMoved>(app::msg::CursorMoved{
                                        {static_cast<float>(at.x()), static_cast<float>(at.y())}}));
    }
    return false;
  }
  // The board engines pause their animations while another window is active.
  if (event->type() == QEvent::ActivationChange && watched == window_.data()) {
    send_boxed_message(dispatch_, app::make_message<app::msg::WindowFocusChanged>(
                                      app::msg::WindowFocusChanged{window_->isActiveWindow()}));
  }
  if (event->type() == QEvent::Resize && watched == window_.data()) {
    const QSize size = static_cast<const QResizeEvent&>(*event).size();
    send_boxed_message(dispatch_, app::make_message<app::msg::WindowResized>(app::msg::WindowResized{
                                      {static_cast<float>(size.width()), static_cast<float>(size.height())}}));
  }
  return false;
}

}  // namespace kavelo::desktop
