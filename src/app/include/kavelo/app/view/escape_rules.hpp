#pragma once

#include "kavelo/app/update/task.hpp"

// What Escape closes outside the board's own key handling.
namespace kavelo::app {

struct AppState;

// The message that closes the topmost open dialog, popup, menu or list, or null when Escape has nothing to
// close here. Dialogs and the colour picker close whichever widget has the focus. The board's popups,
// menus and lists close from here only while the board itself lacks the focus: the board's own Escape
// closes them and goes back to the pointer tool, and a text being edited on it keeps its Escape.
MessagePtr escape_close_message(const AppState& state, bool board_has_focus);

}  // namespace kavelo::app
