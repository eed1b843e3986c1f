#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

namespace quillmere::utils {
class Clock;
}

namespace kavelo::app {

struct AppState;

// What the frame-tick period depends on, read afresh each time the subscription is evaluated. The board
// side fills in its fields where it keeps them (the published board snapshot, the video player, the
// upload counter, the times of the last canvas input and of the last remote activity); a field without a
// source keeps its idle value.
struct FrameTickInputs {
  double last_board_input_ms = 0.0;       // wall-clock ms of the last input on the board canvas
  double last_remote_activity_ms = 0.0;   // wall-clock ms of the last remote change or presence
  bool video_active = false;              // a video element has a player, playing or paused
  // Board snapshot fields; all false before the first board frame.
  bool has_selection = false;
  bool camera_animating = false;
  bool needs_redraw = false;
  std::optional<double> animation_due_ms;  // wall-clock ms of the next paced animation frame
  bool loading_fonts = false;             // the snapshot's list of loading fonts is not empty
  bool timer_shown = false;               // the board timer panel is active
  std::uint64_t uploads_in_flight = 0;
};

inline constexpr std::chrono::nanoseconds active_frame_period{16'000'000};
inline constexpr std::chrono::nanoseconds pending_frame_period{50'000'000};
inline constexpr std::chrono::nanoseconds idle_frame_period{100'000'000};

// Canvas input this recent (ms, strictly less) keeps the fast period; so does remote activity.
inline constexpr double recent_input_ms = 300.0;
inline constexpr double recent_remote_ms = 800.0;

// The period of the frame tick: 16 ms while the user works on the board or something moves, 50 ms while
// something is pending, else 100 ms; a paced animation's next frame, when sooner, brings the tick forward
// to it (at least 1 ms away). The clock is read twice, once for each of the two recency tests; a
// stored time later than now counts as recent.
std::chrono::nanoseconds frame_tick_period(const FrameTickInputs& inputs, const quillmere::utils::Clock& clock);

// The inputs the application state holds itself (the timer panel); the board fields stay idle.
FrameTickInputs frame_tick_inputs(const AppState& state);

}  // namespace kavelo::app
