/*
 * Checks how loosely typed JSON from the service becomes typed lists, field by field and element
 * by element. The step readers share one pattern: each takes a cursor (a JsonArrayWalk, or a span
 * of ids), moves it past elements that lack what it requires, and returns one entry, or nothing at
 * the end. collect_all repeats such a step and gathers the entries in order. The tests fix which
 * fields are required, which fall back to a default, and that a wrong type is treated like a
 * missing value instead of raising an error.
 */
#include "kavelo/app/service/list_readers.hpp"

#include <chrono>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/service/board_lists.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;

// Runs a step reader over a whole array. The walk is a local variable because the step advances it
// from call to call.
template <typename Step>
auto read_all(const json& array, Step step) {
  JsonArrayWalk walk(array);
  return collect_all(walk, step);
}

// The text is cut at "T" or a space and split at "-". It is turned round only if there are at
// least three parts and the first has four characters: "2024-3-5" becomes "5.3.2024", while
// "99-01-02" stays. Parts are not checked for digits, padded or required to be filled, hence
// "gh.ef.abcd" and "..2024", and a fourth part is dropped.
TEST(DatePart, ReordersOnlyYearFirstDates) {
  struct Case {
    const char* timestamp;
    const char* shown;
  };
  const Case cases[] = {
      {"2023-11-02", "02.11.2023"},
      {"2024-05-17T10:00:00Z", "17.05.2024"},
      {"2024-05-17 08:00", "17.05.2024"},
      {"2024-3-5", "5.3.2024"},
      {"2024-03-05-extra", "05.03.2024"},
      {"2024--", "..2024"},
      {"99-01-02", "99-01-02"},
      {"17-05-2024", "17-05-2024"},
      {"2024-05", "2024-05"},
      {"2024", "2024"},
      {"", ""},
      {"T12:00", ""},
      {"abcd-ef-gh", "gh.ef.abcd"},
  };
  for (const Case& c : cases) EXPECT_EQ(date_part(c.timestamp), c.shown) << c.timestamp;
}

TEST(BoardSummaryReader, DefaultsAndSkips) {
  const json boards = json::parse(R"([
    {"id": 7, "title": "numeric id"},
    {"id": "", "title": ""},
    {"id": "b", "title": 5, "preview_url": "", "created_at": "2024-05-17T10:00:00Z", "is_favorite": "true"},
    {"id": "c", "title": "Plan", "preview_url": "https://x/p.png", "is_favorite": true}
  ])");
  std::vector<BoardSummary> read;
  for (const json& element : boards) {
    if (auto board = read_board_summary(element)) read.push_back(*board);
  }
  // Only the numeric id costs an element its place. An empty id is still a string and is kept, so
  // read[0] is the second element of the input.
  ASSERT_EQ(read.size(), 3U);
  EXPECT_EQ(read[0].id, "");
  EXPECT_EQ(read[0].title, "Без названия");
  EXPECT_EQ(read[1].title, "Без названия");
  EXPECT_FALSE(read[1].preview_url.has_value()) << "an empty preview URL is none";
  EXPECT_EQ(read[1].created_date, "17.05.2024");
  EXPECT_EQ(read[1].created_at, "2024-05-17T10:00:00Z");
  // The string "true" is not a JSON boolean, so the board counts as unmarked.
  EXPECT_FALSE(read[1].is_favorite);
  EXPECT_EQ(read[2].preview_url, "https://x/p.png");
  EXPECT_TRUE(read[2].is_favorite);
}

// A missing, empty or null name gets the same placeholder as an untitled board. The id has no such
// default: a numeric one rejects the project.
TEST(ProjectSummaryReader, EmptyOrMissingNameIsUntitled) {
  for (const char* text : {R"({"id": "p"})", R"({"id": "p", "name": ""})", R"({"id": "p", "name": null})"}) {
    const auto project = read_project_summary(json::parse(text));
    ASSERT_TRUE(project) << text;
    EXPECT_EQ(project->name, "Без названия") << text;
  }
  EXPECT_FALSE(read_project_summary(json::parse(R"({"id": 3, "name": "x"})")));
}

TEST(TaskLabels, ColourDefaultAndRequiredFields) {
  const json tags = json::parse(R"([
    {"id": "t1", "label": "Bug"},
    {"id": "t2", "color": "#FF0000"},
    {"id": "t3", "label": "", "color": ""},
    {"label": "no id"},
    {"id": 4, "label": "numeric id"},
    {"id": "t5", "label": 5},
    {"id": "t6", "label": "Done", "color": 3},
    "t7",
    {"id": "t8", "label": "Later", "color": "#00FF00"}
  ])");
  // Id and label must both be strings, though the label may be empty. The colour is optional:
  // missing or not a string (t2 aside, which has no label) gives "#64748B", but an empty string is
  // kept, as t3 shows. All three readers must agree on this.
  const std::vector<TaskLabel> expected = {
      {"t1", "Bug", "#64748B"}, {"t3", "", ""}, {"t6", "Done", "#64748B"}, {"t8", "Later", "#00FF00"}};
  EXPECT_EQ(read_all(tags, next_card_label), expected);
  EXPECT_EQ(read_all(tags, next_project_label), expected);
  EXPECT_EQ(read_project_labels(tags), expected);
}

TEST(TaskLabels, ProjectLabelsKeepOrderAroundARejectedOne) {
  const json labels = json::parse(R"([{"id": "a", "label": "A"}, {"id": "x"}, {"id": "b", "label": "B"}])");
  EXPECT_EQ(read_project_labels(labels), (std::vector<TaskLabel>{{"a", "A", "#64748B"}, {"b", "B", "#64748B"}}));
  EXPECT_TRUE(read_project_labels(json::parse(R"({"id": "a", "label": "A"})")).empty()) << "not an array";
}

TEST(TaskLabels, RemovingATagWritesTheOthersInOrder) {
  // The output keeps the empty colour of "c" instead of filling in the default. Keys come out
  // alphabetically because nlohmann::json sorts object keys by default, so the dumped text can be
  // compared directly.
  const std::vector<TaskLabel> labels = {{"a", "A", "#111111"}, {"b", "B", "#222222"}, {"c", "C", ""}};
  EXPECT_EQ(card_labels_to_json(labels, "b").dump(),
            R"([{"color":"#111111","id":"a","label":"A"},{"color":"","id":"c","label":"C"}])");
  // An id that is not on the card removes nothing, so all three labels are written.
  EXPECT_EQ(card_labels_to_json(labels, "zzz").size(), 3U);
  EXPECT_EQ(card_labels_to_json({}, "a").dump(), "[]");
}

TEST(SortKeyOptions, KeyRequiredLabelDefaultsToKey) {
  const json options = json::parse(R"([
    {"key": "name"},
    {"key": "", "label": "Empty"},
    {"key": 3, "label": "Number"},
    {"label": "No key"},
    {"key": "date", "label": ""},
    {"key": "size", "label": "Размер"}
  ])");
  // An empty key is rejected like a missing one, whereas an empty label is kept: "date" stays with
  // "" and only "name", which has no label at all, takes its key as the label.
  EXPECT_EQ(read_all(options, next_sort_key_option),
            (std::vector<SortKeyOption>{{"name", "name"}, {"date", ""}, {"size", "Размер"}}));
}

TEST(AssigneeCandidates, ColourFromIdAndOptionalPicture) {
  const json members = json::parse(R"([
    {"user_id": "b", "username": "Boris", "profile_picture_url": "https://x/b.png"},
    {"user_id": 12, "username": "numeric"},
    {"username": "no id"},
    {"user_id": "", "profile_picture_url": ""},
    {"user_id": "a", "username": 5, "profile_picture_url": 7}
  ])");
  const auto candidates = read_all(members, next_assignee_candidate);
  // The second, empty-id member passes because its user_id is a string; the numeric one and the
  // one without an id are skipped. A picture that is empty or not a string becomes nullopt.
  ASSERT_EQ(candidates.size(), 3U);
  EXPECT_EQ(candidates[0], (AssigneeCandidate{"b", "Boris", "#F59E0B", "https://x/b.png"}));
  EXPECT_EQ(candidates[1], (AssigneeCandidate{"", "", "#4C6FFF", std::nullopt}));
  EXPECT_EQ(candidates[2], (AssigneeCandidate{"a", "", "#22C55E", std::nullopt}));
}

TEST(AssigneeCandidates, UserColourHashWrapsAndIsStable) {
  struct Case {
    const char* id;
    const char* color;
  };
  // "ab": 97 * 31 + 98 = 3105, mod 8 = 1. Sixteen "z" overflow any 64-bit accumulator, and the wrapped
  // hash still picks the entry of the exact one (0); "ё" is two bytes above 127.
  const Case cases[] = {{"", "#4C6FFF"}, {"a", "#22C55E"}, {"b", "#F59E0B"}, {"ab", "#22C55E"},
                        {"g", "#64748B"}, {"zzzzzzzzzzzzzzzz", "#4C6FFF"}, {"ё", "#4C6FFF"}};
  // Overflow cannot change the choice, because 2^64 is a multiple of 8 and wrapping leaves the
  // remainder alone. "g" is 103, and 103 mod 8 = 7 selects the last of the eight entries.
  for (const Case& c : cases) EXPECT_EQ(user_color(c.id), c.color) << c.id;
}

// A voting state with three participants; "u3" has no string name.
const json voting_state = json::parse(R"({
  "participants": [
    {"userId": "u1", "name": "Анна", "status": "joined", "avatar": "", "done": true},
    {"userId": "u2", "name": "", "status": "declined"},
    {"userId": "u3", "name": 3, "status": "joined", "done": "yes"},
    {"userId": "u1", "name": "second u1", "status": "joined", "avatar": "https://x/a.png"},
    {"name": "no status"}
  ]
})");

// Builds the participant look-up once and lets every candidate of the walk share it. The counts,
// voters and state are pointers because each of them may be absent.
std::vector<VoteCandidateResult> vote_results(const json& candidate_ids, const json* counts, const json* voters,
                                              const json* state) {
  JsonArrayWalk walk(candidate_ids);
  const VotingParticipants participants(state);
  return collect_all(walk,
                     [&](JsonArrayWalk& w) { return read_voting_participants(w, counts, voters, participants); });
}

TEST(VoteResults, CountsAreNonNegativeIntegersOnly) {
  const json ids = json::parse(R"(["neg", "half", "text", "big", "seven", "missing", 5, "float"])");
  const json counts = json::parse(R"({"neg": -3, "half": 2.5, "text": "3", "big": 4294967301, "seven": 7,
                                      "float": 3.0})");
  std::vector<std::uint32_t> read;
  for (const auto& result : vote_results(ids, &counts, nullptr, &voting_state)) read.push_back(result.count);
  // Seven values for eight ids, since the numeric id 5 is skipped. A count that is negative,
  // fractional, text or missing reads as 0, and so does 3.0, which JSON stores as a float.
  // 4294967301 is 2^32 + 5 and keeps only its low 32 bits, giving 5.
  EXPECT_EQ(read, (std::vector<std::uint32_t>{0, 0, 0, 5, 7, 0, 0}));
  for (const json& no_counts : {json(nullptr), json::array({1, 2}), json("a")}) {
    const auto results = vote_results(json::array({"seven"}), &no_counts, nullptr, &voting_state);
    ASSERT_EQ(results.size(), 1U);
    EXPECT_EQ(results[0].count, 0U) << no_counts.dump();
  }
}

TEST(VoteResults, VoterNamesInOrderFromTheParticipants) {
  const json ids = json::parse(R"(["a", "b", "a", "c"])");
  const json counts = json::parse(R"({"a": 3, "b": 1})");
  const json voters = json::parse(R"({"a": ["u1", 9, "u2", "nobody", "u3", "u1"], "b": "u1", "c": []})");
  const auto results = vote_results(ids, &counts, &voters, &voting_state);
  // The 9 is not a string and drops out, leaving five names. "u1" occurs twice among the
  // participants and the first entry wins. An empty name is shown as it is, while an unknown voter
  // and a name that is not a string both become "?".
  const std::vector<std::string> a_names = {"Анна", "", "?", "?", "Анна"};
  // A candidate listed twice is reported twice. For "b" the voters are a string, not an array, so
  // the list is empty although the count is 1.
  EXPECT_EQ(results, (std::vector<VoteCandidateResult>{{3, a_names}, {1, {}}, {3, a_names}, {0, {}}}));

  const auto stateless = vote_results(json::array({"a"}), &counts, &voters, nullptr);
  ASSERT_EQ(stateless.size(), 1U);
  EXPECT_EQ(stateless[0].voter_names, (std::vector<std::string>(5, "?"))) << "no voting state: every name is ?";
}

TEST(VoteResults, SingleVoterLookupSkipsNonStrings) {
  const json ids = json::parse(R"([1, null, "u2", {"userId": "u1"}, "nobody"])");
  JsonArrayWalk walk(ids);
  const VotingParticipants participants(&voting_state);
  // One call passes over 1 and null to reach "u2", whose name is empty. The next passes over the
  // object and finds "nobody", who is no participant. An empty optional is thus kept for the end
  // of the list.
  EXPECT_EQ(read_voting_participant(walk, participants), "");
  EXPECT_EQ(read_voting_participant(walk, participants), "?");
  EXPECT_FALSE(read_voting_participant(walk, participants));
  EXPECT_FALSE(read_voting_participant(walk, participants)) << "the end stays the end";
}

// Names are looked up, not searched for: a walk per voter makes 8k voters among 8k participants take 64
// times as long as 1k among 1k, a look-up about 8 times (more where the larger table leaves the cache). The
// bound, 24 times give or take 25 ms, sits between the two with room for a loaded machine; the two sizes are
// timed in turns, so that a burst of load from other processes falls on both rather than on one.
TEST(VoteResults, MatchingVotersGrowsLinearly) {
  struct Case {
    int n;
    json state;
    json voters;
    double best = 1e9;
  };
  const auto make_case = [](int n) {
    json participants = json::array();
    json ids = json::array();
    for (int i = 0; i < n; ++i) {
      participants.push_back({{"userId", "user-" + std::to_string(i)}, {"name", "Участник " + std::to_string(i)}});
      // The voters are listed in reverse of the participants, so the first name expected below is
      // the last participant's.
      ids.push_back("user-" + std::to_string(n - 1 - i));
    }
    return Case{n, {{"participants", std::move(participants)}}, {{"a", std::move(ids)}}};
  };
  Case small = make_case(1000);
  Case large = make_case(8000);
  for (int round = 0; round < 5; ++round) {
    for (Case* c : {&small, &large}) {
      const auto start = std::chrono::steady_clock::now();
      const auto results = vote_results(json::array({"a"}), nullptr, &c->voters, &c->state);
      // The best of five rounds is kept, since load on the machine can only lengthen a run.
      c->best = std::min(c->best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      EXPECT_EQ(results.at(0).voter_names.front(), "Участник " + std::to_string(c->n - 1));
      EXPECT_EQ(results.at(0).voter_names.size(), static_cast<std::size_t>(c->n));
    }
  }
  EXPECT_LE(large.best, 24 * small.best + 0.025) << small.best << " s for 1k, " << large.best << " s for 8k";
}

TEST(JoinedVoters, OnlyJoinedWithDefaults) {
  JsonArrayWalk walk(&voting_state["participants"]);
  // Two of the five participants are left out: one declined and one has no status. Here the
  // repeated "u1" is not merged, as this reader lists entries instead of looking up ids. A done
  // value of "yes" is not a boolean and reads as false, and a missing avatar stays distinct from
  // an empty one.
  EXPECT_EQ(collect_all(walk, next_joined_voter),
            (std::vector<JoinedVoter>{{"Анна", "", true}, {"?", std::nullopt, false},
                                      {"second u1", "https://x/a.png", false}}));
}

TEST(JsonArrayWalk, NonArraysWalkNothing) {
  for (const json& value : {json(nullptr), json::object({{"a", 1}}), json("text"), json(3)}) {
    JsonArrayWalk walk(value);
    EXPECT_EQ(walk.next(), nullptr) << value.dump();
  }
  // A null pointer, meaning no value at all, walks as empty just like the JSON null above.
  JsonArrayWalk absent(static_cast<const json*>(nullptr));
  EXPECT_EQ(absent.next(), nullptr);
}

TEST(LiveEntities, UnresolvedIdsAreSkippedInOrder) {
  using quillmere::core::Entity;
  const std::vector<std::uint64_t> stored = {1, Entity{4, 1}.to_bits(), 99, Entity{2, 3}.to_bits(), 100};
  std::vector<std::uint64_t> asked;
  const EntityResolver resolve = [&asked](std::uint64_t id) -> std::optional<Entity> {
    asked.push_back(id);
    return Entity::from_bits(id);  // ids with a zero high half name no entity
  };
  std::span<const std::uint64_t> ids = stored;
  // The step takes the span by reference and shortens it as it reads. That is how collect_all
  // makes progress, and why ids is empty afterwards.
  EXPECT_EQ(collect_all(ids, [&](std::span<const std::uint64_t>& rest) { return next_live_entity(rest, resolve); }),
            (std::vector<Entity>{Entity{4, 1}, Entity{2, 3}}));
  EXPECT_EQ(asked, stored) << "every id asked once, in order";
  EXPECT_TRUE(ids.empty());
}

TEST(FieldReaders, IntegerConversions) {
  const json object = json::parse(R"({"pos": 3.9, "neg": -3.9, "huge": 1e12, "tiny": -1e12, "half": 2.5,
    "neghalf": -2.5, "int": 7, "big": 4294967301, "text": "3", "flag": true, "none": null})");
  constexpr std::int32_t max = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t min = std::numeric_limits<std::int32_t>::min();
  struct Case {
    const char* key;
    std::int32_t truncated;
    std::int32_t rounded;  // with the fallback 42
  };
  // The two readers differ in rounding and in their default. 2.5 truncates to 2 but rounds to 3,
  // and -2.5 gives -2 and -3, so halves go away from zero. Values beyond the 32-bit range stop at
  // its limits: 4294967301 becomes the maximum here, not 5 as in the vote counts. Anything that is
  // not a number gives 0 or the fallback.
  const Case cases[] = {
      {"pos", 3, 4},        {"neg", -3, -4},      {"huge", max, max}, {"tiny", min, min}, {"half", 2, 3},
      {"neghalf", -2, -3}, {"int", 7, 7},        {"big", max, max},  {"text", 0, 42},   {"flag", 0, 42},
      {"none", 0, 42},     {"missing", 0, 42},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_i32_or_zero(&object, c.key), c.truncated) << c.key;
    EXPECT_EQ(json_round_i32_or(&object, c.key, 42), c.rounded) << c.key;
  }
  // Built in code because JSON text has no way to write NaN.
  const json nan = {{"n", std::nan("")}};
  EXPECT_EQ(json_i32_or_zero(&nan, "n"), 0);
  EXPECT_EQ(json_round_i32_or(&nan, "n", 42), 0) << "NaN is a number that reads as 0";
  EXPECT_EQ(json_i32_or_zero(nullptr, "pos"), 0);
  EXPECT_EQ(json_round_i32_or(nullptr, "pos", -1), -1);
  const json array = json::array({3.9});
  EXPECT_EQ(json_round_i32_or(&array, "0", 5), 5) << "an array is no object";
}

// Defaults replace only values that are missing or of another type; an empty string is returned as
// it is. Flags accept nothing but true, so the number 1 is false. A null object pointer behaves
// like an object without the field.
TEST(FieldReaders, TextAndFlags) {
  const json object = json::parse(R"({"s": "x", "e": "", "n": 1, "t": true, "f": false, "one": 1})");
  EXPECT_EQ(json_str_or_empty(&object, "s"), "x");
  EXPECT_EQ(json_str_or_empty(&object, "n"), "");
  EXPECT_EQ(json_str_or(&object, "e", "d"), "") << "an empty string is a string";
  EXPECT_EQ(json_str_or(&object, "n", "d"), "d");
  EXPECT_EQ(json_str_or(nullptr, "s", "d"), "d");
  EXPECT_TRUE(json_bool_field(&object, "t"));
  EXPECT_FALSE(json_bool_field(&object, "f"));
  EXPECT_FALSE(json_bool_field(&object, "one"));
  EXPECT_FALSE(json_bool_field(nullptr, "t"));
  EXPECT_EQ(json_string_or_empty(object, "s"), "x");
  EXPECT_EQ(json_string_or_empty(json("s"), "s"), "");
}

TEST(FieldReaders, StringLists) {
  const json prefs = json::parse(R"({"recent": ["#111111", 5, null, "", "#222222"], "custom": "#333333"})");
  // Elements that are not strings drop out without leaving a gap, and the empty string stays. A
  // field holding a single string is not treated as a list of one.
  EXPECT_EQ(json_string_list_field(prefs, "recent"), (std::vector<std::string>{"#111111", "", "#222222"}));
  EXPECT_TRUE(json_string_list_field(prefs, "custom").empty());
  EXPECT_TRUE(json_string_list_field(prefs, "missing").empty());
  EXPECT_TRUE(json_string_list_field(json::array({"a"}), "0").empty());
}

}  // namespace
}  // namespace kavelo::app
