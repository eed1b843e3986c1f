#pragma once

namespace kavelo::app {

// Two presses on the title bar less than this many milliseconds apart make a double press.
inline constexpr double double_press_limit_ms = 400.0;

// A press at `now_ms` after one at `previous_press_ms` (wall-clock milliseconds) is a double press when
// less than the limit passed in between.
constexpr bool is_double_press(double previous_press_ms, double now_ms) {
  return now_ms - previous_press_ms < double_press_limit_ms;
}

}  // namespace kavelo::app
