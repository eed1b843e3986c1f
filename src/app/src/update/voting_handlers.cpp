/*
 * Voting-panel messages become either a background job or a direct change to the shared snapshot
 * in `state.voting`. Start, join, decline, end and finish return a task, while a result enters the
 * snapshot in the `VotingLoaded` handler. That handler and the closing of the results both change
 * the snapshot first and then publish it to the board.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_actions.hpp"
#include "kavelo/app/board/voting_actions.hpp"
#include "kavelo/app/service/rest_transport.hpp"
#include "kavelo/app/service/voting_jobs.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "quillmere/utils/clock.hpp"
#include "update/handlers.hpp"

// The vote's service calls from the voting panel and what their answers change. The vote lives on the
// service: every call answers with its current state, which the snapshot takes and the board's voting
// plug-in is handed. A failed call changes nothing; the last known state stays.
namespace kavelo::app {

namespace {

// The two requests differ only in the sender chosen by `end`; with no board in the active tab
// nothing is sent.
Task end_or_finish(HandlerContext& context, bool end) {
  const auto board_id = active_tab_board_id(context.state);
  if (!board_id) return Task::none();
  const SessionState& session = context.state.session;
  ServiceTransport transport = rest_transport(session.api_base);
  if (end) return Task::job(send_voting_end(session.api_base, session.auth_token, *board_id, std::move(transport)));
  return Task::job(send_voting_finish(session.api_base, session.auth_token, *board_id, std::move(transport)));
}

// The pending flag and the answered session are set before the service has replied, and a failed
// result in `VotingLoaded` does not undo them.
Task answer(HandlerContext& context, std::string status) {
  VotingSnapshot& voting = context.state.voting;
  voting.new_vote_pending = false;
  voting.answered_session = voting_session_id(voting);
  return send_voting_participation(context.state, std::move(status));
}

}  // namespace

Task handle(HandlerContext& context, msg::StartVoting&&) {
  VotingSnapshot& voting = context.state.voting;
  // The setup closes even when one of the checks below stops the vote from starting.
  voting.setup_open = false;
  const auto board_id = active_tab_board_id(context.state);
  if (!board_id) return Task::none();
  std::vector<std::string> candidates;
  if (context.state.panel.selection) {
    // Ids travel as decimal text, so elements 7 and 12 become "7" and "12"; a missing selection
    // leaves the list empty and ends at the size check.
    for (const SelectionItem& item : *context.state.panel.selection) candidates.push_back(std::to_string(item.id));
  }
  // The panel already says that a vote needs at least two elements.
  if (candidates.size() < 2) return Task::none();
  const SessionState& session = context.state.session;
  return Task::job(send_voting_start(session.api_base, session.auth_token, *board_id, std::move(candidates),
                                     voting.votes_per_participant, voting.minutes, voting.anonymous,
                                     rest_transport(session.api_base)));
}

Task handle(HandlerContext& context, msg::JoinVoting&&) { return answer(context, "joined"); }
Task handle(HandlerContext& context, msg::DeclineVoting&&) { return answer(context, "declined"); }
Task handle(HandlerContext& context, msg::EndVoting&&) { return end_or_finish(context, true); }
Task handle(HandlerContext& context, msg::FinishMyVoting&&) { return end_or_finish(context, false); }

Task handle(HandlerContext& context, msg::CloseVotingResults&&) {
  VotingSnapshot& voting = context.state.voting;
  // Taken before the state is reset below, because the id is derived from this same snapshot.
  voting.dismissed_session = voting_session_id(voting);
  if (voting.dismissed_session &&
      std::ranges::find(voting.closed_results, *voting.dismissed_session) == voting.closed_results.end()) {
    // New ids go to the back, so the front is the oldest. One is added at a time, so erasing one
    // is enough to return to the limit; the list is saved only after that trim.
    voting.closed_results.push_back(*voting.dismissed_session);
    if (voting.closed_results.size() > kept_closed_vote_results) voting.closed_results.erase(voting.closed_results.begin());
    save_closed_vote_results(voting.closed_results);
  }
  voting.state.reset();
  voting.state_time = 0.0;
  voting.new_vote_pending = false;
  // Published after the reset, so the board is not handed the vote that was just closed.
  publish_voting_state(context.slots, voting_json_or_none(voting));
  return Task::none();
}

Task handle(HandlerContext& context, msg::VotingLoaded&& message) {
  if (!message.result) return Task::none();
  VotingSnapshot& voting = context.state.voting;
  apply_voting_state(voting, message.result->get(), context.slots.local_user_id,
                     static_cast<double>(context.clock.now_unix_ms()));
  // The board receives the snapshot as merged above, not the raw answer, so this must follow
  // `apply_voting_state`.
  publish_voting_state(context.slots, voting_json_or_none(voting));
  return Task::none();
}

}  // namespace kavelo::app
