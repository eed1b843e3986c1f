#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "state/state.hpp"

// The board's vote as the service keeps it, and what each user is shown of it.
//
// The kept record: "sessionId" (new at every start), "rev" (1 at the start, one more per change),
// "status" ("active" or "ended"), "endsAt" (Unix milliseconds), "startedBy" (a user id),
// "votesPerParticipant", "anonymous", "candidateIds", "counts" (candidate → votes), "voters" (candidate →
// one user id per vote cast, repeats included, whatever "anonymous" says) and "participants" (one
// {"userId", "name", "status", "avatar" when the user has a picture, "done"} per user who answered).
// A board without a vote keeps a record without "status".
//
// Every change answers whether it changed the record (and raised "rev"), or Invalid when the vote does not
// allow it; a refused change leaves the record as it was.
namespace kavelo::local_service {

struct VoteStart {
  std::vector<std::string> candidate_ids;
  std::int64_t votes_per_participant = 0;
  std::int64_t minutes = 0;
  bool anonymous = true;
};

// Who takes part, as the participant list shows them.
struct VoteUser {
  std::string id;
  std::string name;
  std::string avatar;  // empty: no picture
};
VoteUser vote_user_of(const User& user);

// The limits the start takes: the new-vote form's.
inline constexpr std::int64_t vote_max_votes_per_participant = 20;
inline constexpr std::int64_t vote_max_minutes = 60;

// The start request's body as a start; Invalid for another shape, fewer than two distinct candidates, or
// votes and minutes outside 1..20 and 1..60. Repeated candidates count once.
std::expected<VoteStart, Refusal> vote_start_from_body(const nlohmann::json& body);
// A new vote replacing whatever was there; its starter has joined.
void start_vote(nlohmann::json& record, const VoteStart& start, const VoteUser& starter, std::int64_t now_ms,
                std::string session_id);
// One vote for a candidate by a joined participant who has not finished, has votes left and casts it
// before "endsAt". Using the last vote finishes the participant.
std::expected<bool, Refusal> cast_vote_for(nlohmann::json& record, std::string_view user_id, std::string_view candidate,
                                           std::int64_t now_ms);
// "joined" or "declined" while the vote runs; a later answer replaces the earlier one.
std::expected<bool, Refusal> answer_vote(nlohmann::json& record, const VoteUser& user, std::string_view status);
// A joined participant is done before using every vote.
std::expected<bool, Refusal> finish_voting_of(nlohmann::json& record, std::string_view user_id);
// A running vote ends; an ended one, or none, stays as it is.
bool end_vote(nlohmann::json& record);
// The running vote `session_id` ends once `now_ms` has reached its "endsAt".
bool end_vote_when_due(nlohmann::json& record, std::string_view session_id, std::int64_t now_ms);

// The vote as `user_id` is shown it: the record's members, "voters" with each voter once (every list empty
// when anonymous), and the user's own "myStatus" (absent until the user answered), "myFinished" and
// "myVotesUsed".
nlohmann::json vote_view(const nlohmann::json& record, std::string_view user_id);

}  // namespace kavelo::local_service
