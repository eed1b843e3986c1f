#include "kavelo/app/board/board_registry.hpp"
#include "kavelo/app/service/board_lists.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/voting_jobs.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "kavelo/app/update/board_loading.hpp"
#include "update/handlers.hpp"

// The tab strip: element 0 is the home tab and is never closed, and the board of the shown tab is the
// board host's active board after every handler here. session.json follows every selection and closing.
namespace kavelo::app {

namespace {

void close_tab_menus(BoardScreenState& board) {
  board.open_tool_menu.reset();
  board.zoom_menu_open = false;
}

}  // namespace

Task handle(HandlerContext& context, msg::TabSelected&& message) {
  SessionState& session = context.state.session;
  if (message.index >= session.tabs.size()) return Task::none();
  session.active_tab = message.index;
  close_tab_menus(context.state.board);
  context.state.board.reaction_target.reset();
  const std::optional<std::string> board_id = session.tabs[message.index].board_id;
  const std::string api_base = api_base_url();
  Task task;
  if (!board_id) {
    set_active_board(context.slots, std::nullopt);
    task = Task::job(load_boards(api_base, session.auth_token, rest_transport(api_base)));
  } else {
    set_active_board(context.slots, board_id);
    // Even the tab shown already: the panel starts over with what the service says.
    // The results the user closed stay closed.
    std::vector<std::string> closed = std::move(context.state.voting.closed_results);
    context.state.voting = VotingSnapshot{};
    context.state.voting.closed_results = std::move(closed);
    std::vector<Task> jobs;
    jobs.push_back(ensure_board_loading(shared_board_state(), *board_id, session.auth_token));
    jobs.push_back(Task::job(load_voting(api_base, session.auth_token, *board_id, rest_transport(api_base))));
    task = Task::batch(std::move(jobs));
  }
  save_session(session.tabs, session.active_tab);
  return task;
}

Task handle(HandlerContext& context, msg::TabClosed&& message) {
  SessionState& session = context.state.session;
  const std::size_t index = message.index;
  if (index == 0 || index >= session.tabs.size()) return Task::none();
  if (const auto& board_id = session.tabs[index].board_id) {
    close_board(context.slots, shared_board_state(), context.clock, *board_id);
  }
  session.tabs.erase(session.tabs.begin() + static_cast<std::ptrdiff_t>(index));
  // Closing the shown tab shows its left neighbour; closing one left of it keeps the same tab shown.
  if (session.active_tab >= index) --session.active_tab;
  close_tab_menus(context.state.board);
  // No loading here: a board not built yet is built by the board host on its next frame.
  set_active_board(context.slots, session.tabs[session.active_tab].board_id);
  save_session(session.tabs, session.active_tab);
  return Task::none();
}

Task handle(HandlerContext& context, msg::TabHovered&& message) {
  context.state.session.hovered_tab = message.index;
  return Task::none();
}

// Only the rebuild that follows every message matters: a board whose data has just arrived gets drawn.
Task handle(HandlerContext&, msg::BoardFetched&&) { return Task::none(); }

}  // namespace kavelo::app
