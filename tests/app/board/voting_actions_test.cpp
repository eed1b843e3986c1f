/*
 * Passes vote states, as the service would send them, to apply_voting_state and checks which are
 * taken, merged, ignored or dropped. A state is judged first by its status, then by whether its
 * session is the one held, and then by its revision or its end time. The snapshot also remembers
 * the session the user answered and the one whose results were closed, and these outlive the held
 * state. They decide whether the start notice is raised and whether ended results come back. Each
 * case applies at a fixed time for the user "me", so the outcome depends only on the states and
 * their order.
 */
#include "kavelo/app/board/voting_actions.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kavelo/app/view/voting_rules.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;

// Wall-clock milliseconds of the fake now every case applies at.
constexpr double snapshot_now = 1'780'000'000'000.0;
// In milliseconds like snapshot_now, so end times are written as so many minutes before or after
// it.
constexpr double snapshot_minute = 60'000.0;

// A whole state of vote `session` as the service sends it.
json snapshot_vote(const std::string& session, double rev, const std::string& started_by = "other") {
  // The defaults describe a running vote with two minutes left, started by someone other than "me"
  // and with no "myStatus". Taken by an empty snapshot, it raises the start notice.
  return json{{"status", "active"},
              {"sessionId", session},
              {"rev", rev},
              {"endsAt", snapshot_now + 2 * snapshot_minute},
              {"startedBy", started_by},
              {"votesPerParticipant", 3},
              {"anonymous", false},
              {"candidateIds", {"11", "12"}},
              {"counts", {{"11", 0}, {"12", 0}}},
              {"voters", {{"11", json::array()}, {"12", json::array()}}},
              {"participants", json::array({{{"userId", started_by}, {"name", "Анна"}, {"status", "joined"}, {"done", false}}})}};
}

void snapshot_apply(VotingSnapshot& voting, const json& state) { apply_voting_state(voting, state, "me", snapshot_now); }

// Starts from an empty snapshot, so the state is taken whatever its revision. EXPECT is used
// because the fatal assertions of GoogleTest cannot stand in a function that returns a value.
VotingSnapshot snapshot_holding(const json& state) {
  VotingSnapshot voting;
  snapshot_apply(voting, state);
  EXPECT_TRUE(voting.state) << state.dump();
  return voting;
}

TEST(VotingSnapshotApply, ANonVoteDropsTheHeldStateAndTheNotice) {
  // Covers a null, unknown statuses, a status that is not text, and values that are no object or
  // hold no status. All count as no vote.
  for (const json& none : {json(nullptr), json{{"status", "none"}}, json{{"status", "paused"}}, json{{"status", 1}},
                           json("active"), json::array({"active"}), json::object()}) {
    VotingSnapshot voting = snapshot_holding(snapshot_vote("s1", 5));
    ASSERT_TRUE(voting.new_vote_pending);
    // Set to a session other than the held one, to show that dropping a vote does not wipe what
    // the user has answered.
    voting.answered_session = "s0";
    snapshot_apply(voting, none);
    EXPECT_FALSE(voting.state) << none.dump();
    EXPECT_EQ(voting.state_time, 0.0) << none.dump();
    EXPECT_FALSE(voting.new_vote_pending) << none.dump();
    EXPECT_EQ(voting.answered_session, "s0") << "the remembered answers stay";
    EXPECT_EQ(voting_json_or_none(voting), (json{{"status", "none"}})) << none.dump();
  }
}

TEST(VotingSnapshotApply, OnlyNewerRevisionsOfTheHeldVoteAreMergedMemberByMember) {
  VotingSnapshot voting = snapshot_holding(snapshot_vote("s1", 5));
  const VotingSnapshot held = voting;
  // One revision below the held 5 and one equal to it: a repeated revision is not newer.
  for (double stale : {4.0, 5.0}) {
    json older = snapshot_vote("s1", stale);
    // Makes the stale state differ from the held one, so a merge by mistake would show in the
    // comparison.
    older["counts"] = {{"11", 9}};
    snapshot_apply(voting, older);
    EXPECT_EQ(voting, held) << "rev " << stale;
  }
  // Carries only what changed. Members it leaves out, such as "candidateIds", stay as they were.
  snapshot_apply(voting, json{{"status", "active"}, {"sessionId", "s1"}, {"rev", 6}, {"counts", {{"11", 2}}}});
  json merged = snapshot_vote("s1", 6);
  // The merge works on whole top-level members: "counts" is replaced, so the entry for "12" is
  // gone and not kept at 0.
  merged["counts"] = {{"11", 2}};
  EXPECT_EQ(voting.state->get(), merged);
  // The state time is the revision of the held state, not a clock time.
  EXPECT_EQ(voting.state_time, 6.0);
}

// Revisions compare only within one session, so revision 1 of "s2" replaces revision 5 of "s1".
TEST(VotingSnapshotApply, AnotherSessionIsTakenWholeWhateverItsRevision) {
  VotingSnapshot voting = snapshot_holding(snapshot_vote("s1", 5));
  const json next = {{"status", "active"}, {"sessionId", "s2"}, {"rev", 1}, {"endsAt", snapshot_now + snapshot_minute}};
  snapshot_apply(voting, next);
  EXPECT_EQ(voting.state->get(), next) << "nothing of the other vote is kept";
  EXPECT_EQ(voting.state_time, 1.0);
}

TEST(VotingSnapshotApply, AnEndedVoteNotHeldIsTakenOnlyWithinAQuarterOfAnHour) {
  struct Case {
    const char* what;
    json ends_at;
    bool taken;
  };
  // The limit is inclusive: 15 minutes are 900,000 ms, and an end exactly that long ago is still
  // taken. An end that is missing or not a number counts as too old.
  const Case cases[] = {
      {"ended 20 minutes ago", snapshot_now - 20 * snapshot_minute, false},
      {"ended 10 minutes ago", snapshot_now - 10 * snapshot_minute, true},
      {"ended exactly 15 minutes ago", snapshot_now - 15 * snapshot_minute, true},
      {"without an end", nullptr, false},
      {"an end as text", "soon", false},
  };
  for (const Case& c : cases) {
    // Every case begins with another vote held, to show that a refused ended vote still clears the
    // one on the board.
    VotingSnapshot voting = snapshot_holding(snapshot_vote("s1", 5));
    json ended = snapshot_vote("s2", 3);
    ended["status"] = "ended";
    if (c.ends_at.is_null()) {
      ended.erase("endsAt");
    } else {
      ended["endsAt"] = c.ends_at;
    }
    snapshot_apply(voting, ended);
    if (c.taken) {
      ASSERT_TRUE(voting.state) << c.what;
      EXPECT_EQ(voting.state->get(), ended) << c.what;
    } else {
      EXPECT_FALSE(voting.state) << c.what << ": and the held vote is dropped";
      EXPECT_EQ(voting.state_time, 0.0) << c.what;
    }
    EXPECT_FALSE(voting.new_vote_pending) << c.what;
  }
}

TEST(VotingSnapshotApply, TheHeldVoteEndingIsTakenWhateverItsEnd) {
  VotingSnapshot voting = snapshot_holding(snapshot_vote("s1", 5));
  // Two hours is far past the quarter of an hour, but that limit is for votes not held. This one
  // has the held session and a newer revision, so it is merged.
  snapshot_apply(voting, json{{"status", "ended"}, {"sessionId", "s1"}, {"rev", 6}, {"endsAt", snapshot_now - 120 * snapshot_minute}});
  ASSERT_TRUE(voting.state);
  EXPECT_EQ(vote_status(voting), "ended");
  EXPECT_EQ(voting.state->get()["candidateIds"], (json{"11", "12"})) << "merged into the held vote";
  EXPECT_FALSE(voting.new_vote_pending);
}

TEST(VotingSnapshotApply, ClosedResultsStayClosed) {
  VotingSnapshot voting = snapshot_holding(snapshot_vote("s1", 5));
  // Stands for the user having closed the results of this vote. The ended state then clears the
  // held one, although its revision 6 is newer.
  voting.dismissed_session = "s1";
  json ended = snapshot_vote("s1", 6);
  ended["status"] = "ended";
  snapshot_apply(voting, ended);
  EXPECT_FALSE(voting.state);
  // An active state of that session is not results: it is taken.
  snapshot_apply(voting, snapshot_vote("s1", 7));
  EXPECT_TRUE(voting.state);
}

TEST(VotingSnapshotApply, TheStartNoticeIsRaisedOnceForSomeoneElsesUnansweredVote) {
  VotingSnapshot voting = snapshot_holding(snapshot_vote("s1", 1));
  EXPECT_TRUE(voting.new_vote_pending);
  // The same session at a newer revision is merged, and a merge leaves the notice alone.
  snapshot_apply(voting, snapshot_vote("s1", 2));
  EXPECT_TRUE(voting.new_vote_pending) << "a later state of the vote keeps it";

  // The user answers: the notice goes, and no state of that vote brings it back.
  voting.new_vote_pending = false;
  // The notice alone would not be enough: the remembered session is what stops later states of
  // "s1" from raising it again.
  voting.answered_session = voting_session_id(voting);
  snapshot_apply(voting, snapshot_vote("s1", 3));
  EXPECT_FALSE(voting.new_vote_pending);
  // Drops the held state, so revision 4 arrives as if the vote were new. Only the remembered
  // answer now keeps the notice down.
  snapshot_apply(voting, nullptr);
  snapshot_apply(voting, snapshot_vote("s1", 4));
  ASSERT_TRUE(voting.state);
  EXPECT_FALSE(voting.new_vote_pending) << "taken anew, still answered";

  json answered = snapshot_vote("s2", 1);
  answered["myStatus"] = "declined";
  snapshot_apply(voting, answered);
  EXPECT_FALSE(voting.new_vote_pending) << "the service already has an answer";
  snapshot_apply(voting, snapshot_vote("s3", 1, "me"));
  EXPECT_FALSE(voting.new_vote_pending) << "one's own vote";
  snapshot_apply(voting, snapshot_vote("s4", 1));
  EXPECT_TRUE(voting.new_vote_pending);
  // The notice from "s4" is still up. Taking one's own vote does not raise the notice, but does
  // not lower it either.
  snapshot_apply(voting, snapshot_vote("s5", 1, "me"));
  EXPECT_TRUE(voting.new_vote_pending) << "one's own new vote leaves the notice as it was";
}

TEST(VotingSnapshotApply, AFirstStateWithoutSessionOrRevisionIsTaken) {
  VotingSnapshot voting;
  // Without "sessionId" and "rev" the state counts as having no session and revision 0. The first
  // one is taken because nothing is held.
  const json bare = {{"status", "active"}, {"startedBy", "other"}, {"endsAt", snapshot_now + snapshot_minute}};
  snapshot_apply(voting, bare);
  ASSERT_TRUE(voting.state);
  EXPECT_EQ(voting.state->get(), bare);
  json again = bare;
  again["counts"] = {{"11", 1}};
  // Both states lack a session, so they belong to the same vote, and 0 is not above 0. With "rev"
  // set to 1 the same state is merged.
  snapshot_apply(voting, again);
  EXPECT_FALSE(voting.state->get().contains("counts")) << "held now: no revision is newer than 0";
  again["rev"] = 1;
  snapshot_apply(voting, again);
  EXPECT_TRUE(voting.state->get().contains("counts"));
}

TEST(VotingSnapshotApply, AnUnknownUserStartedNothing) {
  VotingSnapshot voting;
  // The user id is empty and the state names no starter. The two must not match, or the vote would
  // pass for the user's own and raise no notice.
  apply_voting_state(voting, json{{"status", "active"}, {"sessionId", "s1"}, {"rev", 1}}, "", snapshot_now);
  EXPECT_FALSE(vote_is_started_by(voting, "")) << "no \"startedBy\" is nobody's";
  EXPECT_TRUE(voting.new_vote_pending);
  apply_voting_state(voting, snapshot_vote("s2", 1, "me"), "me", snapshot_now);
  EXPECT_TRUE(vote_is_started_by(voting, "me"));
  // The participant entry for "me" carries this display name, so a comparison by name would
  // wrongly succeed.
  EXPECT_FALSE(vote_is_started_by(voting, "Анна")) << "the id counts, not a name";
}

TEST(VotingSnapshotApply, TheBoardIsHandedTheHeldStateOrNone) {
  VotingSnapshot voting;
  EXPECT_EQ(voting_json_or_none(voting), (json{{"status", "none"}}));
  // Compares the text too, so the board gets exactly this one member and nothing more.
  EXPECT_EQ(voting_json_or_none(voting).dump(), R"({"status":"none"})");
  voting = snapshot_holding(snapshot_vote("s1", 5));
  EXPECT_EQ(voting_json_or_none(voting), snapshot_vote("s1", 5));
  EXPECT_EQ(voting_session_id(voting), "s1");
}

}  // namespace
}  // namespace kavelo::app
