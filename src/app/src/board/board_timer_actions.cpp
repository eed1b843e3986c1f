/*
 * Keeps a countdown timer's state and carries its changes between peers. Local actions (start,
 * pause, adjust, reset, preset) edit the timer and raise its `rev`, after which
 * `apply_timer_action` sends the whole state out as a presence record. In the other direction
 * `merge_remote_timer` takes over a record only when its `rev` is higher than the local one. While
 * the timer runs the truth lies in `ends_at`, a time in milliseconds; otherwise it lies in
 * `remaining_sec`.
 */
#include "kavelo/app/board/board_timer_actions.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/core/json/json_fields.hpp"
#include "quillmere/utils/log.hpp"

namespace kavelo::app {

namespace json_fields = quillmere::core::json_fields;

namespace {

using nlohmann::json;

constexpr std::int64_t i64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t i64_min = std::numeric_limits<std::int64_t>::min();

// A remote record may carry any integer; the adjustments must not overflow on it.
std::int64_t saturating_add(std::int64_t a, std::int64_t b) {
  // The bound is moved to the other side because computing `a + b` first would already be signed
  // overflow, which is undefined. `i64_max - b` cannot overflow for a positive `b`, nor `i64_min -
  // b` for a negative one.
  if (b > 0 && a > i64_max - b) return i64_max;
  if (b < 0 && a < i64_min - b) return i64_min;
  return a + b;
}

std::int64_t clamped_sum(std::int64_t value, std::int64_t delta, std::int64_t low, std::int64_t high) {
  return std::clamp(saturating_add(value, delta), low, high);
}

// A double brought to i64: NaN is 0, what lies beyond the range saturates.
std::int64_t saturating_i64(double value) {
  if (std::isnan(value)) return 0;
  // The limit is 2^63, the first double above the signed range. Casting a double outside the range
  // is undefined, so both ends are caught before the cast.
  if (value >= 9.2233720368547758e18) return i64_max;
  if (value <= -9.2233720368547758e18) return i64_min;
  return static_cast<std::int64_t>(value);
}

// Leaves `remaining_sec` as it was: a running timer is measured by `ends_at` alone.
void run_for(BoardTimer& timer, std::int64_t seconds, double now_ms) {
  timer.ends_at = now_ms + static_cast<double>(seconds) * 1000.0;
  timer.status = TimerStatus::Running;
  timer_bump_rev(timer, now_ms);
}

void pause(BoardTimer& timer, double now_ms) {
  // Must come first, since the remaining time is computed from `ends_at` and the Running status,
  // both of which change below.
  timer.remaining_sec = timer_remaining_secs(timer, now_ms);
  timer.ends_at.reset();
  timer.status = TimerStatus::Paused;
  timer_bump_rev(timer, now_ms);
}

const char* status_text(TimerStatus status) {
  switch (status) {
    case TimerStatus::Running: return "running";
    case TimerStatus::Paused: return "paused";
    case TimerStatus::Idle: break;
  }
  return "idle";
}

TimerStatus status_of(const json& record) {
  const auto found = record.find("status");
  if (found == record.end() || !found->is_string()) return TimerStatus::Idle;
  const auto& text = found->get_ref<const std::string&>();
  if (text == "running") return TimerStatus::Running;
  if (text == "paused") return TimerStatus::Paused;
  return TimerStatus::Idle;
}

}  // namespace

// A running timer rounds up, so 1500 ms left reads as 2 and zero appears only once the end is
// reached. A missing end counts as time 0, hence as long past.
std::int64_t timer_remaining_secs(const BoardTimer& timer, double now_ms) {
  if (timer.status != TimerStatus::Running) return std::max<std::int64_t>(timer.remaining_sec, 0);
  const double end = timer.ends_at.value_or(0.0);
  return std::max<std::int64_t>(saturating_i64(std::ceil((end - now_ms) / 1000.0)), 0);
}

void timer_bump_rev(BoardTimer& timer, double now_ms) {
  // Keeps `rev` rising even when this clock is behind the one that set it: with `rev` 5000 and a
  // time of 4000 the result is 5001. Peers drop a record whose `rev` is not higher, so every local
  // change has to pass through here.
  const double next = std::max(now_ms, timer.rev + 1.0);
  timer.rev = std::isnan(next) ? now_ms : next;
}

void timer_reset(BoardTimer& timer, double now_ms) {
  timer.status = TimerStatus::Idle;
  timer.remaining_sec = timer.duration_sec;
  timer.ends_at.reset();
  timer_bump_rev(timer, now_ms);
}

void timer_toggle_running(BoardTimer& timer, double now_ms) {
  switch (timer.status) {
    // A start from Idle uses the full duration, while a resume from Paused uses what was left.
    case TimerStatus::Idle: run_for(timer, timer.duration_sec, now_ms); break;
    case TimerStatus::Running: pause(timer, now_ms); break;
    case TimerStatus::Paused: run_for(timer, timer_remaining_secs(timer, now_ms), now_ms); break;
  }
}

void timer_adjust(BoardTimer& timer, std::int64_t seconds, double now_ms) {
  switch (timer.status) {
    case TimerStatus::Idle:
      // An idle timer has one length, so both fields move together and stay at or above the idle
      // minimum.
      timer.duration_sec = clamped_sum(timer.duration_sec, seconds, timer_min_idle_secs, timer_max_secs);
      timer.remaining_sec = timer.duration_sec;
      break;
    case TimerStatus::Paused:
      // Paused time may drop to 0, but the duration stays at 1 or more. With 30 s left of 60, an
      // adjustment of -40 gives 0 and 20, provided the upper limit does not cut in.
      timer.remaining_sec = clamped_sum(timer.remaining_sec, seconds, 0, timer_max_secs);
      timer.duration_sec = clamped_sum(timer.duration_sec, seconds, 1, timer_max_secs);
      break;
    case TimerStatus::Running: {
      const double base = timer.ends_at.value_or(now_ms);
      // The end never moves before the present. With 2 s left, taking off 5 s puts the end at
      // `now_ms`, and the timer then counts as finished.
      timer.ends_at = std::max(base + static_cast<double>(seconds) * 1000.0, now_ms);
      timer.duration_sec = clamped_sum(timer.duration_sec, seconds, 1, timer_max_secs);
      break;
    }
  }
  timer_bump_rev(timer, now_ms);
}

void timer_start_preset(BoardTimer& timer, std::int64_t seconds, double now_ms) {
  timer.duration_sec = std::clamp(seconds, timer_min_idle_secs, timer_max_secs);
  timer.remaining_sec = timer.duration_sec;
  timer.status = TimerStatus::Idle;
  timer.ends_at.reset();
  timer_bump_rev(timer, now_ms);
}

bool timer_close_panel(BoardTimer& timer, double now_ms) {
  timer.panel_open = false;
  // An idle timer keeps its `rev`; the result tells the caller whether the timer itself was
  // changed.
  if (timer.status == TimerStatus::Idle) return false;
  timer_reset(timer, now_ms);
  return true;
}

bool timer_has_finished(const BoardTimer& timer, double now_ms) {
  return timer.status == TimerStatus::Running && timer_remaining_secs(timer, now_ms) == 0;
}

json timer_record(const BoardTimer& timer, std::string_view by_id) {
  json inner = json::object();
  inner["status"] = status_text(timer.status);
  inner["durationSec"] = timer.duration_sec;
  inner["remainingSec"] = timer.remaining_sec;
  inner["endsAt"] = timer.ends_at ? json(*timer.ends_at) : json(nullptr);
  inner["rev"] = timer.rev;
  inner["byId"] = std::string(by_id);
  // The fields sit under "timer", whereas `merge_remote_timer` reads them from the top level, so
  // it expects the inner object.
  return json{{"timer", std::move(inner)}};
}

void apply_timer_action(UiThreadSlots& slots, const BoardTimer& timer) {
  send_board_presence(slots, timer_record(timer, slots.local_user_id));
}

bool merge_remote_timer(BoardTimer& timer, const json& record) {
  if (!record.is_object()) return false;
  const double rev = json_fields::optional_number(record, "rev").value_or(0.0);
  // Written as a negated less-than so that a NaN `rev` is refused along with equal and older ones.
  // A record without `rev` counts as 0.
  if (!(timer.rev < rev)) return false;
  const TimerStatus status = status_of(record);
  const std::optional<double> ends_at = json_fields::optional_number(record, "endsAt");
  // Checked before anything is written, so a refused record leaves the timer untouched. Without an
  // end, a running timer would read as finished at once.
  if (status == TimerStatus::Running && !ends_at) {
    quillmere::utils::logger("kavelo::board").debug("timer record ignored: running without endsAt (rev {})", rev);
    return false;
  }
  timer.rev = rev;
  timer.status = status;
  // A count above the signed range saturates.
  const auto count = [&record](std::string_view key) {
    return json_fields::optional_saturated_non_negative_int64(record, key);
  };
  if (const auto duration = count("durationSec")) timer.duration_sec = *duration;
  if (const auto remaining = count("remainingSec")) timer.remaining_sec = *remaining;
  // Unlike the two counts, which keep their old value when absent, the end is always replaced, so
  // a paused or idle record without one clears it.
  timer.ends_at = ends_at;
  if (status != TimerStatus::Idle) timer.panel_open = true;
  return true;
}

}  // namespace kavelo::app
