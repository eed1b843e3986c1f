/*
 * Keeps a board's voting snapshot in step with incoming vote states. Each state is checked for
 * status, closed or expired results and revision, then merged into the held one, and a flag marks
 * a new vote the user has yet to answer.
 */
#include "kavelo/app/board/voting_actions.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_operations.hpp"
#include "kavelo/app/view/voting_rules.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

using nlohmann::json;

// Leaves the dismissed, closed and answered session records alone, so those votes are still
// recognised later.
void clear(VotingSnapshot& voting) {
  voting.state.reset();
  voting.state_time = 0.0;
  voting.new_vote_pending = false;
}

}  // namespace

std::optional<std::string> voting_session_id(const VotingSnapshot& voting) {
  if (!voting.state) return std::nullopt;
  return json_fields::optional_string(voting.state->get(), "sessionId");
}

void apply_voting_state(VotingSnapshot& voting, const json& state, std::string_view user_id, double now_ms) {
  const std::optional<std::string> status = json_fields::optional_string(state, "status");
  if (!status || (*status != "active" && *status != "ended")) {
    clear(voting);
    return;
  }
  const std::optional<std::string> new_session = json_fields::optional_string(state, "sessionId");
  // Read before the state is replaced, since the checks below compare the old vote with the new
  // one.
  const std::optional<std::string> held_session = voting_session_id(voting);
  if (*status == "ended") {
    const bool closed = new_session && (new_session == voting.dismissed_session ||
                                        std::ranges::find(voting.closed_results, *new_session) != voting.closed_results.end());
    if (closed) {
      clear(voting);
      return;
    }
    const bool held = new_session && new_session == held_session;
    // Only an ended vote not already held can expire. A missing "endsAt" counts as 0, making its
    // age now_ms itself.
    if (!held && now_ms - json_fields::number_or(state, "endsAt", 0.0) > ended_vote_keep_ms) {
      clear(voting);
      return;
    }
  }
  const double new_rev = json_fields::number_or(state, "rev", 0.0);
  const bool same = new_session == held_session;
  // Two absent sessions count as one vote, but the first state of all is taken, whatever its "rev".
  if (same && voting.state && !(voting.state_time < new_rev)) return;
  json held = state;
  // Fields the update omits, such as "myStatus", survive from the held state. The merge is
  // shallow: a nested value is replaced whole.
  if (same && voting.state && voting.state->get().is_object()) {
    held = voting.state->get();
    for (const auto& [key, value] : state.items()) held[key] = value;
  }
  const bool active = json_fields::optional_string(held, "status") == "active";
  const bool answered = json_fields::optional_string(held, "myStatus").has_value();
  voting.state = JsonValue(std::move(held));
  voting.state_time = new_rev;
  const bool mine = vote_is_started_by(voting, user_id);
  if (!active) {
    voting.new_vote_pending = false;
  } else if (!same && !mine && !answered && new_session != voting.answered_session) {
    voting.new_vote_pending = true;
  }
}

json voting_json_or_none(const VotingSnapshot& voting) {
  if (!voting.state) return json{{"status", "none"}};
  return voting.state->get();
}

void publish_voting_state(UiThreadSlots& slots, const json& value) { configure_voting(slots, value); }

}  // namespace kavelo::app
