/*
 * Answers two nested questions from the app state: whether something is open over the board, and
 * whether the keyboard belongs elsewhere.
 */
#include "kavelo/app/view/focus_rules.hpp"

#include "kavelo/app/state/app_state.hpp"

namespace kavelo::app {

// A flag added here also makes Escape close overlays when the board lacks focus, and counts as
// taking the keyboard.
bool board_overlay_open(const AppState& state) {
  const BoardScreenState& board = state.board;
  return board.open_tool_menu || board.zoom_menu_open || board.participants_panel_open || board.reaction_target ||
         board.side_panel || board.settings_submenu || board.summon_picker_open || state.panel.open_menu ||
         state.panel.link_editor_open;
}

bool board_keyboard_taken(const AppState& state) {
  return board_overlay_open(state) || state.report.report_dialog_open || state.share.share_open ||
         state.colors.color_picker_open || state.board.title_editing;
}

}  // namespace kavelo::app
