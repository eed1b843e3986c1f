#pragma once

// Where the keyboard goes on the board screen.
namespace kavelo::app {

struct AppState;

// Whether one of the board's popups, menus or lists is open (the tool flyouts with the frame presets among
// them, the zoom menu, the panels' menus and the link editor).
bool board_overlay_open(const AppState& state);

// Whether something over the board takes the keyboard: a board overlay, a dialog (report, share, colour
// picker) or the title being edited. When the last of them closes the keyboard goes back to the board's
// canvas, so its shortcuts (undo, zoom) work at once.
bool board_keyboard_taken(const AppState& state);

}  // namespace kavelo::app
