#include <algorithm>

#include "kavelo/app/board/board_actions.hpp"

#include "kavelo/app/view/report_rules.hpp"
#include "update/handlers.hpp"

// What the board screen's bars keep for themselves: which menu or panel is open, the title being
// edited, the summon picker's search, and the new-vote form with the vote overlays' own choices.
namespace kavelo::app {

Task handle(HandlerContext& context, msg::ZoomMenuToggled&&) {
  bool& open = context.state.board.zoom_menu_open;
  open = !open;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ParticipantsPanelToggled&&) {
  bool& open = context.state.board.participants_panel_open;
  open = !open;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleSidePanel&& message) {
  BoardScreenState& board = context.state.board;
  // One panel at a time: its own button closes it, another one's replaces it. A panel opens fresh.
  if (board.side_panel == message.panel) {
    board.side_panel.reset();
  } else {
    board.side_panel = std::move(message.panel);
  }
  board.title_editing = false;
  board.settings_submenu.reset();
  board.summon_picker_open = false;
  board.summon_query.clear();
  return Task::none();
}

Task handle(HandlerContext& context, msg::HoverSettingsSubmenu&& message) {
  context.state.board.settings_submenu = std::move(message.submenu);
  return Task::none();
}

Task handle(HandlerContext& context, msg::StartTitleEdit&&) {
  BoardScreenState& board = context.state.board;
  // The field starts from the title as it is, so Enter without an edit keeps it; the field takes the
  // place of the open side panel.
  board.title_input = active_board_title(context.state).value_or(std::string());
  board.title_editing = true;
  board.side_panel.reset();
  return Task::none();
}

Task handle(HandlerContext& context, msg::TitleInputChanged&& message) {
  context.state.board.title_input = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::OpenSummonPicker&&) {
  context.state.board.summon_picker_open = true;
  return Task::none();
}

Task handle(HandlerContext& context, msg::SummonQueryChanged&& message) {
  context.state.board.summon_query = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::OpenVotingSetup&&) {
  // A second press leaves the dialog open.
  context.state.voting.setup_open = true;
  return Task::none();
}

Task handle(HandlerContext& context, msg::CloseVotingSetup&&) {
  context.state.voting.setup_open = false;
  return Task::none();
}

Task handle(HandlerContext& context, msg::VotesPerParticipantChanged&& message) {
  context.state.voting.votes_per_participant = std::clamp<std::int64_t>(message.value, 1, 20);
  return Task::none();
}

Task handle(HandlerContext& context, msg::VotingMinutesChanged&& message) {
  context.state.voting.minutes = std::clamp<std::int64_t>(message.value, 1, 60);
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleVotingAnonymous&&) {
  bool& anonymous = context.state.voting.anonymous;
  anonymous = !anonymous;
  return Task::none();
}

Task handle(HandlerContext& context, msg::ToggleVotingParticipants&&) {
  bool& expanded = context.state.voting.participants_expanded;
  expanded = !expanded;
  return Task::none();
}

Task handle(HandlerContext& context, msg::VotingParticipantQueryChanged&& message) {
  context.state.voting.participant_query = std::move(message.text);
  return Task::none();
}

Task handle(HandlerContext& context, msg::DismissVotingNotice&&) {
  context.state.voting.notice_dismissed = true;
  return Task::none();
}

}  // namespace kavelo::app
