#include "quillmere/plugins/voting/model/voting_view.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "quillmere/core/components/json_values.hpp"
#include "quillmere/core/json/json_fields.hpp"

namespace quillmere::plugins::voting {
namespace {

namespace fields = core::json_fields;
using nlohmann::json;

constexpr auto u32_max = std::numeric_limits<std::uint32_t>::max();

bool status_is(const json& state, std::string_view key, std::string_view wanted) {
  const std::string* status = fields::string_member(state, key);
  return status != nullptr && *status == wanted;
}

// Held within 0..2^32 − 1. The difference of two signed 64-bit values can pass the signed range, never the
// unsigned one, so it is taken in unsigned arithmetic once it is known to be positive.
std::uint32_t votes_left_of(std::int64_t allowed, std::int64_t used) {
  if (allowed <= used) return 0;
  const std::uint64_t left = static_cast<std::uint64_t>(allowed) - static_cast<std::uint64_t>(used);
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(left, u32_max));
}

std::vector<std::uint64_t> read_candidate_ids(const json& state) {
  std::vector<std::uint64_t> ids;
  const json* listed = fields::array_member(state, "candidateIds");
  if (listed == nullptr) return ids;
  ids.reserve(listed->size());
  for (const json& item : *listed) {
    if (!item.is_string()) continue;
    if (const auto id = parse_candidate_id(item.get_ref<const std::string&>())) ids.push_back(*id);
  }
  return ids;
}

// Counts above the 32-bit range are held at its maximum rather than wrapped to a small number.
std::unordered_map<std::uint64_t, std::uint32_t> read_counts(const json& state) {
  std::unordered_map<std::uint64_t, std::uint32_t> counts;
  const json* given = fields::object_member(state, "counts");
  if (given == nullptr) return counts;
  for (const auto& [key, value] : given->items()) {
    const auto id = parse_candidate_id(key);
    const auto count = core::json_non_negative_integer(value);
    if (!id || !count) continue;
    counts.insert_or_assign(*id, static_cast<std::uint32_t>(std::min<std::uint64_t>(*count, u32_max)));
  }
  return counts;
}

}  // namespace

std::optional<std::uint64_t> parse_candidate_id(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // from_chars takes no sign for an unsigned type, so "-5" and "+-5" fail here.
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

VotingView parse_voting_view(const json* value) {
  VotingView view;
  if (value == nullptr || !value->is_object()) return view;
  const json& state = *value;
  view.active = status_is(state, "status", "active");
  view.ended = status_is(state, "status", "ended");
  view.joined = status_is(state, "myStatus", "joined");
  view.finished = fields::is_true(state, "myFinished");
  view.votes_left =
      votes_left_of(fields::int64_or(state, "votesPerParticipant", 0), fields::int64_or(state, "myVotesUsed", 0));
  view.candidate_ids = read_candidate_ids(state);
  view.counts = read_counts(state);
  return view;
}

}  // namespace quillmere::plugins::voting
