/*
 * Provides a line edit whose typing and Enter key go out as messages and whose text is set from
 * outside through show_value. It also finds widgets by the id stored as their object name, to give
 * them the focus.
 */
#include "kavelo/desktop/widgets/text_input.hpp"

#include "kavelo/app/theme/container_styles.hpp"
#include "kavelo/desktop/widgets/qt_color.hpp"

namespace kavelo::desktop {
namespace {

QString from_utf8(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

void apply_input_palette(QLineEdit& edit) {
  const app::theme::TextInputStyle style = app::theme::bare_input_style();
  QPalette palette = edit.palette();
  palette.setColor(QPalette::Text, to_qcolor(style.value_color));
  palette.setColor(QPalette::PlaceholderText, to_qcolor(style.placeholder_color));
  palette.setColor(QPalette::Highlight, to_qcolor(style.selection_color));
  // Selected text keeps its normal colour; only the background behind it changes.
  palette.setColor(QPalette::HighlightedText, to_qcolor(style.value_color));
  edit.setPalette(palette);
}

}  // namespace

TextInput::TextInput(TextInputOptions options, Dispatch dispatch, QWidget* parent)
    : QLineEdit(parent),
      dispatch_(std::move(dispatch)),
      on_change_(std::move(options.on_change)),
      on_submit_(std::move(options.on_submit)) {
  setObjectName(from_utf8(options.id));
  setPlaceholderText(from_utf8(options.placeholder));
  if (options.secure) setEchoMode(QLineEdit::Password);
  if (options.bare) {
    setProperty("kavelo_bare", true);  // the default style sheet draws no box for it
    setFrame(false);
  }
  apply_input_palette(*this);
  // textEdited fires for the user's edits but not for setText, so show_value does not send a
  // change message back.
  connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
    send_text_message(dispatch_, on_change_, text.toStdString());
  });
  connect(this, &QLineEdit::returnPressed, this, [this] { send_message(dispatch_, on_submit_); });
}

void TextInput::show_value(std::string_view value) {
  const QString text = from_utf8(value);
  // setText moves the cursor to the end and clears the selection and undo history, so an equal
  // value must not be set again while the user types.
  if (this->text() != text) setText(text);
}

TextInput* text_input(TextInputOptions options, std::string_view value, const Dispatch& dispatch, QWidget* parent) {
  auto* input = new TextInput(std::move(options), dispatch, parent);
  input->show_value(value);
  return input;
}

// Searches all descendants of root but not root itself. True means the widget was found and asked
// to take the focus.
bool focus_by_id(QWidget* root, std::string_view id) {
  if (root == nullptr || id.empty()) return false;
  QWidget* target = root->findChild<QWidget*>(from_utf8(id));
  if (target == nullptr) return false;
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

}  // namespace kavelo::desktop
