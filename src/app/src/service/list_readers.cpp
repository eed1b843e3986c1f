/*
 * Reads loosely typed JSON into the records the views need, with a default or a skip in place of
 * an error. JsonArrayWalk is the cursor behind the list readers: each next_... function advances a
 * shared walk to the next element it accepts and returns nothing once the walk is used up. Field
 * helpers at the end cover missing keys and wrong types. Several results point into the JSON that
 * was passed in, so it has to outlive the walks and the participant index.
 */
#include "kavelo/app/service/list_readers.hpp"

#include <array>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "quillmere/core/json/json_fields.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

using nlohmann::json;

constexpr std::string_view default_label_color = "#64748B";

// user_color picks by remainder, so changing the number or order of entries gives existing users
// other colours. The size also has to divide 256 for the 8-bit hash there to be enough.
constexpr std::array<std::string_view, 8> user_colors = {
    "#4C6FFF", "#22C55E", "#F59E0B", "#EF4444", "#A855F7", "#EC4899", "#14B8A6", "#64748B",
};

// The limits are tested before the cast because converting an out-of-range double to an integer is
// undefined. NaN fails both comparisons and needs its own case. Fractions are cut off, though both
// callers pass whole numbers.
std::int32_t clamp_to_i32(double value) {
  if (std::isnan(value)) return 0;
  constexpr double low = std::numeric_limits<std::int32_t>::min();
  constexpr double high = std::numeric_limits<std::int32_t>::max();
  if (value <= low) return std::numeric_limits<std::int32_t>::min();
  if (value >= high) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

// A vote count: the low 32 bits of a non-negative JSON integer; 0 for fractions, negatives and the rest.
std::uint32_t vote_count(const json* value) {
  if (value == nullptr) return 0;
  // Tested first because is_number_integer() is true for unsigned values as well. 4294967297,
  // which is 2^32 + 1, comes out as 1.
  if (value->is_number_unsigned()) return static_cast<std::uint32_t>(value->get<std::uint64_t>());
  if (value->is_number_integer()) {
    const auto signed_value = value->get<std::int64_t>();
    return signed_value < 0 ? 0 : static_cast<std::uint32_t>(signed_value);
  }
  return 0;
}

// Steps `items` until `read` accepts an element.
template <typename Read>
auto next_accepted(JsonArrayWalk& items, Read read) -> std::invoke_result_t<Read&, const json&> {
  // Rejected elements are consumed too, so the next call goes on after the last one returned. An
  // empty result means the walk has ended, not that a single element was bad.
  while (const json* element = items.next()) {
    if (auto record = read(*element)) return record;
  }
  return std::nullopt;
}

}  // namespace

// Turns "YYYY-MM-DDThh:mm" into "DD.MM.YYYY". The text is cut at the first "T" or space and split
// at dashes; anything with fewer than three pieces, or a first piece not four bytes long, comes
// back as the cut text. Digits are not checked, and an empty timestamp stays empty.
std::string date_part(std::string_view timestamp) {
  const std::string_view day = timestamp.substr(0, timestamp.find_first_of("T "));
  std::array<std::string_view, 3> pieces;
  std::size_t count = 0;
  std::size_t start = 0;
  while (count < pieces.size()) {
    const std::size_t dash = day.find('-', start);
    // The third piece also stops at a dash, so whatever follows a third dash is dropped.
    pieces[count++] = day.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start);
    if (dash == std::string_view::npos) break;
    start = dash + 1;
  }
  if (count < pieces.size() || pieces[0].size() != 4) return std::string(day);
  std::string shown;
  shown.reserve(pieces[0].size() + pieces[1].size() + pieces[2].size() + 2);
  shown.append(pieces[2]).append(".").append(pieces[1]).append(".").append(pieces[0]);
  return shown;
}

// A label needs both id and text; only the colour has a fallback.
std::optional<TaskLabel> read_task_label(const json& value) {
  auto id = json_fields::optional_string(&value, "id");
  if (!id) return std::nullopt;
  auto label = json_fields::optional_string(&value, "label");
  if (!label) return std::nullopt;
  return TaskLabel{std::move(*id), std::move(*label), json_str_or(&value, "color", default_label_color)};
}

// Null and non-array values both become an empty walk, so callers can pass a missing member
// without testing it.
JsonArrayWalk::JsonArrayWalk(const json* value) : array_(value != nullptr && value->is_array() ? value : nullptr) {}

// The pointer refers to an element inside the array, so it is valid only while that array lives
// and is not changed.
const json* JsonArrayWalk::next() {
  if (array_ == nullptr || index_ >= array_->size()) return nullptr;
  return &(*array_)[index_++];
}

std::optional<TaskLabel> next_card_label(JsonArrayWalk& items) {
  return next_accepted(items, [](const json& element) { return read_task_label(element); });
}

std::optional<TaskLabel> next_project_label(JsonArrayWalk& items) {
  return next_accepted(items, [](const json& element) { return read_task_label(element); });
}

std::vector<TaskLabel> read_project_labels(json array) {
  JsonArrayWalk items(array);
  return collect_all(items, next_project_label);
}

std::optional<SortKeyOption> next_sort_key_option(JsonArrayWalk& items) {
  return next_accepted(items, [](const json& element) -> std::optional<SortKeyOption> {
    auto key = json_fields::non_empty_string(&element, "key");
    if (!key) return std::nullopt;
    // The key doubles as the label when there is none. It is read here, before the return moves
    // it.
    std::string label = json_str_or(&element, "label", *key);
    return SortKeyOption{std::move(*key), std::move(label)};
  });
}

std::optional<AssigneeCandidate> next_assignee_candidate(JsonArrayWalk& items) {
  return next_accepted(items, [](const json& element) -> std::optional<AssigneeCandidate> {
    auto user_id = json_fields::optional_string(&element, "user_id");
    if (!user_id) return std::nullopt;
    AssigneeCandidate candidate;
    // The colour is computed from the id, so this line has to stay above the move of user_id.
    candidate.color = std::string(user_color(*user_id));
    candidate.user_id = std::move(*user_id);
    candidate.name = json_str_or_empty(&element, "username");
    candidate.avatar_url = json_fields::non_empty_string(&element, "profile_picture_url");
    return candidate;
  });
}

// Multiplies by 31 and adds each byte, so the same id keeps its colour. For "ab", 97 * 31 + 98 =
// 3105 is kept as 33, and 33 mod 8 picks entry 1. An empty id gets entry 0.
std::string_view user_color(std::string_view user_id) {
  // Only h mod 8 is read, so an 8-bit accumulator gives the same entry as any wider one.
  std::uint8_t hash = 0;
  for (const char byte : user_id) hash = static_cast<std::uint8_t>(hash * 31U + static_cast<unsigned char>(byte));
  return user_colors[hash % user_colors.size()];
}

VotingParticipants::VotingParticipants(const json* state) {
  JsonArrayWalk participants(json_fields::member(state, "participants"));
  while (const json* participant = participants.next()) {
    if (const std::string* user_id = json_fields::string_member(participant, "userId")) {
      // The first participant with an id wins; later duplicates are ignored. The index stores
      // pointers into state, which must therefore outlive this object.
      by_id_.try_emplace(*user_id, participant);
    }
  }
}

// An unknown id and a participant without a name text both show as "?", so a voter is not lost
// from the list.
std::string VotingParticipants::name_of(std::string_view user_id) const {
  const auto found = by_id_.find(user_id);
  if (found == by_id_.end()) return "?";
  return json_str_or(found->second, "name", "?");
}

// Returns one result per call and moves candidate_ids past it. Counts and voters are looked up
// separately by candidate id, so the count need not match the number of names; a missing count is
// 0.
std::optional<VoteCandidateResult> read_voting_participants(JsonArrayWalk& candidate_ids, const json* counts,
                                                            const json* voters,
                                                            const VotingParticipants& participants) {
  while (const json* candidate = candidate_ids.next()) {
    if (!candidate->is_string()) continue;
    const std::string& id = candidate->get_ref<const std::string&>();
    VoteCandidateResult result;
    result.count = vote_count(json_fields::member(counts, id));
    JsonArrayWalk voter_ids(json_fields::member(voters, id));
    result.voter_names = collect_all(voter_ids, [&participants](JsonArrayWalk& walk) {
      return read_voting_participant(walk, participants);
    });
    return result;
  }
  return std::nullopt;
}

// Skips ids that are not strings and stops at the first that is. Since name_of has an answer for
// unknown ids, nothing is returned only at the end of the walk.
std::optional<std::string> read_voting_participant(JsonArrayWalk& voter_ids, const VotingParticipants& participants) {
  const json* voter = voter_ids.next();
  while (voter != nullptr && !voter->is_string()) voter = voter_ids.next();
  if (voter == nullptr) return std::nullopt;
  return participants.name_of(voter->get_ref<const std::string&>());
}

std::optional<JoinedVoter> next_joined_voter(JsonArrayWalk& participants) {
  return next_accepted(participants, [](const json& element) -> std::optional<JoinedVoter> {
    const std::string* status = json_fields::string_member(&element, "status");
    if (status == nullptr || *status != "joined") return std::nullopt;
    return JoinedVoter{json_str_or(&element, "name", "?"), json_fields::optional_string(&element, "avatar"),
                       json_bool_field(&element, "done")};
  });
}

// Starts from json::array() so that no labels serialise as [] and not as null. Each label whose id
// equals without_id is left out, duplicates included.
json card_labels_to_json(std::span<const TaskLabel> labels, std::string_view without_id) {
  json tags = json::array();
  for (const TaskLabel& label : labels) {
    if (label.id == without_id) continue;
    tags.push_back(json{{"id", label.id}, {"label", label.label}, {"color", label.color}});
  }
  return tags;
}

std::optional<quillmere::core::Entity> next_live_entity(std::span<const std::uint64_t>& ids,
                                                         const EntityResolver& resolve) {
  while (!ids.empty()) {
    const std::uint64_t id = ids.front();
    // The id is taken off the caller's span before it is resolved, so the next call resumes behind
    // it, whether or not it was live.
    ids = ids.subspan(1);
    if (auto entity = resolve(id)) return entity;
  }
  return std::nullopt;
}

std::string json_str_or_empty(const json* object, std::string_view key) { return json_str_or(object, key, {}); }

std::string json_str_or(const json* object, std::string_view key, std::string_view fallback) {
  const std::string* text = json_fields::string_member(object, key);
  return text != nullptr ? *text : std::string(fallback);
}

// True only for a JSON true; the number 1 and the text "true" count as false.
bool json_bool_field(const json* object, std::string_view key) {
  const json* value = json_fields::member(object, key);
  return value != nullptr && value->is_boolean() && value->get<bool>();
}

// Cuts towards zero, so 2.9 gives 2 and -2.9 gives -2; json_round_i32_or rounds instead.
std::int32_t json_i32_or_zero(const json* object, std::string_view key) {
  const auto number = json_fields::optional_number(object, key);
  return number ? clamp_to_i32(std::trunc(*number)) : 0;
}

// Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The fallback covers only a missing
// number, while one out of range is clamped.
std::int32_t json_round_i32_or(const json* object, std::string_view key, std::int32_t fallback) {
  const auto number = json_fields::optional_number(object, key);
  return number ? clamp_to_i32(std::round(*number)) : fallback;
}

std::string json_string_or_empty(const json& object, std::string_view key) { return json_str_or_empty(&object, key); }

// Elements that are not strings are skipped, so positions in the result may differ from those in
// the JSON array.
std::vector<std::string> json_string_list_field(const json& value, std::string_view key) {
  std::vector<std::string> list;
  JsonArrayWalk items(json_fields::member(&value, key));
  while (const json* element = items.next()) {
    if (element->is_string()) list.push_back(element->get<std::string>());
  }
  return list;
}

}  // namespace kavelo::app
