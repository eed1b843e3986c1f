/*
 * Checks how long the shell waits until its next frame. The inputs are a plain record of recent
 * activity and pending work, and frame_tick_period() weighs them against a clock, here a manual
 * one held at a fixed time so that ages are exact. Three periods are possible, with active before
 * pending before idle, and a due animation frame can shorten the result. The last test fills the
 * inputs from an application state instead of by hand.
 */
#include "kavelo/app/shell/frame_tick.hpp"

#include <gtest/gtest.h>

#include "kavelo/app/state/app_state.hpp"
#include "quillmere/utils/clock.hpp"

namespace kavelo::app {
namespace {

// Milliseconds as a double. The value is whole and far below 2^53, so both the cast for the clock
// and differences of 1 ms are exact.
constexpr double now = 1'700'000'000'000.0;

struct PeriodCase {
  const char* name;
  FrameTickInputs inputs;
  std::chrono::nanoseconds expected;
};

// Both activities lie 10 s back, well outside the 300 ms and 800 ms windows tested below, so the
// idle period applies until a test changes something.
FrameTickInputs idle() {
  FrameTickInputs inputs;
  inputs.last_board_input_ms = now - 10'000;
  inputs.last_remote_activity_ms = now - 10'000;
  return inputs;
}

// Changes a copy of the idle inputs, so a case differs from idle only in the fields it names and
// its result can be put down to them.
template <typename Change>
FrameTickInputs idle_with(Change change) {
  FrameTickInputs inputs = idle();
  change(inputs);
  return inputs;
}

TEST(FrameTickPeriod, FollowsActivity) {
  // The windows exclude their end: input counts as active at 299 ms but not at 300, remote
  // activity at 799 but not at 800. A time in the future counts as active too. Once input is 300
  // ms old, pending work such as font loading still shows, and gives the pending period instead of
  // idle.
  const PeriodCase cases[] = {
      {"idle", idle(), idle_frame_period},
      {"never any input (times 0)", FrameTickInputs{}, idle_frame_period},
      {"input 299 ms ago", idle_with([](auto& i) { i.last_board_input_ms = now - 299; }), active_frame_period},
      {"input 300 ms ago", idle_with([](auto& i) { i.last_board_input_ms = now - 300; }), idle_frame_period},
      {"input 300 ms ago, font loading",
       idle_with([](auto& i) { i.last_board_input_ms = now - 300; i.loading_fonts = true; }), pending_frame_period},
      {"input in the future", idle_with([](auto& i) { i.last_board_input_ms = now + 5'000; }), active_frame_period},
      {"remote 799 ms ago", idle_with([](auto& i) { i.last_remote_activity_ms = now - 799; }), active_frame_period},
      {"remote 800 ms ago", idle_with([](auto& i) { i.last_remote_activity_ms = now - 800; }), idle_frame_period},
      {"remote in the future", idle_with([](auto& i) { i.last_remote_activity_ms = now + 1; }), active_frame_period},
      {"video", idle_with([](auto& i) { i.video_active = true; }), active_frame_period},
      {"selection", idle_with([](auto& i) { i.has_selection = true; }), active_frame_period},
      {"camera animation", idle_with([](auto& i) { i.camera_animating = true; }), active_frame_period},
      {"timer shown", idle_with([](auto& i) { i.timer_shown = true; }), pending_frame_period},
      {"upload", idle_with([](auto& i) { i.uploads_in_flight = 1; }), pending_frame_period},
      {"redraw", idle_with([](auto& i) { i.needs_redraw = true; }), pending_frame_period},
      {"fonts loading", idle_with([](auto& i) { i.loading_fonts = true; }), pending_frame_period},
      {"active wins over pending",
       idle_with([](auto& i) { i.has_selection = true; i.uploads_in_flight = 3; }), active_frame_period},
  };
  quillmere::utils::ManualClock clock{static_cast<std::uint64_t>(now)};
  for (const auto& test : cases) {
    EXPECT_EQ(frame_tick_period(test.inputs, clock), test.expected) << test.name;
  }
}

// A paced animation's next frame brings the tick forward to it, never later than the state's own period.
TEST(FrameTickPeriod, APacedAnimationsNextFrameBringsTheTickForward) {
  using std::chrono::milliseconds;
  // The result is the smaller of the time to the due frame and the state's period: 40 ms beats the
  // idle 100, but 250 doesn't, and a selection's 16 beats 40. A frame 30 ms overdue gives 1 ms, so
  // the wait is never zero or negative.
  const PeriodCase cases[] = {
      {"idle, frame due in 40 ms", idle_with([](auto& i) { i.animation_due_ms = now + 40; }), milliseconds(40)},
      {"idle, frame due in 250 ms", idle_with([](auto& i) { i.animation_due_ms = now + 250; }), idle_frame_period},
      {"selection, frame due in 40 ms",
       idle_with([](auto& i) { i.has_selection = true; i.animation_due_ms = now + 40; }), active_frame_period},
      {"frame overdue", idle_with([](auto& i) { i.animation_due_ms = now - 30; }), milliseconds(1)},
  };
  quillmere::utils::ManualClock clock{static_cast<std::uint64_t>(now)};
  for (const auto& test : cases) {
    EXPECT_EQ(frame_tick_period(test.inputs, clock), test.expected) << test.name;
  }
}

TEST(FrameTickPeriod, ExactDurations) {
  // Pins the values in nanoseconds, since the tests above compare against the constants and would
  // not notice a change in them.
  EXPECT_EQ(active_frame_period.count(), 16'000'000);
  EXPECT_EQ(pending_frame_period.count(), 50'000'000);
  EXPECT_EQ(idle_frame_period.count(), 100'000'000);
}

TEST(FrameTickInputs, TimerPanelOfTheStateCounts) {
  AppState state;
  // A default state shows no timer, so the change after opening the panel comes from that flag
  // alone.
  EXPECT_FALSE(frame_tick_inputs(state).timer_shown);
  state.timer.panel_open = true;
  EXPECT_TRUE(frame_tick_inputs(state).timer_shown);
  quillmere::utils::ManualClock clock{static_cast<std::uint64_t>(now)};
  // Exactly the pending period also means that nothing else in a default state counts as active.
  EXPECT_EQ(frame_tick_period(frame_tick_inputs(state), clock), pending_frame_period);
}

}  // namespace
}  // namespace kavelo::app
