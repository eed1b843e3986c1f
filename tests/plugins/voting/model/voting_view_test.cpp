/*
 * Feeds JSON vote states to `parse_voting_view` and compares the resulting `VotingView` with
 * expected values. Most tests go through the `parsed` helper, which supplies the pointer the
 * parser takes, and run a table of named cases so that a failure tells which input broke. Input of
 * the wrong type or range is expected to act as if it were absent, or to be left out of a list,
 * and not to fail the parse. The last test combines the parsed fields through `can_vote()`.
 */
#include "quillmere/plugins/voting/model/voting_view.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace quillmere::plugins::voting {
namespace {

using nlohmann::json;

// The JSON passed in is often a temporary that dies at the end of the calling statement, while the
// tests read the view afterwards, so the view must not refer back to it.
VotingView parsed(const json& value) { return parse_voting_view(&value); }

TEST(VotingViewParse, StatusIsComparedExactly) {
  struct Case {
    const char* name;
    json status;
    bool active;
    bool ended;
  };
  const std::vector<Case> cases = {
      {"active", "active", true, false},
      {"ended", "ended", false, true},
      {"another word", "none", false, false},
      {"different case", "Active", false, false},
      {"not a string", 1, false, false},
  };
  for (const Case& c : cases) {
    const VotingView view = parsed(json{{"status", c.status}});
    EXPECT_EQ(view.active, c.active) << c.name;
    EXPECT_EQ(view.ended, c.ended) << c.name;
  }
}

TEST(VotingViewParse, VoteNumbersAreJsonIntegersOnly) {
  struct Case {
    const char* name;
    json allowed;
    json used;
    std::uint32_t votes_left;
  };
  // Votes left are allowed minus used, held between 0 and 4294967295: 2 − 5 gives 0 and 2 − (−3)
  // gives 5. A missing number counts as 0, so 3 allowed with 1.0 used leaves 3. In the 32-bit
  // maximum case the true difference, 9223372036854775807 + 1, no longer fits a signed 64-bit
  // integer, so a plain subtraction there would overflow.
  const std::vector<Case> cases = {
      {"three allowed, one used", 3, 1, 2},
      {"a fraction counts as missing", 2.5, 0, 0},
      {"3.0 counts as missing", 3.0, 0, 0},
      {"text counts as missing", "3", 0, 0},
      {"a fractional used count counts as missing", 3, 1.0, 3},
      {"more used than allowed", 2, 5, 0},
      {"a negative used count adds", 2, -3, 5},
      {"the difference is held at the 32-bit maximum", json(std::int64_t{9223372036854775807}), -1, 4294967295u},
      {"above the signed range counts as missing", json(std::uint64_t{9223372036854775808u}), 0, 0},
  };
  for (const Case& c : cases) {
    const VotingView view = parsed(json{{"votesPerParticipant", c.allowed}, {"myVotesUsed", c.used}});
    EXPECT_EQ(view.votes_left, c.votes_left) << c.name;
  }
}

TEST(VotingViewParse, CandidateIdsKeepOrderAndDuplicatesAndSkipWhatDoesNotParse) {
  const VotingView view = parsed(json{
      {"candidateIds", json::array({"12", "+12", "-5", "abc", 7, "18446744073709551616", "18446744073709551615", "",
                                    "+", "0012", " 3", "3 ", "12"})}});
  // Four spellings of 12 survive, leading plus and zeros included, and are not merged here.
  // 18446744073709551615 is the largest 64-bit value; the input one higher is dropped, not wrapped
  // to 0. The bare number 7 is dropped because it is not a string.
  EXPECT_EQ(view.candidate_ids, (std::vector<std::uint64_t>{12, 12, 18446744073709551615u, 12, 12}));
}

TEST(VotingViewParse, CountsSkipBadKeysAndValues) {
  const VotingView view = parsed(json{{"counts", json{{"+4", 3},
                                                      {"5", 0},
                                                      {"6", -1},
                                                      {"7", 2.5},
                                                      {"8", 2.0},
                                                      {"9", "2"},
                                                      {"x1", 4},
                                                      {"-2", 4},
                                                      {"10", json(std::uint64_t{1} << 40)}}}});
  // A count of zero stays as an entry, while 2.0 is dropped because JSON stores it as a float.
  // 2^40 is too large for 32 bits and is held at the maximum.
  const std::unordered_map<std::uint64_t, std::uint32_t> expected = {{4, 3}, {5, 0}, {10, 4294967295u}};
  EXPECT_EQ(view.counts, expected);
}

TEST(VotingViewParse, ParticipationFlags) {
  const VotingView joined = parsed(json{{"myStatus", "joined"}, {"myFinished", true}});
  EXPECT_TRUE(joined.joined);
  EXPECT_TRUE(joined.finished);
  const VotingView other = parsed(json{{"myStatus", "declined"}, {"myFinished", 1}});
  EXPECT_FALSE(other.joined);
  EXPECT_FALSE(other.finished) << "only the JSON boolean true finishes";
}

TEST(VotingViewParse, NullMissingAndNonObjectGiveTheEmptyView) {
  EXPECT_EQ(parse_voting_view(nullptr), VotingView{});
  EXPECT_EQ(parsed(json(nullptr)), VotingView{});
  // A valid state wrapped in an array is not unwrapped.
  EXPECT_EQ(parsed(json::array({json{{"status", "active"}}})), VotingView{});
  EXPECT_EQ(parsed(json("active")), VotingView{});
}

TEST(VotingViewParse, CanVoteNeedsEveryCondition) {
  // Starts with 3 − 1 = 2 votes left, so voting is allowed; each case below then changes a single
  // key and must be enough to forbid it.
  const json base{{"status", "active"}, {"myStatus", "joined"}, {"votesPerParticipant", 3}, {"myVotesUsed", 1}};
  EXPECT_TRUE(parsed(base).can_vote());
  struct Case {
    const char* name;
    const char* key;
    json value;
  };
  const std::vector<Case> cases = {
      {"ended", "status", "ended"},
      {"not joined", "myStatus", "declined"},
      {"finished", "myFinished", true},
      {"votes used up", "myVotesUsed", 3},
  };
  for (const Case& c : cases) {
    json state = base;
    state[c.key] = c.value;
    EXPECT_FALSE(parsed(state).can_vote()) << c.name;
  }
}

}  // namespace
}  // namespace quillmere::plugins::voting
