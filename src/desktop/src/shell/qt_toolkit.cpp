/*
 * Carries out toolkit operations on the main window and the clipboard. run() picks the branch by
 * the operation's type at compile time, and a type without a branch is dropped without an error.
 * Only the two clipboard operations send a message back through answers_; the focus and window
 * ones just act.
 */
#include "kavelo/desktop/shell/qt_toolkit.hpp"

#include <type_traits>
#include <variant>

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QWindow>

#include "kavelo/desktop/shell/main_window.hpp"

namespace kavelo::desktop {

namespace {

// Tells "no text on the clipboard", an image for example, from a text that is empty: only the
// first gives no value.
std::optional<std::string> clipboard_text() {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (data == nullptr || !data->hasText()) return std::nullopt;
  return data->text().toStdString();
}

}  // namespace

void QtToolkit::run(app::ToolkitOp&& op) {
  std::visit(
      [this](auto&& operation) {
        using Operation = std::decay_t<decltype(operation)>;
        if constexpr (std::is_same_v<Operation, app::toolkit::ClipboardWrite>) {
          QGuiApplication::clipboard()->setText(QString::fromStdString(operation.text));
          // A write has no data to return, so a plain Tick is its answer; the boot runner queues
          // it, and the drain that takes it ends in a refresh.
          if (answers_) answers_(app::make_message<app::msg::Tick>());
        } else if constexpr (std::is_same_v<Operation, app::toolkit::ClipboardRead>) {
          if (answers_ && operation.answer) answers_(operation.answer(clipboard_text()));
        } else if constexpr (std::is_same_v<Operation, app::toolkit::FocusWidget>) {
          // The id is matched against object names at any depth below the window. A widget that
          // does not exist leaves the focus where it was.
          auto* widget = window_.findChild<QWidget*>(QString::fromStdString(operation.widget_id));
          if (widget != nullptr) widget->setFocus(Qt::OtherFocusReason);
        } else if constexpr (std::is_same_v<Operation, app::toolkit::FocusNext>) {
          window_.move_focus(true);
        } else if constexpr (std::is_same_v<Operation, app::toolkit::FocusPrevious>) {
          window_.move_focus(false);
        } else if constexpr (std::is_same_v<Operation, app::toolkit::WindowMove>) {
          // Refused by window systems without interactive moves; the press then does nothing.
          if (QWindow* handle = window_.windowHandle()) handle->startSystemMove();
        } else if constexpr (std::is_same_v<Operation, app::toolkit::ToggleMaximize>) {
          if (window_.isMaximized()) {
            window_.showNormal();
          } else {
            window_.showMaximized();
          }
        }
      },
      std::move(op));
}

}  // namespace kavelo::desktop
