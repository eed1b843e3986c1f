#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/voting_snapshot.hpp"

// How the application's copy of the board's vote takes the states the service and the other participants
// send, and what it hands the board's "voting" plug-in. `now_ms` is wall-clock milliseconds.
namespace kavelo::app {

struct UiThreadSlots;

// An ended vote older than this that the snapshot did not already hold is not taken.
inline constexpr double ended_vote_keep_ms = 900000.0;

// Takes a voting state: a non-vote (null, or a "status" other than "active"/"ended") clears the held one;
// an ended vote whose results were closed, or one that ended over 15 minutes ago and is not the held one,
// clears too; a state of the held vote whose "rev" is not newer changes nothing; one of the held vote is
// merged member by member, another replaces it. A newly active vote started by someone else and not yet
// answered raises `new_vote_pending`.
void apply_voting_state(VotingSnapshot& voting, const nlohmann::json& state, std::string_view user_id, double now_ms);
// The held state, or {"status": "none"}.
nlohmann::json voting_json_or_none(const VotingSnapshot& voting);
// The held "sessionId" when it is a text.
std::optional<std::string> voting_session_id(const VotingSnapshot& voting);
// Hands the value to the active board's "voting" plug-in; nothing without a board.
void publish_voting_state(UiThreadSlots& slots, const nlohmann::json& value);

}  // namespace kavelo::app
