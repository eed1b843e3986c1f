#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kavelo/app/theme/style_records.hpp"

// What the voting overlays read of the board's vote: the service's vote record held in the state's
// voting block, and the overlays' conditions and formulas. Members of the wrong JSON type read as absent;
// nothing here fails.
namespace kavelo::app {

struct AppState;
struct ElementSummary;
struct VotingSnapshot;

// ---- Reads of the vote record

// "status" when a string; "none" without a vote.
std::string vote_status(const VotingSnapshot& voting);
bool vote_is_active(const VotingSnapshot& voting);
// "startedBy" when a string, else empty.
std::string vote_started_by(const VotingSnapshot& voting);
// "startedBy" is the user's id; false without a vote, without a "startedBy" text and for an empty id.
bool vote_is_started_by(const VotingSnapshot& voting, std::string_view user_id);
bool vote_is_anonymous(const VotingSnapshot& voting);
// "votesPerParticipant" when an integer, else 0.
std::int64_t vote_votes_per_participant(const VotingSnapshot& voting);
// Whole seconds until "endsAt", rounded up; 0 unless active, and never below 0.
std::int64_t vote_remaining_secs(const VotingSnapshot& voting, double now_ms);
// Minutes, ":" and two-digit seconds: 125 s read "2:05".
std::string vote_remaining_text(const VotingSnapshot& voting, double now_ms);

struct JoinedParticipant {
  std::string name;  // "?" when not a string
  std::optional<std::string> avatar;
  bool done = false;
  friend bool operator==(const JoinedParticipant&, const JoinedParticipant&) = default;
};
// The "participants" whose "status" is "joined", in order.
std::vector<JoinedParticipant> vote_joined_participants(const VotingSnapshot& voting);
std::size_t vote_done_count(const VotingSnapshot& voting);

struct VotingResultRow {
  std::uint32_t count = 0;
  std::vector<std::string> voters;  // display names; "?" for an unknown voter
  std::string candidate;            // the element id as "candidateIds" gives it
  std::string name;                 // what the ranking calls the candidate, once named
  friend bool operator==(const VotingResultRow&, const VotingResultRow&) = default;
};
// One row per string of "candidateIds", best first, ties in candidate order; unnamed.
std::vector<VotingResultRow> vote_results(const VotingSnapshot& voting);
// Names each row after the element it stands for in the board's element list, as the objects panel
// labels it (its title, else its kind's text); "Объект" for a candidate the list does not hold (removed
// since, or the board not read yet). One pass over the list.
void name_vote_results(std::vector<VotingResultRow>& rows, const std::vector<ElementSummary>* elements);

// The "name" of the participant whose "userId" is the starter; "участник" when there is none.
std::string vote_starter_name(const VotingSnapshot& voting);
// "myStatus" is "joined".
bool vote_joined_by_me(const VotingSnapshot& voting);
// "myFinished" is true.
bool vote_finished_by_me(const VotingSnapshot& voting);
// "myVotesUsed" when an integer, else 0.
std::int64_t vote_my_votes_used(const VotingSnapshot& voting);

// ---- The overlays

struct VotingOverlays {
  bool new_vote = false;
  bool join_prompt = false;
  bool vote_bar = false;
  bool starter_panel = false;
  bool results = false;
  friend bool operator==(const VotingOverlays&, const VotingOverlays&) = default;
};
// Which of the five overlays show, by the state and the signed-in user's id.
VotingOverlays voting_overlays(const VotingSnapshot& voting, std::string_view current_user_id);

// "Выделите минимум 2 объекта, чтобы голосовать за них" under 2 elements, else "Выбрано объектов: {n}".
std::string new_vote_hint(std::size_t selected);
// Votes cast as violet dots out of the allowed ones: min(used, allowed), never below 0.
std::size_t vote_dots_used(std::int64_t used, std::int64_t allowed);
// The starter panel's progress track at its narrowest; it widens with a header that needs more room.
inline constexpr float vote_track_width = 428.0F;
// track_width × min(1, done / max(joined, 1)).
float vote_progress_width(std::size_t done, std::size_t joined, float track_width = vote_track_width);
// "{} голос(ов) • проголосовало: {}{}".
std::string vote_results_summary(const std::vector<VotingResultRow>& results, std::size_t done, bool anonymous);
// The count's colour by its share of the top count; grey for 0.
theme::Color vote_count_color(std::uint32_t count, std::uint32_t top);
// The joined participants whose lower-cased name holds the lower-cased search; all for an empty search.
std::vector<JoinedParticipant> filter_joined_participants(const std::vector<JoinedParticipant>& joined,
                                                          std::string_view search);

namespace voting_colors {
inline constexpr theme::Color kDark{0.1176F, 0.1608F, 0.2314F, 1.0F};
inline constexpr theme::Color kGrey{0.392F, 0.455F, 0.545F, 1.0F};
inline constexpr theme::Color kViolet{0.486F, 0.227F, 0.929F, 1.0F};
inline constexpr theme::Color kLightViolet{0.929F, 0.914F, 0.996F, 1.0F};
inline constexpr theme::Color kTrack{0.886F, 0.91F, 0.941F, 1.0F};
inline constexpr theme::Color kLightGrey{0.945F, 0.961F, 0.976F, 1.0F};
inline constexpr theme::Color kDone{0.0196F, 0.588F, 0.412F, 1.0F};
inline constexpr theme::Color kZeroCount{0.62F, 0.639F, 0.702F, 1.0F};
inline constexpr theme::Color kCardShadow{0.0F, 0.0F, 0.0F, 0.18F};
inline constexpr theme::Color kBackdrop{0.0F, 0.0F, 0.0F, 0.4F};
}  // namespace voting_colors

}  // namespace kavelo::app
