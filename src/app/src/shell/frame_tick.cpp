/*
 * Chooses how long the shell may wait before its next frame. Activity flags and recent timestamps
 * pick one of three periods, and a due animation can shorten that wait but never lengthen it.
 */
#include "kavelo/app/shell/frame_tick.hpp"

#include <algorithm>
#include <cmath>

#include "kavelo/app/state/app_state.hpp"
#include "quillmere/utils/clock_ms.hpp"

namespace kavelo::app {

namespace {

using quillmere::utils::now_ms;

}  // namespace

namespace {

std::chrono::nanoseconds state_period(const FrameTickInputs& inputs, const quillmere::utils::Clock& clock) {
  // A time in the future gives a negative difference, which is below the limit: recent.
  const bool input_recent = now_ms(clock) - inputs.last_board_input_ms < recent_input_ms;
  // Both times must be on the same millisecond clock as now_ms, or the differences mean nothing.
  const bool remote_recent = now_ms(clock) - inputs.last_remote_activity_ms < recent_remote_ms;
  if (input_recent || inputs.video_active || inputs.has_selection || remote_recent || inputs.camera_animating) {
    return active_frame_period;
  }
  // Reached only when nothing above asked for the active period, so the order of the tests decides
  // the outcome.
  if (inputs.timer_shown || inputs.uploads_in_flight != 0 || inputs.needs_redraw || inputs.loading_fonts) {
    return pending_frame_period;
  }
  return idle_frame_period;
}

}  // namespace

std::chrono::nanoseconds frame_tick_period(const FrameTickInputs& inputs, const quillmere::utils::Clock& clock) {
  const std::chrono::nanoseconds period = state_period(inputs, clock);
  if (!inputs.animation_due_ms) return period;
  // An overdue animation still waits 1 ms, which avoids a zero or negative period. With 2.5 ms
  // left the result is 2,500,000 ns; rounding up keeps the wake-up from coming just before the due
  // time.
  const double left_ms = std::max(*inputs.animation_due_ms - now_ms(clock), 1.0);
  const auto left = std::chrono::nanoseconds(static_cast<std::int64_t>(std::ceil(left_ms * 1e6)));
  return std::min(period, left);
}

FrameTickInputs frame_tick_inputs(const AppState& state) {
  FrameTickInputs inputs;
  inputs.timer_shown = state.timer.panel_open;
  return inputs;
}

}  // namespace kavelo::app
