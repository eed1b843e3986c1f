#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

// The subscription's window sources, as an application-wide event filter:
//   - Tab becomes focus next and Shift+Tab focus previous; both are consumed, so the focus moves once,
//     by the application, also out of a text field that would otherwise take the Tab;
//   - a pointer move becomes cursor moved, in the main window's logical coordinates;
//   - a resize of the main window becomes window resized;
//   - Escape becomes what the escape rule gives (closing the topmost dialog, popup, menu or list) and is
//     consumed; when the rule gives nothing it goes on to the focused widget, the board's canvas among them.
// Input is taken where the window system delivers it, at the main window's own window, so an event that a
// widget passes on to its parent is seen once, and dialogs and popups keep theirs. Repaints and every
// other event pass through untouched.
class InputFilter : public QObject {
  Q_OBJECT

 public:
  // The message Escape sends, or null to leave the key to the focused widget; told whether the board's
  // canvas has the focus.
  using EscapeRule = std::function<app::MessagePtr(bool board_has_focus)>;

  explicit InputFilter(Dispatch dispatch, QObject* parent = nullptr);

  void set_escape_rule(EscapeRule rule) { escape_rule_ = std::move(rule); }

  // The main window: the frame of the cursor position and the widget whose resizes count.
  void set_window(QWidget* window) { window_ = window; }

  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  Dispatch dispatch_;
  EscapeRule escape_rule_;
  QPointer<QWidget> window_;
};

}  // namespace kavelo::desktop
