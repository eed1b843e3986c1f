/*
 * Handles a board's vote over HTTP, checking the request here and leaving the voting rules to the
 * vote functions. A handler first has refuse_board check the caller's role, then checks the body
 * if it takes one, then gathers what the change needs. The changing handlers pass change_vote a
 * function that edits the vote's JSON in place; change_vote runs it through the state, notifies
 * the board and answers with the resulting vote. get_voting just reads and notifies nobody.
 */
#include "http/vote_routes.hpp"

#include <functional>

#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/clock.hpp>

#include "state/state.hpp"
#include "state/voting.hpp"
#include "support/crypto.hpp"

namespace kavelo::local_service::api {

namespace fields = quillmere::core::json_fields;

namespace {

// Runs one change of the board's vote and answers the vote as the asking user is shown it; every session
// of the board is shown a change.
HttpResponse change_vote(const ApiContext& context, const HttpRequest& request,
                         const std::function<Outcome<bool>(nlohmann::json&)>& change) {
  const std::string& board_id = request.param("id");
  const auto changed = context.state.change_voting(board_id, change);
  if (!changed) return refusal_response(changed.error());
  // A change that left the vote as it was is answered but not announced. The callback may be
  // unset, and calling an empty std::function would throw.
  if (changed->changed && context.voting_changed) context.voting_changed(board_id);
  return json_response(200, vote_view(changed->record, request.user->id));
}

}  // namespace

HttpResponse get_voting(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const auto record = context.state.voting(request.param("id"));
  if (!record) return refusal_response(record.error());
  return json_response(200, vote_view(*record, request.user->id));
}

HttpResponse start_voting(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "editor")) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  const auto start = vote_start_from_body(*body);
  // Parsed before the state is touched, so a bad body cannot disturb the vote that stands. One
  // message covers whichever field failed.
  if (!start) {
    return error_response(400, "candidateIds (at least two), votesPerParticipant (1 to 20), minutes (1 to 60) and "
                               "anonymous are required");
  }
  const auto now = static_cast<std::int64_t>(context.clock.now_unix_ms());
  const VoteUser starter = vote_user_of(*request.user);
  return change_vote(context, request, [&](nlohmann::json& voting) -> Outcome<bool> {
    start_vote(voting, *start, starter, now, new_hex_id());
    // Starting counts as a change even when a vote is already there, so the board is told of each
    // new one.
    return true;
  });
}

HttpResponse end_voting(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "editor")) return *refused;
  return change_vote(context, request, [](nlohmann::json& voting) -> Outcome<bool> { return end_vote(voting); });
}

HttpResponse finish_voting(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const std::string user_id = request.user->id;
  // The lambda refers to the local user_id, which works because change_vote has its result before
  // this function returns.
  return change_vote(context, request, [&](nlohmann::json& voting) { return finish_voting_of(voting, user_id); });
}

HttpResponse cast_vote(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "editor")) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  // Points into body, which must therefore live until change_vote has run. Just the type is
  // checked here; a refusal from cast_vote_for comes back through change_vote.
  const std::string* candidate = fields::string_member(*body, "candidate");
  if (candidate == nullptr) return error_response(400, "candidate is required");
  const std::string user_id = request.user->id;
  const auto now = static_cast<std::int64_t>(context.clock.now_unix_ms());
  return change_vote(context, request,
                     [&](nlohmann::json& voting) { return cast_vote_for(voting, user_id, *candidate, now); });
}

HttpResponse voting_participation(const ApiContext& context, const HttpRequest& request) {
  if (auto refused = refuse_board(context, request, "viewer")) return *refused;
  const auto body = json_body(request);
  if (!body || !body->is_object()) return error_response(400, "bad json");
  const std::string* status = fields::string_member(*body, "status");
  // The null test comes first and guards the comparisons. They are exact, so "Joined" is refused.
  const bool known = status != nullptr && (*status == "joined" || *status == "declined");
  if (!known) return error_response(400, "status must be joined or declined");
  const VoteUser user = vote_user_of(*request.user);
  return change_vote(context, request, [&](nlohmann::json& voting) { return answer_vote(voting, user, *status); });
}

}  // namespace kavelo::local_service::api
