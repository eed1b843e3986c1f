/*
 * Checks how the voting panels read a vote from the JSON record inside a snapshot. The readers
 * take status, starter, remaining time, participants and result rows from that record and give
 * fallbacks for missing or mistyped fields. Result rows leave the reader without a name and get
 * one in a second step, from the board's element list. The overlay rules combine the record with
 * the snapshot's local flags and the current user's id. The remaining formulas work on plain
 * values and rows.
 */
#include "kavelo/app/view/voting_rules.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_snapshot.hpp"
#include "kavelo/app/state/voting_snapshot.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;

VotingSnapshot holding(json record) {
  VotingSnapshot voting;
  voting.state = JsonValue(std::move(record));
  return voting;
}

// The participants differ on purpose: u1 is complete, u2 declined, and u3 has neither a name nor a
// done flag. Tests change their own copy of the record.
json active_vote() {
  return json{{"status", "active"},
              {"sessionId", "s1"},
              {"startedBy", "u1"},
              {"endsAt", 125'000},
              {"votesPerParticipant", 3},
              {"anonymous", false},
              {"participants",
               json::array({{{"userId", "u1"}, {"name", "Анна"}, {"status", "joined"}, {"done", true}},
                            {{"userId", "u2"}, {"name", "Борис"}, {"status", "declined"}},
                            {{"userId", "u3"}, {"status", "joined"}, {"avatar", "a.png"}}})}};
}

TEST(VoteReads, WithoutAVote) {
  const VotingSnapshot none;
  EXPECT_EQ(vote_status(none), "none");
  EXPECT_FALSE(vote_is_active(none));
  // An empty user id must not match the missing starter; otherwise a user without an id would
  // count as the one who started the vote.
  EXPECT_FALSE(vote_is_started_by(none, ""));
  EXPECT_EQ(vote_votes_per_participant(none), 0);
  EXPECT_EQ(vote_remaining_text(none, 0.0), "0:00");
  EXPECT_TRUE(vote_joined_participants(none).empty());
  EXPECT_TRUE(vote_results(none).empty());
  EXPECT_EQ(vote_starter_name(none), "участник");
}

TEST(VoteReads, ActiveVote) {
  const VotingSnapshot voting = holding(active_vote());
  EXPECT_TRUE(vote_is_active(voting));
  EXPECT_TRUE(vote_is_started_by(voting, "u1"));
  EXPECT_FALSE(vote_is_started_by(voting, "u2"));
  EXPECT_EQ(vote_starter_name(voting), "Анна");
  EXPECT_EQ(vote_votes_per_participant(voting), 3);
  // Times are in milliseconds, and the rest is rounded up to whole seconds: 125,000 gives 2:05,
  // 59,200 gives 1:00 and 400 gives 0:01. Zero therefore appears no earlier than the end, and a
  // time past the end stays at 0:00.
  EXPECT_EQ(vote_remaining_text(voting, 0.0), "2:05");
  EXPECT_EQ(vote_remaining_text(voting, 125'000.0 - 59'200.0), "1:00");
  EXPECT_EQ(vote_remaining_text(voting, 125'000.0 - 400.0), "0:01");
  EXPECT_EQ(vote_remaining_text(voting, 200'000.0), "0:00");
  const auto joined = vote_joined_participants(voting);
  // The declined u2 is left out and the record's order is kept. For u3 the missing name becomes
  // "?" and the missing done flag counts as false.
  ASSERT_EQ(joined.size(), 2U);
  EXPECT_EQ(joined[0], (JoinedParticipant{"Анна", std::nullopt, true}));
  EXPECT_EQ(joined[1], (JoinedParticipant{"?", "a.png", false}));
  EXPECT_EQ(vote_done_count(voting), 1U);
}

TEST(VoteReads, StarterWithoutAnEntryIsParticipant) {
  json record = active_vote();
  record["startedBy"] = "u9";
  EXPECT_EQ(vote_starter_name(holding(record)), "участник");
}

TEST(VoteReads, ResultsBestFirstStableWithVoterNames) {
  json record = active_vote();
  record["status"] = "ended";
  // The number 7 is not a string and gives no row, which leaves three. With 3 votes "b" moves to
  // the front, ahead of "a" and "c" with 1 each.
  record["candidateIds"] = json::array({"a", "b", 7, "c"});
  record["counts"] = {{"a", 1}, {"b", 3}, {"c", 1}};
  record["voters"] = {{"b", json::array({"u1", "u9", 5, "u3"})}};
  const auto rows = vote_results(holding(record));
  ASSERT_EQ(rows.size(), 3U);
  // Voter 5 is skipped because it is not a string, while the unknown u9 and the nameless u3 each
  // keep a place as "?".
  EXPECT_EQ(rows[0], (VotingResultRow{3, {"Анна", "?", "?"}, "b", ""}));
  EXPECT_EQ(rows[1].count, 1U);
  EXPECT_EQ(rows[2].count, 1U);
  // A negative count, a text and the now missing entry for "c" all read as 0.
  record["counts"] = {{"a", -2}, {"b", "x"}};
  for (const auto& row : vote_results(holding(record))) EXPECT_EQ(row.count, 0U);
}

// Rows are named after the board's element list, by the element id each candidate gives; the same
// candidate twice gets its name twice, and ids that are no element id, or name no listed element, read
// "Объект".
TEST(VoteReads, ResultsAreNamedAfterTheBoardsElements) {
  const auto element = [](std::string kind, std::optional<std::string> title, std::uint64_t id) {
    ElementSummary summary;
    summary.kind = std::move(kind);
    summary.title = std::move(title);
    summary.element_id = id;
    return summary;
  };
  const std::vector<ElementSummary> elements{
      element("shape", std::nullopt, 11),
      element("frame", "Идеи", 12),
      element("sticker", "  ", 18446744073709551615ULL),
  };
  const auto unnamed = [](std::string candidate) { return VotingResultRow{0, {}, std::move(candidate), ""}; };
  struct Case {
    const char* name;
    std::string candidate;
    std::string expected;
  };
  // The largest accepted id is 2^64 - 1. One more must fail to parse and must not wrap around to 0
  // or match another element.
  const Case cases[] = {
      {"a shape reads its kind", "11", "Фигура"},
      {"a titled frame reads its title", "12", "Идеи"},
      {"a leading plus is the same id", "+12", "Идеи"},
      {"a blank title reads the kind", "18446744073709551615", "Стикер"},
      {"an id past 64 bits", "18446744073709551616", "Объект"},
      {"a removed element", "99", "Объект"},
      {"no number", "a", "Объект"},
      {"a sign", "-11", "Объект"},
      {"trailing text", "11x", "Объект"},
      {"empty", "", "Объект"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<VotingResultRow> rows{unnamed(c.candidate), unnamed(c.candidate)};
    name_vote_results(rows, &elements);
    EXPECT_EQ(rows[0].name, c.expected);
    EXPECT_EQ(rows[1].name, c.expected);
  }
  std::vector<VotingResultRow> unread{unnamed("11")};
  // Without an element list the rows still get the fallback name and are not left empty.
  name_vote_results(unread, nullptr);
  EXPECT_EQ(unread[0].name, "Объект");
}

TEST(VotingOverlays, EachCondition) {
  VotingSnapshot voting = holding(active_vote());
  EXPECT_EQ(voting_overlays(voting, "u1"), (VotingOverlays{false, false, false, true, false}));
  // u3 has joined according to the participant list, yet sees nothing: the vote bar below appears
  // once the record's own myStatus says "joined".
  EXPECT_EQ(voting_overlays(voting, "u3"), (VotingOverlays{}));
  voting.setup_open = true;
  voting.new_vote_pending = true;
  // Both local flags take effect while a vote is running, whoever started it.
  EXPECT_EQ(voting_overlays(voting, "u3"), (VotingOverlays{true, true, false, false, false}));
  json record = active_vote();
  record["myStatus"] = "joined";
  voting.state = JsonValue(record);
  EXPECT_TRUE(voting_overlays(voting, "u3").vote_bar);
  voting.notice_dismissed = true;
  EXPECT_FALSE(voting_overlays(voting, "u3").vote_bar);
  // The dismissal is undone first, so that myFinished alone accounts for the hidden bar in the
  // next check.
  voting.notice_dismissed = false;
  record["myFinished"] = true;
  voting.state = JsonValue(record);
  EXPECT_FALSE(voting_overlays(voting, "u3").vote_bar);
  record["status"] = "ended";
  voting.state = JsonValue(record);
  const VotingOverlays ended = voting_overlays(voting, "u1");
  EXPECT_TRUE(ended.results);
  EXPECT_FALSE(ended.join_prompt);
  EXPECT_FALSE(ended.starter_panel);
}

TEST(VotingFormulas, HintDotsProgressSummary) {
  EXPECT_EQ(new_vote_hint(1), "Выделите минимум 2 объекта, чтобы голосовать за них");
  EXPECT_EQ(new_vote_hint(3), "Выбрано объектов: 3");
  // Used dots stay between 0 and the allowance: 5 of 3 gives 3, and -4 gives 0.
  EXPECT_EQ(vote_dots_used(5, 3), 3U);
  EXPECT_EQ(vote_dots_used(0, 3), 0U);
  EXPECT_EQ(vote_dots_used(-4, 3), 0U);
  // A total of 0 gives width 0 and no division by zero. The full width is 428, so 1 of 4 gives
  // 107, and 5 of 4 stops at 428.
  EXPECT_FLOAT_EQ(vote_progress_width(0, 0), 0.0F);
  EXPECT_FLOAT_EQ(vote_progress_width(1, 4), 107.0F);
  EXPECT_FLOAT_EQ(vote_progress_width(5, 4), 428.0F);
  const std::vector<VotingResultRow> rows{{3, {}, "a", ""}, {2, {}, "b", ""}};
  // The first number is the sum of the row counts, 3 + 2 = 5; the number of voters is passed in
  // separately.
  EXPECT_EQ(vote_results_summary(rows, 2, true), "5 голос(ов) • проголосовало: 2 • анонимно");
  EXPECT_EQ(vote_results_summary({}, 0, false), "0 голос(ов) • проголосовало: 0");
}

TEST(VotingFormulas, CountColours) {
  EXPECT_EQ(vote_count_color(0, 0), voting_colors::kZeroCount);
  // A count of 0 keeps its own colour even when other rows have votes.
  EXPECT_EQ(vote_count_color(0, 5), voting_colors::kZeroCount);
  const theme::Color top = vote_count_color(4, 4);
  EXPECT_FLOAT_EQ(top.r, 0.86F);
  EXPECT_FLOAT_EQ(top.g, 0.24F);
  EXPECT_FLOAT_EQ(top.b, 0.11F);
  const theme::Color half = vote_count_color(2, 4);
  // Green falls from 0.55 to 0.24 as the share of the top count grows: at 2 of 4 it has lost half
  // of 0.31, which is 0.155.
  EXPECT_FLOAT_EQ(half.g, 0.55F - 0.155F);
}

TEST(VotingFormulas, SearchLowerCasesBothSides) {
  const std::vector<JoinedParticipant> joined{{"Анна", std::nullopt, false}, {"Борис", std::nullopt, true}};
  // The lower-case query has to find the capital "А", so the case folding must cover Cyrillic;
  // folding ASCII alone would not match here.
  const auto found = filter_joined_participants(joined, "ан");
  ASSERT_EQ(found.size(), 1U);
  EXPECT_EQ(found[0].name, "Анна");
  EXPECT_EQ(filter_joined_participants(joined, "").size(), 2U);
  EXPECT_EQ(filter_joined_participants(joined, "БОР").size(), 1U);
}

}  // namespace
}  // namespace kavelo::app
