/*
 * Checks how the shared board timer and element voting react to user messages, to records from
 * other participants and to the passing of time. User actions go in through send<>, remote records
 * through the slots and tick(), and results are read from state, from the records caught by
 * sent_under() or from the returned job names. Timer changes are ordered by a revision, which lets
 * a tick drop late records. Votes are kept as JSON in state and handed to the board through
 * voting_config(). The clock moves only when a test moves it, so expiry can be checked to the
 * millisecond.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/update/shared_board_fixture.hpp"
#include "kavelo/app/board/board_timer_actions.hpp"
#include "kavelo/app/settings/local_files.hpp"
#include "quillmere/utils/env.hpp"

namespace kavelo::app::test {
namespace {

using nlohmann::json;

class TimerHandlersTest : public SharedBoardTest {};

TEST_F(TimerHandlersTest, AdjustmentsKeepTheirBoundsAndEveryChangeIsSent) {
  open_board();
  BoardTimer& timer = state.timer;
  // Adding 300 to 5900 would give 6200, so both values stop at the upper bound of 5999, which is
  // 99:59.
  timer.duration_sec = timer.remaining_sec = 5900;
  send<msg::TimerAdjust>(std::int64_t{300});  // "+5м" on idle
  EXPECT_EQ(timer.duration_sec, 5999);
  EXPECT_EQ(timer.remaining_sec, 5999);

  timer.status = TimerStatus::Paused;
  timer.remaining_sec = 100;
  timer.duration_sec = 300;
  // Remaining time would be 100 - 600 = -500 and is held at 0. The duration, 300 - 600, is held at
  // 1 or more, so it never becomes zero.
  send<msg::TimerAdjust>(std::int64_t{-600});
  EXPECT_EQ(timer.remaining_sec, 0);
  EXPECT_GE(timer.duration_sec, 1);

  // Pausing with 7.2 s left keeps 8: the seconds round up.
  timer.status = TimerStatus::Running;
  timer.ends_at = now() + 7200.0;
  send<msg::TimerStartPause>();
  EXPECT_EQ(timer.status, TimerStatus::Paused);
  EXPECT_EQ(timer.remaining_sec, 8);
  EXPECT_FALSE(timer.ends_at);

  // Adjusting a running timer past its end moves the end to now, never into the past.
  timer.status = TimerStatus::Running;
  timer.ends_at = now() + 10'000.0;
  send<msg::TimerAdjust>(std::int64_t{-60});
  EXPECT_EQ(*timer.ends_at, now());

  const std::vector<json> records = sent_under("timer");
  // Setting fields directly sends nothing; the four messages send one record each. Index 2 is
  // therefore the pause and the last one the adjustment of the running timer, which stays
  // "running" because no tick has yet seen its end.
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records.back()["status"], "running");
  EXPECT_EQ(records.back()["byId"], "me");
  EXPECT_EQ(records[2]["remainingSec"], 8);
}

TEST_F(TimerHandlersTest, TwoChangesInOneMillisecondRaiseTheRevisionTwice) {
  open_board();
  send<msg::TimerSetDuration>(std::int64_t{600});
  const double first = state.timer.rev;
  // The clock stands still between the two messages. The first revision equals the time; the
  // second cannot, or receivers would see two changes with the same number, so it is one higher.
  EXPECT_EQ(first, now());
  send<msg::TimerStartPause>();
  EXPECT_EQ(state.timer.rev, first + 1.0);
  const std::vector<json> records = sent_under("timer");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_LT(records[0]["rev"].get<double>(), records[1]["rev"].get<double>());
}

TEST_F(TimerHandlersTest, WithoutAConnectionTheTimerRunsLocallyAndSendsNothing) {
  open_board(false);
  send<msg::TimerStartPause>();
  EXPECT_EQ(state.timer.status, TimerStatus::Running);
  // The untouched timer has a duration of 300 s, hence an end 300,000 ms from now.
  EXPECT_EQ(*state.timer.ends_at, now() + 300'000.0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(TimerHandlersTest, ThePanelButtonClosesTheSidePanelAndClosingStopsTheTimer) {
  open_board();
  state.board.side_panel = "entities";
  send<msg::ToggleTimerPanel>();
  EXPECT_TRUE(state.timer.panel_open);
  EXPECT_FALSE(state.board.side_panel);
  EXPECT_TRUE(sent.empty()) << "opening the panel changes nothing of the timer";
  send<msg::TimerStartPause>();
  send<msg::CloseTimerPanel>();
  EXPECT_FALSE(state.timer.panel_open);
  EXPECT_EQ(state.timer.status, TimerStatus::Idle);
  // One record comes from starting and one from closing, which resets the running timer to idle.
  ASSERT_EQ(sent_under("timer").size(), 2u);
  EXPECT_EQ(sent_under("timer")[1]["status"], "idle");
  send<msg::CloseTimerPanel>();
  EXPECT_EQ(sent_under("timer").size(), 2u) << "an idle timer is not sent again";
}

TEST_F(TimerHandlersTest, TheTickTakesOnlyNewerRevisions) {
  open_board();
  slots().remote_timer_queue.emplace_back(
      json{{"rev", 5}, {"status", "running"}, {"durationSec", 60}, {"remainingSec", 60}, {"endsAt", now() + 60'000}});
  // This record arrives later but has the lower revision, 4 against 5, so its paused state must
  // not replace the running one. It is still removed from the queue.
  slots().remote_timer_queue.emplace_back(json{{"rev", 4}, {"status", "paused"}, {"durationSec", 30}, {"remainingSec", 9}});
  tick();
  EXPECT_EQ(state.timer.rev, 5.0);
  EXPECT_EQ(state.timer.status, TimerStatus::Running);
  EXPECT_EQ(state.timer.duration_sec, 60);
  EXPECT_TRUE(state.timer.panel_open) << "a received running timer opens the panel";
  EXPECT_TRUE(slots().remote_timer_queue.empty());
}

TEST_F(TimerHandlersTest, ARunningStateWithoutAnEndIsSkipped) {
  open_board();
  // Without endsAt there is no moment to count down to. The whole record is ignored, revision
  // included, so the 9 is not left behind as a mark for later records to beat.
  slots().remote_timer_queue.emplace_back(json{{"rev", 9}, {"status", "running"}, {"durationSec", 60}});
  tick();
  EXPECT_EQ(state.timer.status, TimerStatus::Idle);
  EXPECT_EQ(state.timer.rev, 0.0);
  EXPECT_TRUE(sent.empty());
}

TEST_F(TimerHandlersTest, ATimerPastItsEndResetsBeepsAndPublishesOnce) {
  open_board();
  state.timer.status = TimerStatus::Running;
  state.timer.duration_sec = 120;
  state.timer.ends_at = now() - 5'000.0;  // ran out while the application was busy
  tick();
  // The reset restores the full duration of 120 s rather than leaving 0. Once idle, the timer no
  // longer meets the condition for ending, so the two further ticks neither beep nor send.
  EXPECT_EQ(state.timer.status, TimerStatus::Idle);
  EXPECT_EQ(state.timer.remaining_sec, 120);
  EXPECT_EQ(beeps_after_wait(), 1);
  ASSERT_EQ(sent_under("timer").size(), 1u);
  EXPECT_EQ(sent_under("timer")[0]["status"], "idle");
  tick();
  tick();
  EXPECT_EQ(sent_under("timer").size(), 1u);
  EXPECT_EQ(beep->count.load(), 1);
}

TEST_F(TimerHandlersTest, APausedTimerAtZeroNeverBeeps) {
  open_board();
  state.timer.status = TimerStatus::Paused;
  state.timer.remaining_sec = 0;
  tick();
  // The absence of a beep cannot be waited for, so a short pause gives a wrongly started one time
  // to be counted.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(beep->count.load(), 0);
  EXPECT_EQ(state.timer.status, TimerStatus::Paused);
  EXPECT_TRUE(sent.empty());
}

TEST(EndTone, IsA600MsSineOfAmplitudeTwoTenths) {
  const std::vector<float> samples = beep_samples(48000);
  // 48,000 samples per second times 0.6 s is 28,800.
  ASSERT_EQ(samples.size(), 28800u);
  float peak = 0.0F;
  for (float sample : samples) peak = std::max(peak, std::abs(sample));
  // The samples need not fall exactly on a crest, hence the wider tolerance here. Sample 14 below
  // lies about 0.257 of a period in, near the first crest, so it also shows that the tone starts
  // at full strength without a fade.
  EXPECT_NEAR(peak, 0.2F, 1e-3F);
  // 880 Hz at 48 kHz: a quarter period after the start lies about 13.6 samples in.
  EXPECT_NEAR(samples[14], 0.2F * std::sin(2.0 * 3.14159265358979 * 880.0 * 14.0 / 48000.0), 1e-5F);
}

class VotingHandlersTest : public SharedBoardTest {
 protected:
  // Writes the selection straight into the panel state, so no board snapshot or tick is needed.
  void select(std::initializer_list<std::uint64_t> ids) {
    std::vector<SelectionItem> items;
    for (std::uint64_t id : ids) items.push_back(SelectionItem{id, "shape", {}, false, {}});
    state.panel.selection = std::move(items);
  }
  // The end is relative to the test clock. The "extra" member is a marker: tests look for it later
  // to prove that merging or ending a vote keeps members it does not change.
  json active_vote(const std::string& started_by, double ends_in_ms) {
    return json{{"status", "active"}, {"sessionId", "s1"}, {"rev", 1}, {"endsAt", now() + ends_in_ms},
                {"startedBy", started_by}, {"extra", {{"kept", true}}}};
  }
};

TEST_F(VotingHandlersTest, StartingNeedsTwoElementsAndABoardAndClosesTheSetUp) {
  open_board();
  state.voting.setup_open = true;
  // One element is too few: no job is returned, yet the set-up still closes.
  select({7});
  EXPECT_TRUE(send<msg::StartVoting>().is_none());
  EXPECT_FALSE(state.voting.setup_open);

  select({7, 9});
  EXPECT_EQ(job_names(send<msg::StartVoting>()), std::vector<std::string>{"send_voting_start"});

  // Two elements are still selected, so the lack of an open board alone is what stops all three
  // messages.
  state.session.active_tab = 0;  // the home tab
  EXPECT_TRUE(send<msg::StartVoting>().is_none());
  EXPECT_TRUE(send<msg::EndVoting>().is_none());
  EXPECT_TRUE(send<msg::JoinVoting>().is_none());
}

TEST_F(VotingHandlersTest, ClosingTheResultsHandsNoneToTheBoardAtOnce) {
  open_board();
  send<msg::VotingLoaded>(Outcome<JsonValue>(JsonValue(json{{"status", "ended"}, {"sessionId", "s1"}, {"endsAt", now()}})));
  ASSERT_NE(voting_config(), nullptr);
  EXPECT_EQ((*voting_config())["status"], "ended");
  EXPECT_TRUE(send<msg::CloseVotingResults>().is_none());
  EXPECT_EQ(*voting_config(), (json{{"status", "none"}}));
  EXPECT_EQ(state.voting.dismissed_session, "s1");
  // The same results coming back later stay closed.
  send<msg::VotingLoaded>(Outcome<JsonValue>(JsonValue(json{{"status", "ended"}, {"sessionId", "s1"}, {"endsAt", now()}})));
  EXPECT_FALSE(state.voting.state);
  // The choice is the user's: kept in the settings, so a later start (which reads them) and another tab
  // selection keep them closed too.
  EXPECT_EQ(read_closed_vote_results(quillmere::utils::process_env()), std::vector<std::string>{"s1"});
  // Resetting the snapshot and reading the settings again imitates a restart. Without the second
  // line the session s1 would be unknown and its results would show.
  state.voting = VotingSnapshot{};
  state.voting.closed_results = read_closed_vote_results(quillmere::utils::process_env());
  send<msg::VotingLoaded>(Outcome<JsonValue>(JsonValue(json{{"status", "ended"}, {"sessionId", "s1"}, {"endsAt", now()}})));
  EXPECT_FALSE(state.voting.state) << "closed before the restart";
  send<msg::VotingLoaded>(Outcome<JsonValue>(JsonValue(json{{"status", "ended"}, {"sessionId", "s2"}, {"endsAt", now()}})));
  EXPECT_TRUE(state.voting.state) << "another vote's results show";
}

TEST_F(VotingHandlersTest, AFailedCallChangesNothing) {
  open_board();
  send<msg::VotingLoaded>(Outcome<JsonValue>(JsonValue(active_vote("other", 60'000))));
  // The copy is taken with a vote already loaded, so the comparison also fails if an error clears
  // the state.
  const VotingSnapshot before = state.voting;
  EXPECT_TRUE(send<msg::VotingLoaded>(Outcome<JsonValue>(std::unexpected(std::string("voting end failed: HTTP 500")))).is_none());
  EXPECT_EQ(state.voting, before);
}

TEST_F(VotingHandlersTest, ANewVoteOfSomeoneElseAwaitsAnAnswerThatIsSent) {
  open_board();
  send<msg::VotingLoaded>(Outcome<JsonValue>(JsonValue(active_vote("other", 60'000))));
  EXPECT_TRUE(state.voting.new_vote_pending);
  EXPECT_EQ(job_names(send<msg::JoinVoting>()).size(), 1u);
  EXPECT_FALSE(state.voting.new_vote_pending);
  EXPECT_EQ(state.voting.answered_session, "s1");
  // A newer state of the same vote is merged, the old members kept.
  send<msg::VotingLoaded>(Outcome<JsonValue>(JsonValue(json{{"status", "active"}, {"sessionId", "s1"}, {"rev", 2}, {"counts", {{"7", 1}}}})));
  // The second state carries neither "extra" nor "endsAt", so finding "extra" proves a merge
  // instead of a replacement. The vote does not become pending again because s1 is already
  // recorded as answered.
  EXPECT_EQ(state.voting.state->get()["extra"]["kept"], true);
  EXPECT_EQ(state.voting.state->get()["counts"]["7"], 1);
  EXPECT_FALSE(state.voting.new_vote_pending);
}

TEST_F(VotingHandlersTest, AnExpiredVoteIsEndedByEveryoneButSentOnlyByItsStarter) {
  for (const auto& [starter, expected_jobs] : {std::pair{std::string("me"), 1u}, std::pair{std::string("other"), 0u}}) {
    SCOPED_TRACE(starter);
    // Both passes use session s1 with revision 1, so the state is reset to keep the first ended
    // vote from affecting the second. The fixture's board outlives the reset and is opened only
    // once.
    state = AppState{};
    if (!board) open_board();
    state.session.tabs.push_back(OpenTab{std::string("b1"), "Board"});
    state.session.active_tab = 1;
    slots().voting_events.emplace_back(active_vote(starter, 1'000));
    EXPECT_TRUE(job_names(tick()).empty());
    // This brings the clock exactly to endsAt, so a vote counts as expired at its end and not only
    // after it.
    advance_ms(1'000);
    const std::vector<std::string> jobs = job_names(tick());
    EXPECT_EQ(jobs.size(), expected_jobs);
    if (expected_jobs == 1) {
      EXPECT_EQ(jobs[0], "send_voting_end");
    }
    EXPECT_EQ(state.voting.state->get()["status"], "ended");
    EXPECT_EQ((*voting_config())["status"], "ended");
    EXPECT_FALSE(state.voting.new_vote_pending);
    EXPECT_TRUE(job_names(tick()).empty()) << "an ended vote is not ended again";
  }
}

TEST_F(VotingHandlersTest, AnActiveVoteWithoutAnEndEndsAtTheFirstTick) {
  open_board();
  json vote = active_vote("me", 0);
  // A missing end is treated as one already reached, so the vote cannot stay active for good.
  vote.erase("endsAt");
  slots().voting_events.emplace_back(vote);
  EXPECT_EQ(job_names(tick()), std::vector<std::string>{"send_voting_end"});
  EXPECT_EQ(state.voting.state->get()["status"], "ended");
  EXPECT_EQ(state.voting.state->get()["extra"]["kept"], true) << "ended in place";
  EXPECT_EQ((*voting_config())["status"], "ended");
}

TEST_F(VotingHandlersTest, AVoteIsSentOnlyWithItsCandidate) {
  open_board();
  // The first event has no candidate and the second has the number 42 instead of a string; neither
  // is sent. Both are gone after that tick, since the next one returns a single job for the string
  // "42".
  slots().vote_cast_events.emplace_back(json{{"other", 1}});
  slots().vote_cast_events.emplace_back(json{{"candidate", 42}});
  EXPECT_TRUE(job_names(tick()).empty());
  slots().vote_cast_events.emplace_back(json{{"candidate", "42"}});
  EXPECT_EQ(job_names(tick()), std::vector<std::string>{"send_vote"});
}

}  // namespace
}  // namespace kavelo::app::test
