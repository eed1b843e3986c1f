/*
 * Turns a voting snapshot into what the voting views show: status, countdown, participants, result
 * rows, overlay visibility, hint texts and colours. The snapshot's JSON is read afresh on each
 * call through `vote_record`, and a field of the wrong shape falls back to a default instead of
 * failing, so nothing is cached between calls. The current time, the user's id and the board's
 * elements come in as arguments. Results take two steps: `vote_results` builds and sorts the rows,
 * then `name_vote_results` labels them in place from the board's elements.
 */
#include "kavelo/app/view/voting_rules.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/state/voting_snapshot.hpp"
#include "kavelo/app/view/board_bar_rules.hpp"
#include "kavelo/app/view/board_list_rules.hpp"
#include "kavelo/app/view/texts/voting_texts.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

namespace voting_texts = texts::voting;

using nlohmann::json;

// The held vote record when it is an object.
const json* vote_record(const VotingSnapshot& voting) {
  // The pointer leads into the JSON the snapshot's state holds, not to a copy, so it must not be
  // kept beyond the snapshot.
  if (!voting.state) return nullptr;
  const json& value = voting.state->get();
  return value.is_object() ? &value : nullptr;
}

// A "participants" that is not an array counts as absent, so callers need only one null check
// before iterating.
const json* participants_of(const json* record) {
  const json* participants = json_fields::member(record, "participants");
  return participants != nullptr && participants->is_array() ? participants : nullptr;
}

// The "name" of the first participant with that "userId"; none when there is none or it has no string name.
std::optional<std::string> participant_name(const json* record, std::string_view user_id) {
  const json* participants = participants_of(record);
  if (participants == nullptr) return std::nullopt;
  for (const json& entry : *participants) {
    if (!entry.is_object()) continue;
    const std::optional<std::string> id = json_fields::optional_string(&entry, "userId");
    if (id && *id == user_id) return json_fields::optional_string(&entry, "name");
  }
  return std::nullopt;
}

}  // namespace

// "none" stands both for no record and for a record without a string status; an unfamiliar status
// passes through unchanged and simply matches none of the comparisons here.
std::string vote_status(const VotingSnapshot& voting) {
  return json_fields::optional_string(vote_record(voting), "status").value_or("none");
}

bool vote_is_active(const VotingSnapshot& voting) { return vote_status(voting) == "active"; }

std::string vote_started_by(const VotingSnapshot& voting) {
  return json_fields::optional_string(vote_record(voting), "startedBy").value_or("");
}

bool vote_is_started_by(const VotingSnapshot& voting, std::string_view user_id) {
  // Before the user is known the id is empty, and a state without "startedBy" must not make that nobody
  // its starter: only the starter ends the vote on the service.
  if (user_id.empty()) return false;
  const std::optional<std::string> starter = json_fields::optional_string(vote_record(voting), "startedBy");
  return starter && *starter == user_id;
}

bool vote_is_anonymous(const VotingSnapshot& voting) { return json_fields::is_true(vote_record(voting), "anonymous"); }

std::int64_t vote_votes_per_participant(const VotingSnapshot& voting) {
  // An integer beyond the signed 64-bit range is no count either.
  return json_fields::int64_or(vote_record(voting), "votesPerParticipant", 0);
}

// Whole seconds left, rounded up, so the countdown reaches 0 only once the end time has come: an
// end at 10500 ms seen at 10000 ms gives ceil(0.5) = 1. A vote that is not active has 0 left.
std::int64_t vote_remaining_secs(const VotingSnapshot& voting, double now_ms) {
  if (!vote_is_active(voting)) return 0;
  const json* ends = json_fields::member(vote_record(voting), "endsAt");
  // A missing or non-numeric end becomes 0, which with a present-day clock lies far in the past
  // and yields 0 seconds.
  const double end = ends != nullptr && ends->is_number() ? ends->get<double>() : 0.0;
  const double left = std::ceil((end - now_ms) / 1000.0);
  // NaN has to be caught here because it fails both range comparisons and would reach the integer
  // cast below, which is undefined for it.
  if (std::isnan(left) || left <= 0.0) return 0;
  // The literal rounds to 2^63 as a double, the first value that no longer fits, so everything
  // that passes this line can be cast.
  if (left >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  return static_cast<std::int64_t>(left);
}

std::string vote_remaining_text(const VotingSnapshot& voting, double now_ms) {
  const std::int64_t s = vote_remaining_secs(voting, now_ms);
  // Minutes are not split into hours: 125 seconds give "2:05" and 3725 give "62:05".
  return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::vector<JoinedParticipant> vote_joined_participants(const VotingSnapshot& voting) {
  std::vector<JoinedParticipant> joined;
  const json* participants = participants_of(vote_record(voting));
  if (participants == nullptr) return joined;
  for (const json& entry : *participants) {
    // An entry without a string status compares unequal to "joined" too, so it is skipped like one
    // with another status.
    if (!entry.is_object() || json_fields::optional_string(&entry, "status") != "joined") continue;
    JoinedParticipant person;
    person.name = json_fields::optional_string(&entry, "name").value_or("?");
    person.avatar = json_fields::optional_string(&entry, "avatar");
    person.done = json_fields::is_true(&entry, "done");
    joined.push_back(std::move(person));
  }
  return joined;
}

// Counts among joined participants only, so the result never exceeds the size of that list, even
// when someone who has not joined is marked done.
std::size_t vote_done_count(const VotingSnapshot& voting) {
  const std::vector<JoinedParticipant> joined = vote_joined_participants(voting);
  return static_cast<std::size_t>(std::count_if(joined.begin(), joined.end(), [](const auto& p) { return p.done; }));
}

std::vector<VotingResultRow> vote_results(const VotingSnapshot& voting) {
  std::vector<VotingResultRow> rows;
  const json* record = vote_record(voting);
  const json* candidates = json_fields::member(record, "candidateIds");
  if (candidates == nullptr || !candidates->is_array()) return rows;
  const json* counts = json_fields::member(record, "counts");
  // A container of the wrong type is treated like a missing one; the candidates are still listed,
  // just without counts, or below without voters.
  if (counts != nullptr && !counts->is_object()) counts = nullptr;
  const json* voters = json_fields::member(record, "voters");
  if (voters != nullptr && !voters->is_object()) voters = nullptr;
  for (const json& candidate : *candidates) {
    if (!candidate.is_string()) continue;
    const std::string& id = candidate.get_ref<const std::string&>();
    VotingResultRow row;
    row.candidate = id;
    if (const json* count = json_fields::member(counts, id); count != nullptr && count->is_number_unsigned()) {
      // The library keeps non-negative parsed integers as unsigned, while values built from signed
      // C++ integers stay signed, hence the two branches. Negative and fractional counts match
      // neither and leave the row's initial count.
      row.count = static_cast<std::uint32_t>(count->get<std::uint64_t>());
    } else if (count != nullptr && count->is_number_integer() && count->get<std::int64_t>() >= 0) {
      row.count = static_cast<std::uint32_t>(count->get<std::int64_t>());
    }
    if (const json* names = json_fields::member(voters, id); names != nullptr && names->is_array()) {
      for (const json& voter : *names) {
        // A voter whose name can't be found still takes a place as "?", so the list keeps one
        // entry per string id.
        if (voter.is_string()) row.voters.push_back(participant_name(record, voter.get<std::string>()).value_or("?"));
      }
    }
    rows.push_back(std::move(row));
  }
  // Stability keeps tied candidates in "candidateIds" order: counts a=2, b=5, c=2 come out as b,
  // a, c.
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
  return rows;
}

namespace {

// A candidate id is an element's wire id in decimal, as the vote was started with; a leading "+" is
// allowed, as the board's badges read it.
std::optional<std::uint64_t> candidate_element_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  // The whole text must be digits that fit 64 bits: "+12" gives 12, while "++12", "-12", "12a" and
  // an overflowing number give nothing.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

void name_vote_results(std::vector<VotingResultRow>& rows, const std::vector<ElementSummary>* elements) {
  // Holds pointers into `rows`, so the vector must not grow or be reordered while this map is in
  // use. One id can have several rows, since "7" and "+7" parse to the same number.
  std::unordered_map<std::uint64_t, std::vector<VotingResultRow*>> wanted;
  for (VotingResultRow& row : rows) {
    // The fallback label is set first, so rows whose id doesn't parse or whose element is not on
    // the board still have a name.
    row.name = object_kind_label("");
    if (const auto id = candidate_element_id(row.candidate)) wanted[*id].push_back(&row);
  }
  if (elements == nullptr || wanted.empty()) return;
  for (const ElementSummary& element : *elements) {
    const auto found = wanted.find(element.element_id);
    if (found == wanted.end()) continue;
    for (VotingResultRow* row : found->second) row->name = object_label(element);
  }
}

std::string vote_starter_name(const VotingSnapshot& voting) {
  return participant_name(vote_record(voting), vote_started_by(voting))
      .value_or(std::string(voting_texts::kSomeParticipant));
}

bool vote_joined_by_me(const VotingSnapshot& voting) {
  return json_fields::optional_string(vote_record(voting), "myStatus") == "joined";
}

// Reads the record's own "myFinished", not the "done" mark in the participants list.
bool vote_finished_by_me(const VotingSnapshot& voting) {
  return json_fields::is_true(vote_record(voting), "myFinished");
}

std::int64_t vote_my_votes_used(const VotingSnapshot& voting) {
  return json_fields::int64_or(vote_record(voting), "myVotesUsed", 0);
}

// The active overlays and the results exclude each other because both hang on the one status,
// while the setup overlay ignores the status. A starter who has joined can see the vote bar and
// the starter panel together.
VotingOverlays voting_overlays(const VotingSnapshot& voting, std::string_view current_user_id) {
  VotingOverlays overlays;
  const bool active = vote_is_active(voting);
  overlays.new_vote = voting.setup_open;
  overlays.join_prompt = voting.new_vote_pending && active;
  overlays.vote_bar = active && vote_joined_by_me(voting) && !vote_finished_by_me(voting) && !voting.notice_dismissed;
  overlays.starter_panel = active && vote_is_started_by(voting, current_user_id);
  overlays.results = vote_status(voting) == "ended";
  return overlays;
}

std::string new_vote_hint(std::size_t selected) {
  if (selected < 2) return std::string(voting_texts::kSelectAtLeastTwo);
  return fmt::format(voting_texts::kSelectedCount, selected);
}

std::size_t vote_dots_used(std::int64_t used, std::int64_t allowed) {
  // Clamped while still signed, as a negative number would turn huge in the cast: 5 used of 3
  // allowed gives 3, and -1 used gives 0.
  return static_cast<std::size_t>(std::max<std::int64_t>(std::min(used, allowed), 0));
}

float vote_progress_width(std::size_t done, std::size_t joined, float track_width) {
  // The divisor is at least 1, so nobody joined gives an empty bar instead of a division by zero;
  // 3 done of 4 on a 200 wide track gives 150.
  const double share = static_cast<double>(done) / static_cast<double>(std::max<std::size_t>(joined, 1));
  return static_cast<float>(static_cast<double>(track_width) * std::min(1.0, share));
}

std::string vote_results_summary(const std::vector<VotingResultRow>& results, std::size_t done, bool anonymous) {
  std::uint64_t total = 0;
  for (const VotingResultRow& row : results) total += row.count;
  return fmt::format(voting_texts::kResultsSummary, total, done,
                     anonymous ? voting_texts::kAnonymousMark : std::string_view{});
}

theme::Color vote_count_color(std::uint32_t count, std::uint32_t top) {
  if (count == 0) return voting_colors::kZeroCount;
  // The share of the leading count, capped at 1: 5 of 10 gives r = 0.5 and the colour (0.855,
  // 0.395, 0.155). A `top` of 0 counts as a full share, which avoids the division.
  const float r = top == 0 ? 1.0F : std::min(1.0F, static_cast<float>(count) / static_cast<float>(top));
  return theme::Color{0.85F + 0.01F * r, 0.55F - 0.31F * r, 0.2F - 0.09F * r, 1.0F};
}

std::vector<JoinedParticipant> filter_joined_participants(const std::vector<JoinedParticipant>& joined,
                                                          std::string_view search) {
  if (search.empty()) return joined;
  // Both sides are lower-cased, so "AN" finds "Anna" and "Ivan"; matches keep their order.
  const std::string key = unicode_lower(search);
  std::vector<JoinedParticipant> kept;
  for (const JoinedParticipant& person : joined) {
    if (unicode_lower(person.name).find(key) != std::string::npos) kept.push_back(person);
  }
  return kept;
}

}  // namespace kavelo::app
