#include "kavelo/app/view/escape_rules.hpp"

#include "kavelo/app/state/app_state.hpp"
#include "kavelo/app/view/focus_rules.hpp"

namespace kavelo::app {

MessagePtr escape_close_message(const AppState& state, bool board_has_focus) {
  // Topmost first: the report dialog stands over every screen, the share dialog over the board, the colour
  // picker over the colour popup that opened it.
  if (state.report.report_dialog_open) return make_message<msg::ReportCancelled>();
  if (state.share.share_open) return make_message<msg::CloseShareDialog>();
  if (state.colors.color_picker_open) return make_message<msg::ToggleColorPicker>();
  const HomeState& home = state.home;
  if (home.delete_target) return make_message<msg::CancelDeleteBoard>();
  if (home.rename_open) return make_message<msg::CancelBoardAction>();
  if (home.create_board_open) return make_message<msg::CloseCreateBoard>();
  if (home.create_project_open) return make_message<msg::CloseCreateProject>();
  if (home.import_open) return make_message<msg::CloseImportBoard>();
  if (home.board_menu) return make_message<msg::CancelBoardAction>();
  if (home.project_menu) return make_message<msg::ProjectMenuClosed>();
  if (home.account_menu_open) return make_message<msg::ToggleAccountMenu>();
  if (!board_has_focus && board_overlay_open(state)) return make_message<msg::OverlaysClosed>();
  return nullptr;
}

}  // namespace kavelo::app
