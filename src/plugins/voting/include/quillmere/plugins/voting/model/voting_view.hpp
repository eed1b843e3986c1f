#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace quillmere::plugins::voting {

// The part of the service's voting state that the board shows, read from the "voting" plug-in settings.
// Everything that does not read is left at its default: the empty view shows nothing.
struct VotingView {
  // The candidates' wire ids in the order given; the same id may appear more than once.
  std::vector<std::uint64_t> candidate_ids;
  std::unordered_map<std::uint64_t, std::uint32_t> counts;
  // max(votesPerParticipant − myVotesUsed, 0), held at the 32-bit maximum.
  std::uint32_t votes_left = 0;
  bool active = false;
  bool ended = false;
  bool joined = false;
  bool finished = false;

  // Whether this user may still vote: the vote runs, they joined, did not finish and have votes left.
  bool can_vote() const { return active && joined && !finished && votes_left != 0; }

  friend bool operator==(const VotingView&, const VotingView&) = default;
};

// The view of a "voting" value: null (the pointer or the JSON value) and anything but an object give the
// empty view.
VotingView parse_voting_view(const nlohmann::json* value);

// A candidate id as the service writes it: an optional "+" and one or more ASCII digits whose value fits in
// 64 bits; none otherwise.
std::optional<std::uint64_t> parse_candidate_id(std::string_view text);

}  // namespace quillmere::plugins::voting
