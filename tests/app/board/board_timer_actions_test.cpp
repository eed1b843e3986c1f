/*
 * Checks the board timer as a state machine that is handed the current time instead of reading a
 * clock, so results can be compared exactly. The actions (toggle, adjust, preset, reset, close)
 * change a BoardTimer in place and raise its revision. timer_record then turns the timer into
 * JSON, and apply_timer_action puts that JSON in the active board's outbox. In the other
 * direction, merge_remote_timer takes a received record only when its revision is newer, so the
 * rising revision decides which state wins.
 */
#include "kavelo/app/board/board_timer_actions.hpp"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "board_fixture.hpp"
#include "kavelo/app/board/board_registry.hpp"
#include "support/log_capture.hpp"

namespace kavelo::app {
namespace {

using nlohmann::json;

// Milliseconds, as the 120 s start adding 120'000 shows. A double holds whole numbers of this size
// exactly, so the tests can use EXPECT_EQ on sums of it.
constexpr double now = 1'700'000'000'000.0;

// The revision 5.0 is far below now, so the first action on such a timer must land exactly on now,
// not on 6. The panel flag keeps its default, which is closed.
BoardTimer timer_in(TimerStatus status, std::int64_t duration, std::int64_t remaining,
                    std::optional<double> ends_at = std::nullopt) {
  BoardTimer timer;
  timer.status = status;
  timer.duration_sec = duration;
  timer.remaining_sec = remaining;
  timer.ends_at = ends_at;
  timer.rev = 5.0;
  return timer;
}

TEST(BoardTimer, RemainingSecondsRoundUpAndNeverGoBelowZero) {
  struct Case {
    const char* name;
    std::optional<double> ends_at;
    std::int64_t expected;
  };
  // Rounding is upward: 1200 ms gives 2 and 1 ms gives 1, so a running timer shows 0 only once its
  // end is reached. The 1e300 row must saturate, because converting a double outside the integer's
  // range is undefined behaviour.
  const Case cases[] = {
      {"1.2 s ahead", now + 1200.0, 2},
      {"exactly now", now, 0},
      {"in the past", now - 5000.0, 0},
      {"no end counts as 0", std::nullopt, 0},
      {"one millisecond ahead", now + 1.0, 1},
      {"NaN end", std::nan(""), 0},
      {"beyond the i64 range", 1e300, std::numeric_limits<std::int64_t>::max()},
  };
  for (const Case& c : cases) {
    // The stored remainder of 77 appears in none of the expected values, which proves that a
    // running timer counts from its end and never falls back to remaining_sec.
    EXPECT_EQ(timer_remaining_secs(timer_in(TimerStatus::Running, 300, 77, c.ends_at), now), c.expected) << c.name;
  }
  // When paused, the stored 42 wins although the end given here would yield 1000 s. The idle case
  // after it shows a negative stored value being raised to 0.
  EXPECT_EQ(timer_remaining_secs(timer_in(TimerStatus::Paused, 300, 42, now + 1e6), now), 42);
  EXPECT_EQ(timer_remaining_secs(timer_in(TimerStatus::Idle, 300, -3), now), 0);
}

TEST(BoardTimer, StartPauseResumeStopAndClose) {
  BoardTimer timer = timer_in(TimerStatus::Idle, 120, 120);
  timer_toggle_running(timer, now);
  EXPECT_EQ(timer.status, TimerStatus::Running);
  EXPECT_EQ(timer.ends_at, now + 120'000.0);
  EXPECT_EQ(timer.rev, now);

  timer_toggle_running(timer, now + 30'500.0);  // 89.5 s left: the pause keeps 90
  EXPECT_EQ(timer.status, TimerStatus::Paused);
  EXPECT_EQ(timer.remaining_sec, 90);
  EXPECT_EQ(timer.ends_at, std::nullopt);
  EXPECT_EQ(timer.rev, now + 30'500.0);

  // Resuming counts from the 90 s kept by the pause, not from the 120 s duration, and the duration
  // itself stays as it was so that a later reset can restore it.
  timer_toggle_running(timer, now + 60'000.0);
  EXPECT_EQ(timer.status, TimerStatus::Running);
  EXPECT_EQ(timer.ends_at, now + 60'000.0 + 90'000.0);
  EXPECT_EQ(timer.duration_sec, 120);

  timer_reset(timer, now + 61'000.0);
  EXPECT_EQ(timer, (BoardTimer{std::nullopt, 120, 120, now + 61'000.0, false, TimerStatus::Idle}));

  timer.panel_open = true;
  EXPECT_FALSE(timer_close_panel(timer, now + 62'000.0));  // an idle timer is not sent again
  EXPECT_FALSE(timer.panel_open);
  EXPECT_EQ(timer.rev, now + 61'000.0);

  timer_toggle_running(timer, now + 63'000.0);
  timer.panel_open = true;
  // Closing the panel on a running timer also resets it. The true result tells the caller that the
  // change has to be sent, and the revision moves with it.
  EXPECT_TRUE(timer_close_panel(timer, now + 64'000.0));
  EXPECT_EQ(timer.status, TimerStatus::Idle);
  EXPECT_EQ(timer.remaining_sec, 120);
  EXPECT_FALSE(timer.panel_open);
  EXPECT_EQ(timer.rev, now + 64'000.0);
}

// Idle timers move duration and remainder together within 30 to 5999. Paused and running ones let
// the duration fall to 1 and the remainder to 0: 20 − 30 gives 1 and 0. A running timer shifts its
// end instead, never earlier than now: 60 s left minus 300 s would be 240 s ago, so the end
// becomes now. In the last row, adding 300 to the largest integer must give the cap of 5999 and
// not wrap.
TEST(BoardTimer, AdjustBoundsDependOnTheState) {
  struct Case {
    const char* name;
    BoardTimer before;
    std::int64_t delta;
    std::int64_t duration;
    std::int64_t remaining;
    std::optional<double> ends_at;
  };
  const Case cases[] = {
      {"idle 40 − 30 stops at 30", timer_in(TimerStatus::Idle, 40, 40), -30, 30, 30, std::nullopt},
      {"idle + 30", timer_in(TimerStatus::Idle, 300, 300), 30, 330, 330, std::nullopt},
      {"idle caps at 5999", timer_in(TimerStatus::Idle, 5990, 5990), 300, 5999, 5999, std::nullopt},
      {"paused 20 left − 30", timer_in(TimerStatus::Paused, 20, 20), -30, 1, 0, std::nullopt},
      {"paused caps the remainder", timer_in(TimerStatus::Paused, 100, 5900), 300, 400, 5999, std::nullopt},
      {"running − 300 with 60 left ends now", timer_in(TimerStatus::Running, 100, 0, now + 60'000.0), -300, 1, 0, now},
      {"running + 60", timer_in(TimerStatus::Running, 100, 0, now + 10'000.0), 60, 160, 0, now + 70'000.0},
      {"running without an end counts from now", timer_in(TimerStatus::Running, 100, 0), 30, 130, 0, now + 30'000.0},
      {"a huge remote duration does not overflow",
       timer_in(TimerStatus::Paused, std::numeric_limits<std::int64_t>::max(), 10), 300, 5999, 310, std::nullopt},
  };
  for (const Case& c : cases) {
    BoardTimer timer = c.before;
    timer_adjust(timer, c.delta, now);
    EXPECT_EQ(timer.duration_sec, c.duration) << c.name;
    EXPECT_EQ(timer.remaining_sec, c.remaining) << c.name;
    EXPECT_EQ(timer.ends_at, c.ends_at) << c.name;
    EXPECT_EQ(timer.status, c.before.status) << c.name;
    EXPECT_EQ(timer.rev, now) << c.name;
  }
  // The end set to now finishes at the next tick.
  BoardTimer running = timer_in(TimerStatus::Running, 100, 0, now + 60'000.0);
  timer_adjust(running, -300, now);
  // An end equal to now already counts as finished, while one millisecond later does not. A paused
  // timer does not finish here even though its remainder is 0.
  EXPECT_TRUE(timer_has_finished(running, now));
  EXPECT_FALSE(timer_has_finished(timer_in(TimerStatus::Running, 100, 0, now + 1.0), now));
  EXPECT_FALSE(timer_has_finished(timer_in(TimerStatus::Paused, 100, 0), now));
}

// Each row begins with a running timer, so the test also shows that choosing a preset stops the
// countdown and drops the old end. Values are clamped to 30 to 5999, hence 10 and -5 both become
// 30.
TEST(BoardTimer, PresetsAreClampedAndLeaveTheTimerIdle) {
  struct Case {
    std::int64_t seconds;
    std::int64_t expected;
  };
  for (const Case c : {Case{600, 600}, Case{10, 30}, Case{-5, 30}, Case{100'000, 5999}}) {
    BoardTimer timer = timer_in(TimerStatus::Running, 300, 0, now + 5000.0);
    timer_start_preset(timer, c.seconds, now);
    EXPECT_EQ(timer.status, TimerStatus::Idle) << c.seconds;
    EXPECT_EQ(timer.duration_sec, c.expected) << c.seconds;
    EXPECT_EQ(timer.remaining_sec, c.expected) << c.seconds;
    EXPECT_EQ(timer.ends_at, std::nullopt) << c.seconds;
  }
}

// The revision is the larger of now and the old revision plus one. Three actions at the same
// instant give now, now + 1 and now + 2, and the reset with an earlier clock gives now + 3.
// Receivers ignore equal revisions, so a repeated value would lose the second change. A NaN
// revision is replaced by now, since it could never compare as older.
TEST(BoardTimer, RevisionsRiseWithinOneMillisecond) {
  BoardTimer timer;
  timer_toggle_running(timer, now);
  const double first = timer.rev;
  timer_toggle_running(timer, now);
  timer_adjust(timer, 30, now);
  EXPECT_EQ(first, now);
  EXPECT_EQ(timer.rev, now + 2.0);
  // A clock that went back does not lower the revision either.
  timer_reset(timer, now - 10'000.0);
  EXPECT_EQ(timer.rev, now + 3.0);
  timer.rev = std::nan("");
  timer_bump_rev(timer, now);
  EXPECT_EQ(timer.rev, now);
}

// The record copies the revision as it stands, 5.0 here, without raising it. An absent end is
// written as an explicit null, not left out.
TEST(BoardTimer, RecordCarriesTheWholeTimer) {
  BoardTimer timer = timer_in(TimerStatus::Running, 300, 120, now + 9000.0);
  EXPECT_EQ(timer_record(timer, "session-1"),
            (json{{"timer",
                   {{"status", "running"}, {"durationSec", 300}, {"remainingSec", 120}, {"endsAt", now + 9000.0},
                    {"rev", 5.0}, {"byId", "session-1"}}}}));
  timer.status = TimerStatus::Paused;
  timer.ends_at.reset();
  const json paused = timer_record(timer, "");
  EXPECT_EQ(paused["timer"]["status"], "paused");
  EXPECT_TRUE(paused["timer"]["endsAt"].is_null());
  EXPECT_EQ(paused["timer"]["byId"], "");
  EXPECT_EQ(timer_record(BoardTimer{}, "x")["timer"]["status"], "idle");
}

TEST(BoardTimer, ApplyTimerActionSendsOnTheActiveBoardOnly) {
  test::FixtureBoard board("b1");
  UiThreadSlots slots;
  test::register_board(slots, board);
  std::vector<json> sent;
  // The outbox is replaced by a callback that stores each record, so the test can count what was
  // sent and read it back.
  slots.board_registry.at("b1")->realtime_outbox = [&sent](const json& value) { sent.push_back(value); };
  const BoardTimer timer = timer_in(TimerStatus::Idle, 60, 60);
  apply_timer_action(slots, timer);
  EXPECT_TRUE(sent.empty());
  set_active_board(slots, "b1");
  apply_timer_action(slots, timer);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], timer_record(timer, ""));  // no profile yet: an empty "byId"
  slots.local_user_id = "u7";
  apply_timer_action(slots, timer);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1]["timer"]["byId"], "u7");
}

// A revision must be strictly greater to be taken: 100 against 100 is refused just like 99. This
// keeps a repeated or late record from undoing newer local state.
TEST(BoardTimer, ReceivedRecordsReplaceOnlyWithANewerRevision) {
  BoardTimer timer = timer_in(TimerStatus::Idle, 300, 300);
  timer.rev = 100.0;
  EXPECT_FALSE(merge_remote_timer(timer, json{{"rev", 100.0}, {"status", "paused"}}));
  EXPECT_FALSE(merge_remote_timer(timer, json{{"rev", 99}, {"status", "paused"}}));
  EXPECT_FALSE(merge_remote_timer(timer, json{{"status", "paused"}}));  // no revision reads as 0
  EXPECT_FALSE(merge_remote_timer(timer, json::array()));
  EXPECT_EQ(timer.status, TimerStatus::Idle);
  EXPECT_FALSE(timer.panel_open);

  ASSERT_TRUE(merge_remote_timer(
      timer, json::parse(R"({"rev": 200, "status": "running", "durationSec": 600, "remainingSec": 600,
                             "endsAt": 1700000060000, "byId": "other"})")));
  // Adopting a running record also opens the panel, which was closed before.
  EXPECT_EQ(timer, (BoardTimer{1'700'000'060'000.0, 600, 600, 200.0, true, TimerStatus::Running}));

  // Malformed counts keep the local values; an unknown status is idle and leaves the bar as it is.
  ASSERT_TRUE(merge_remote_timer(timer, json{{"rev", 300}, {"status", 7}, {"durationSec", -5}, {"remainingSec", "x"}}));
  EXPECT_EQ(timer.status, TimerStatus::Idle);
  EXPECT_EQ(timer.duration_sec, 600);
  EXPECT_EQ(timer.remaining_sec, 600);
  EXPECT_EQ(timer.ends_at, std::nullopt);
  EXPECT_EQ(timer.rev, 300.0);
  EXPECT_TRUE(timer.panel_open);
}

// The revision 1e15 is newer than the local 5, so only the missing or non-numeric end can be the
// reason for refusal. The local countdown must survive untouched, because a running timer without
// an end reads as 0 seconds left.
TEST(BoardTimer, ARunningRecordWithoutANumericEndIsIgnored) {
  kavelo::testing::LogCapture log("debug");
  BoardTimer timer = timer_in(TimerStatus::Running, 300, 0, now + 60'000.0);
  const BoardTimer before = timer;
  EXPECT_FALSE(merge_remote_timer(timer, json{{"rev", 1e15}, {"status", "running"}}));
  EXPECT_FALSE(merge_remote_timer(timer, json{{"rev", 1e15}, {"status", "running"}, {"endsAt", "soon"}}));
  EXPECT_EQ(timer, before);
  EXPECT_FALSE(timer_has_finished(timer, now));
  // One message is expected for each refused record, and the revision is printed as a whole number
  // without an exponent.
  ASSERT_EQ(log.messages().size(), 2u);
  EXPECT_EQ(log.messages()[0], "timer record ignored: running without endsAt (rev 1000000000000000)");
}

}  // namespace
}  // namespace kavelo::app
