#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/records.hpp"
#include "quillmere/core/ecs/entity.hpp"

// Lenient readers of the lists that the service's answers and the board's JSON carry. An item without its
// identifying field (or with it of another JSON type) is skipped, every other field falls back to its
// default, and nothing here fails or logs. Strings are taken as they are, never trimmed; a "string" is
// always a JSON string, never a number or anything else.
namespace kavelo::app {

// One sort choice of a layout container's "availableSortKeys".
struct SortKeyOption {
  std::string key;
  std::string label;
  friend bool operator==(const SortKeyOption&, const SortKeyOption&) = default;
};

// One candidate of a vote, in the order of the vote's "candidateIds".
struct VoteCandidateResult {
  std::uint32_t count = 0;
  std::vector<std::string> voter_names;
  friend bool operator==(const VoteCandidateResult&, const VoteCandidateResult&) = default;
};

// A participant who joined the vote.
struct JoinedVoter {
  std::string name;
  std::optional<std::string> avatar;
  bool done = false;
  friend bool operator==(const JoinedVoter&, const JoinedVoter&) = default;
};

// The shown date of a timestamp: "2024-05-17T10:00:00Z" and "2024-05-17 10:00" give "17.05.2024". The text
// before the first "T" or space is split at "-"; with three pieces or more whose first is exactly 4 bytes it
// reads "3.2.1" (later pieces dropped, nothing padded), otherwise that text is returned unchanged.
std::string date_part(std::string_view timestamp);

// A task status or tag: none unless "id" and "label" are strings; "color" is the string, else "#64748B".
std::optional<TaskLabel> read_task_label(const nlohmann::json& value);

// A walk over the elements of a JSON array, one element per step. A value that is not an array, or no value
// at all, walks nothing. The walk refers to the array, which must outlive it.
class JsonArrayWalk {
 public:
  explicit JsonArrayWalk(const nlohmann::json* value);
  explicit JsonArrayWalk(const nlohmann::json& value) : JsonArrayWalk(&value) {}

  // The next element; null at the end.
  const nlohmann::json* next();

 private:
  const nlohmann::json* array_ = nullptr;
  std::size_t index_ = 0;
};

// Every record that `step` yields from `walk`, in order.
template <typename Walk, typename Step>
auto collect_all(Walk& walk, Step step) {
  using Item = typename std::invoke_result_t<Step&, Walk&>::value_type;
  std::vector<Item> items;
  while (auto item = step(walk)) items.push_back(std::move(*item));
  return items;
}

// The steps: each yields the next usable record, or none at the end.

// A task card's "tags".
std::optional<TaskLabel> next_card_label(JsonArrayWalk& items);
// A project's statuses or tags.
std::optional<TaskLabel> next_project_label(JsonArrayWalk& items);
// The labels of a project's list, in order.
std::vector<TaskLabel> read_project_labels(nlohmann::json array);

// A layout container's "availableSortKeys": "key" must be a non-empty string; "label" defaults to the key.
std::optional<SortKeyOption> next_sort_key_option(JsonArrayWalk& items);

// A board member for the assignee picker: "user_id" is required, "username" and "profile_picture_url" are
// not (an empty picture URL counts as none); the colour comes from the user id.
std::optional<AssigneeCandidate> next_assignee_candidate(JsonArrayWalk& items);
// The colour of a user: the bytes of the id hashed h = h * 31 + b, then entry h mod 8 of eight colours.
std::string_view user_color(std::string_view user_id);

// The names of a voting state's "participants" by their "userId": the "name" of the first participant with
// that id, "?" when its name is not a string. Built once per state, so matching every voter is a lookup
// rather than a walk over all participants. It refers to the state, which must outlive it; a null state,
// or one of another type, has no participants.
class VotingParticipants {
 public:
  explicit VotingParticipants(const nlohmann::json* state);
  // The name shown for `user_id`: "?" for an id no participant has.
  std::string name_of(std::string_view user_id) const;

 private:
  struct Hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
  };
  std::unordered_map<std::string_view, const nlohmann::json*, Hash, std::equal_to<>> by_id_;
};

// One vote candidate per string of "candidateIds", in order: its count from `counts` (a non-negative JSON
// integer, low 32 bits; 0 otherwise) and its voters' names from `voters`. `counts` and `voters` may be null
// or of another type, which reads as missing.
std::optional<VoteCandidateResult> read_voting_participants(JsonArrayWalk& candidate_ids,
                                                            const nlohmann::json* counts,
                                                            const nlohmann::json* voters,
                                                            const VotingParticipants& participants);
// The name of the next voter id (elements that are not strings are skipped), as `participants` names it.
std::optional<std::string> read_voting_participant(JsonArrayWalk& voter_ids, const VotingParticipants& participants);

// The next participant whose "status" is "joined".
std::optional<JoinedVoter> next_joined_voter(JsonArrayWalk& participants);

// The labels whose id is not `without_id`, in order, as {"color", "id", "label"} objects: the card's new
// "tags" once that label is taken off.
nlohmann::json card_labels_to_json(std::span<const TaskLabel> labels, std::string_view without_id);

// The board host's lookup of a stored 64-bit id; none when the entity no longer lives.
using EntityResolver = std::function<std::optional<quillmere::core::Entity>(std::uint64_t)>;
// The next id of `ids` that still resolves; the ids before it and it are taken off the front of `ids`.
std::optional<quillmere::core::Entity> next_live_entity(std::span<const std::uint64_t>& ids,
                                                         const EntityResolver& resolve);

// Typed readers of one member of an optional JSON object. A null object, or a value that is not an object,
// counts as a missing member.
std::string json_str_or_empty(const nlohmann::json* object, std::string_view key);
std::string json_str_or(const nlohmann::json* object, std::string_view key, std::string_view fallback);
bool json_bool_field(const nlohmann::json* object, std::string_view key);
// A number truncated toward zero and kept within 32 bits; 0 for anything else, numeric strings included.
std::int32_t json_i32_or_zero(const nlohmann::json* object, std::string_view key);
// A number rounded half away from zero and kept within 32 bits; `fallback` when it is missing or no number.
std::int32_t json_round_i32_or(const nlohmann::json* object, std::string_view key, std::int32_t fallback);

// Readers of a member of a JSON value that is present.
std::string json_string_or_empty(const nlohmann::json& object, std::string_view key);
// The string elements, in order, of the member when it is an array; else an empty list.
std::vector<std::string> json_string_list_field(const nlohmann::json& value, std::string_view key);

}  // namespace kavelo::app
