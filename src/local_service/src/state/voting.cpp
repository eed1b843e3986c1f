/*
 * Starts, changes and ends a board's vote, kept as one JSON record, and builds from it what a
 * single user is shown. The free functions work on a bare record and know nothing of boards or
 * locks; State::change_voting runs a given change on a copy of the board's record under the mutex
 * and stores the copy only when the change answers true. A user has to join before voting or
 * finishing. How many votes a user has spent is not stored but counted from "voters", so that list
 * and "counts" must be written together.
 */
#include "state/voting.hpp"

#include <algorithm>
#include <utility>

#include <quillmere/core/json/json_fields.hpp>

namespace kavelo::local_service {

namespace fields = quillmere::core::json_fields;
using nlohmann::json;

namespace {

// Looks at the status alone, not at the clock: a vote past its "endsAt" still counts as running
// until end_vote marks it ended.
bool vote_running(const json& record) { return fields::string_or(record, "status") == "active"; }

// A record without "rev" is read as 0 and so gets 1. Called once per change, after every refusal
// has been ruled out.
void vote_next_rev(json& record) { record["rev"] = fields::int64_or(record, "rev", 0) + 1; }

// The participant entry of the user; null when the user has not answered.
const json* vote_participant(const json& record, std::string_view user_id) {
  // The first entry naming the user wins; answer_vote keeps entries unique by rewriting the one
  // found here instead of adding another.
  const json* participants = fields::array_member(record, "participants");
  if (participants == nullptr) return nullptr;
  for (const json& entry : *participants) {
    if (entry.is_object() && fields::string_or(entry, "userId") == user_id) return &entry;
  }
  return nullptr;
}

// Casting const away is allowed because the caller's record is itself mutable. The pointer leads
// into the record, so it is used before "participants" is replaced or grows.
json* vote_participant(json& record, std::string_view user_id) {
  return const_cast<json*>(vote_participant(std::as_const(record), user_id));
}

// Votes the user cast: the entries naming the user in every candidate's list.
std::int64_t vote_votes_used(const json& record, std::string_view user_id) {
  // Repeats count: with {"a": ["u1", "u1"], "b": ["u1", "u2"]} the answer for u1 is 3 and for u2
  // it is 1.
  const json* voters = fields::object_member(record, "voters");
  if (voters == nullptr) return 0;
  std::int64_t used = 0;
  for (const auto& [candidate, list] : voters->items()) {
    if (!list.is_array()) continue;
    used += std::ranges::count_if(list, [&](const json& id) { return id.is_string() && id.get_ref<const std::string&>() == user_id; });
  }
  return used;
}

// "avatar" is left out instead of being stored empty, so its presence alone says that there is a
// picture.
json vote_participant_entry(const VoteUser& user, std::string_view status, bool done) {
  json entry{{"userId", user.id}, {"name", user.name}, {"status", status}, {"done", done}};
  if (!user.avatar.empty()) entry["avatar"] = user.avatar;
  return entry;
}

}  // namespace

// A user without a display name takes part under the username. The result is a copy, and the
// record keeps this name until the user's entry is written again.
VoteUser vote_user_of(const User& user) {
  return {user.id, user.display_name.empty() ? user.username : user.display_name, user.profile_picture_url};
}

std::expected<VoteStart, Refusal> vote_start_from_body(const json& body) {
  const json* candidates = fields::array_member(body, "candidateIds");
  const auto votes = fields::optional_int64(body, "votesPerParticipant");
  const auto minutes = fields::optional_int64(body, "minutes");
  const auto anonymous = fields::optional_bool(body, "anonymous");
  // These test whether each value could be read, not what it is: an "anonymous" of false passes,
  // since the optional holds a value.
  if (candidates == nullptr || !votes || !minutes || !anonymous) return std::unexpected(Refusal::Invalid);
  // Checked before the values are used: start_vote multiplies the minutes without testing them
  // again, and 60 minutes make at most 3,600,000 ms.
  if (*votes < 1 || *votes > vote_max_votes_per_participant || *minutes < 1 || *minutes > vote_max_minutes) {
    return std::unexpected(Refusal::Invalid);
  }
  VoteStart start{{}, *votes, *minutes, *anonymous};
  for (const json& id : *candidates) {
    if (!id.is_string()) return std::unexpected(Refusal::Invalid);
    const std::string& text = id.get_ref<const std::string&>();
    // Keeps the first appearance and the order of the request: ["a", "b", "a"] becomes a, b. The
    // size test below therefore sees distinct ids, and ["a", "a"] is refused with a size of 1.
    if (std::ranges::find(start.candidate_ids, text) == start.candidate_ids.end()) start.candidate_ids.push_back(text);
  }
  if (start.candidate_ids.size() < 2) return std::unexpected(Refusal::Invalid);
  return start;
}

// Expects a start already checked by vote_start_from_body; nothing is refused here. "rev" begins
// at 1 again, so two revisions can be compared only within the same "sessionId".
void start_vote(json& record, const VoteStart& start, const VoteUser& starter, std::int64_t now_ms,
                std::string session_id) {
  json counts = json::object();
  json voters = json::object();
  // Every candidate gets its zero and its empty list now, so one that nobody votes for still
  // appears in both objects.
  for (const std::string& id : start.candidate_ids) {
    counts[id] = 0;
    voters[id] = json::array();
  }
  // Assigning the whole object drops all members of an earlier vote, its participants included. A
  // start at 1,000,000 ms with 5 minutes ends at 1,300,000.
  record = json{{"sessionId", std::move(session_id)},
                {"rev", 1},
                {"status", "active"},
                {"endsAt", now_ms + start.minutes * 60'000},
                {"startedBy", starter.id},
                {"votesPerParticipant", start.votes_per_participant},
                {"anonymous", start.anonymous},
                {"candidateIds", start.candidate_ids},
                {"counts", std::move(counts)},
                {"voters", std::move(voters)},
                {"participants", json::array({vote_participant_entry(starter, "joined", false)})}};
}

// All refusals come before the first write, which is what leaves a refused record untouched. The
// end is exclusive: a vote cast exactly at "endsAt" is refused, and a missing "endsAt" reads as 0
// and so as over.
Outcome<bool> cast_vote_for(json& record, std::string_view user_id, std::string_view candidate, std::int64_t now_ms) {
  if (!vote_running(record) || now_ms >= fields::int64_or(record, "endsAt", 0)) return std::unexpected(Refusal::Invalid);
  const json* candidates = fields::array_member(record, "candidateIds");
  // Compares JSON values, so only a string element can match the candidate.
  if (candidates == nullptr || std::ranges::find(*candidates, json(candidate)) == candidates->end()) {
    return std::unexpected(Refusal::Invalid);
  }
  json* participant = vote_participant(record, user_id);
  if (participant == nullptr || fields::string_or(*participant, "status") != "joined" ||
      fields::is_true(*participant, "done")) {
    return std::unexpected(Refusal::Invalid);
  }
  const std::int64_t allowed = fields::int64_or(record, "votesPerParticipant", 0);
  const std::int64_t used = vote_votes_used(record, user_id);
  if (used >= allowed) return std::unexpected(Refusal::Invalid);
  // With 3 votes allowed and 2 used, this vote is the last and finishes the participant. It has to
  // be decided from `used` as counted before the vote is added to "voters" below.
  if (used + 1 == allowed) (*participant)["done"] = true;
  const std::string key(candidate);
  json& counts = record["counts"];
  if (!counts.is_object()) counts = json::object();
  counts[key] = fields::int64_or(counts, key, 0) + 1;
  json& voters = record["voters"];
  if (!voters.is_object()) voters = json::object();
  // Indexing with a missing key creates a null member, which is not an array and so becomes an
  // empty list here. One id is added per vote, repeats included, because vote_votes_used counts
  // them.
  if (!voters[key].is_array()) voters[key] = json::array();
  voters[key].push_back(std::string(user_id));
  vote_next_rev(record);
  return true;
}

Outcome<bool> answer_vote(json& record, const VoteUser& user, std::string_view status) {
  if (!vote_running(record) || (status != "joined" && status != "declined")) return std::unexpected(Refusal::Invalid);
  if (json* participant = vote_participant(record, user.id)) {
    // The same answer again changes nothing and leaves "rev" alone. Another answer rewrites the
    // entry with the user's present name and picture but carries "done" over: declining and
    // joining again does not reopen a finished participant, and votes already cast stay.
    if (fields::string_or(*participant, "status") == status) return false;
    *participant = vote_participant_entry(user, status, fields::is_true(*participant, "done"));
  } else {
    json& participants = record["participants"];
    if (!participants.is_array()) participants = json::array();
    participants.push_back(vote_participant_entry(user, status, false));
  }
  vote_next_rev(record);
  return true;
}

Outcome<bool> finish_voting_of(json& record, std::string_view user_id) {
  json* participant = vote_participant(record, user_id);
  if (!vote_running(record) || participant == nullptr || fields::string_or(*participant, "status") != "joined") {
    return std::unexpected(Refusal::Invalid);
  }
  // Finishing twice is no error; the second call reports no change, so State::change_voting stores
  // nothing.
  if (fields::is_true(*participant, "done")) return false;
  (*participant)["done"] = true;
  vote_next_rev(record);
  return true;
}

bool end_vote(json& record) {
  if (!vote_running(record)) return false;
  record["status"] = "ended";
  vote_next_rev(record);
  return true;
}

// The session id keeps a check meant for an earlier vote from ending a newer one on the same
// board. A record without a numeric "endsAt" counts as due, so it cannot run for ever.
bool end_vote_when_due(json& record, std::string_view session_id, std::int64_t now_ms) {
  if (!vote_running(record) || fields::string_or(record, "sessionId") != session_id) return false;
  const auto ends_at = fields::optional_number(record, "endsAt");
  if (ends_at && static_cast<double>(now_ms) < *ends_at) return false;
  return end_vote(record);
}

// Builds the view member by member, so anything else in the record stays out of it. A record that
// is no object gives an empty object, without even "myFinished".
json vote_view(const json& record, std::string_view user_id) {
  json view = json::object();
  if (!record.is_object()) return view;
  for (const char* key : {"sessionId", "rev", "status", "endsAt", "startedBy", "votesPerParticipant", "anonymous"}) {
    if (const json* value = fields::member(record, key)) view[key] = *value;
  }
  const json* candidates = fields::array_member(record, "candidateIds");
  view["candidateIds"] = candidates != nullptr ? *candidates : json::array();
  const json* counts = fields::object_member(record, "counts");
  view["counts"] = counts != nullptr ? *counts : json::object();
  const bool anonymous = fields::is_true(record, "anonymous");
  json voters = json::object();
  if (candidates != nullptr) {
    const json* kept = fields::object_member(record, "voters");
    // Goes by the candidates, not by the kept lists, so each candidate has a list in the view.
    // Kept ["u1", "u1", "u2"] is shown as ["u1", "u2"]; when anonymous the list is empty, while
    // "counts" still gives the totals.
    for (const json& candidate : *candidates) {
      if (!candidate.is_string()) continue;
      const std::string& id = candidate.get_ref<const std::string&>();
      json names = json::array();
      const json* list = kept != nullptr ? fields::array_member(*kept, id) : nullptr;
      if (!anonymous && list != nullptr) {
        for (const json& voter : *list) {
          if (voter.is_string() && std::ranges::find(names, voter) == names.end()) names.push_back(voter);
        }
      }
      voters[id] = std::move(names);
    }
  }
  view["voters"] = std::move(voters);
  json participants = json::array();
  if (const json* kept = fields::array_member(record, "participants")) {
    for (const json& entry : *kept) {
      if (!entry.is_object()) continue;
      json shown{{"userId", fields::string_or(entry, "userId")},
                 {"name", fields::string_or(entry, "name")},
                 {"status", fields::string_or(entry, "status")},
                 {"done", fields::is_true(entry, "done")}};
      if (const auto avatar = fields::non_empty_string(entry, "avatar")) shown["avatar"] = *avatar;
      participants.push_back(std::move(shown));
    }
  }
  view["participants"] = std::move(participants);
  const json* mine = vote_participant(record, user_id);
  if (mine != nullptr) {
    if (const std::string* status = fields::string_member(*mine, "status")) view["myStatus"] = *status;
  }
  view["myFinished"] = mine != nullptr && fields::is_true(*mine, "done");
  // Counted from the kept record, not from the view: repeats count, and an anonymous vote still
  // tells users how many votes they have used.
  view["myVotesUsed"] = vote_votes_used(record, user_id);
  return view;
}

// ---- The state's vote of each board

Outcome<nlohmann::json> State::voting(std::string_view board_id) const {
  // The record is copied into the answer while the lock is held, so the caller can read it
  // afterwards without the lock.
  std::lock_guard lock(mutex_);
  const Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  return board->meta.voting;
}

// `change` runs with mutex_ held and sees only a copy, so a refusal or a failed replace_meta
// cannot leave a half-made edit on the board. The check and the write happen under one lock, so
// two votes cast at once cannot both take a user's last one.
Outcome<State::VotingChange> State::change_voting(std::string_view board_id,
                                                  const std::function<Outcome<bool>(nlohmann::json&)>& change) {
  std::lock_guard lock(mutex_);
  Board* board = find_board(board_id);
  if (board == nullptr) return std::unexpected(Refusal::NotFound);
  BoardMeta changed = board->meta;
  const Outcome<bool> outcome = change(changed.voting);
  if (!outcome) return std::unexpected(outcome.error());
  if (*outcome) {
    if (auto kept = replace_meta(*board, std::move(changed)); !kept) return std::unexpected(kept.error());
  }
  // Read from the board because `changed` may have been moved from. The flag tells the caller
  // whether there is anything new.
  return VotingChange{board->meta.voting, *outcome};
}

std::vector<std::string> State::boards_with_running_votes() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> running;
  for (const auto& [id, board] : boards_) {
    // Goes by the status, so votes whose "endsAt" has already passed are listed too until they are
    // ended. Deleted boards are skipped.
    if (!board.meta.deleted && fields::string_or(board.meta.voting, "status") == "active") running.push_back(id);
  }
  return running;
}
}  // namespace kavelo::local_service
