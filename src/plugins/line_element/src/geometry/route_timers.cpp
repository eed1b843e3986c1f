/*
 * Keeps one timing record per thread and converts a clock's steady reading to fractional
 * milliseconds.
 */
#include "quillmere/plugins/line_element/geometry/route_timers.hpp"

#include <chrono>

namespace quillmere::plugins::line_element {

PrepareTimers& prepare_timers() {
  // Destroyed when its thread exits, so the returned reference must not outlive that thread.
  thread_local PrepareTimers timers;
  return timers;
}

double steady_ms(const utils::Clock& clock) {
  return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
}

}  // namespace quillmere::plugins::line_element
