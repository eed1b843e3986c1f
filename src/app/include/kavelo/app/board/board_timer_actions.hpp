#pragma once

#include <cstdint>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/app/state/board_timer.hpp"

// The shared countdown's transitions and its wire record. Every transition is a function of the timer and
// the wall clock (milliseconds since the Unix epoch), so the dispatcher passes its clock's reading and a test
// passes any moment it likes. Each local transition raises the revision, which orders the records of all
// participants; sending is the caller's separate step (`apply_timer_action`).
namespace kavelo::app {

struct UiThreadSlots;

// Shortest length of an idle countdown; the longest any countdown may be.
inline constexpr std::int64_t timer_min_idle_secs = 30;
inline constexpr std::int64_t timer_max_secs = 5999;

// The seconds left: while running ceil((end − now) / 1000) with an absent end counted as 0, otherwise the
// stored value; never below 0, NaN gives 0 and values beyond the 64-bit range saturate.
std::int64_t timer_remaining_secs(const BoardTimer& timer, double now_ms);
// rev = max(now, rev + 1); now when that maximum is NaN.
void timer_bump_rev(BoardTimer& timer, double now_ms);
// Idle with the whole duration left and no end, then a new revision.
void timer_reset(BoardTimer& timer, double now_ms);

// Idle starts with the duration, running pauses, paused resumes with the seconds that were left.
void timer_toggle_running(BoardTimer& timer, double now_ms);
// Changes the countdown by `seconds` (negative shortens it); the bounds depend on the state: an idle
// duration stays within 30..5999, a paused remainder within 0..5999, a duration changed while paused or
// running within 1..5999, and a running end never before now.
void timer_adjust(BoardTimer& timer, std::int64_t seconds, double now_ms);
// An idle countdown of the preset's length, clamped to 30..5999.
void timer_start_preset(BoardTimer& timer, std::int64_t seconds, double now_ms);
// Closing the bar stops a timer that is not idle; true when the timer changed (and is to be sent).
bool timer_close_panel(BoardTimer& timer, double now_ms);
// A running timer whose seconds have run out: the periodic tick resets it and sends the record.
bool timer_has_finished(const BoardTimer& timer, double now_ms);

// {"timer": {"status", "durationSec", "remainingSec", "endsAt" (number or null), "rev", "byId"}}.
nlohmann::json timer_record(const BoardTimer& timer, std::string_view by_id);
// Sends the timer as presence on the active board, "byId" the signed-in user's id (empty before the profile
// arrived); nothing without an active board or connection.
void apply_timer_action(UiThreadSlots& slots, const BoardTimer& timer);

// Takes another participant's "timer" object when its revision is newer than the local one. A record
// that says "running" without a numeric "endsAt" is refused: taking it would end everyone's countdown
// at the next tick. True when the record replaced the local timer.
bool merge_remote_timer(BoardTimer& timer, const nlohmann::json& record);

}  // namespace kavelo::app
