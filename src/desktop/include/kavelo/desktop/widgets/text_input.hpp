#pragma once

#include <string>
#include <string_view>

#include <QLineEdit>

#include "kavelo/desktop/widgets/dispatch.hpp"

namespace kavelo::desktop {

struct TextInputOptions {
  std::string_view id;           // the widget id (its object name): what `focus_by_id` finds
  std::string_view placeholder;
  bool secure = false;           // a password: the text is never shown
  bool bare = false;             // the bare input style (no box) in place of the plain input's default look
  TextMessage on_change;         // every user edit, never a change the program makes
  MessageFactory on_submit;      // Enter
};

// One-line text input. Only the user's edits send the change message (`textEdited`); the program sets the
// shown value through `show_value`, which leaves the text, caret and selection alone when it already matches.
class TextInput : public QLineEdit {
 public:
  TextInput(TextInputOptions options, Dispatch dispatch, QWidget* parent = nullptr);

  // Shows `value`; nothing (no signal, caret kept) when the text is already that.
  void show_value(std::string_view value);
  void set_on_change(TextMessage message) { on_change_ = std::move(message); }
  void set_on_submit(MessageFactory message) { on_submit_ = std::move(message); }

 private:
  Dispatch dispatch_;
  TextMessage on_change_;
  MessageFactory on_submit_;
};

TextInput* text_input(TextInputOptions options, std::string_view value, const Dispatch& dispatch,
                      QWidget* parent = nullptr);

// Gives the keyboard focus to the widget under `root` whose id is `id`; false when there is none.
bool focus_by_id(QWidget* root, std::string_view id);

}  // namespace kavelo::desktop
