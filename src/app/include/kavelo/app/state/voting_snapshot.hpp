#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kavelo/app/state/json_value.hpp"

namespace kavelo::app {

// The application's copy of the board's vote: the service's state record and the voting panel's own
// fields. The join prompt shows while `new_vote_pending`; the vote bar's "✕" sets `notice_dismissed`.
struct VotingSnapshot {
  std::optional<JsonValue> state;  // "status" "active" or "ended", "endsAt", "startedBy", ...
  double state_time = 0.0;
  bool new_vote_pending = false;
  std::string participant_query;
  std::optional<std::string> answered_session;   // "sessionId" of the vote joined or declined
  std::optional<std::string> dismissed_session;  // "sessionId" of the vote whose results were closed
  // Every vote whose results the user closed, oldest first: the user's choice, kept in prefs.json and across
  // tab selections, so closed results stay closed after a restart.
  std::vector<std::string> closed_results;
  std::int64_t votes_per_participant = 3;        // kept within 1..20
  std::int64_t minutes = 2;                      // kept within 1..60
  bool setup_open = false;
  bool anonymous = true;
  bool notice_dismissed = false;
  bool participants_expanded = false;
  friend bool operator==(const VotingSnapshot&, const VotingSnapshot&) = default;
};

}  // namespace kavelo::app
