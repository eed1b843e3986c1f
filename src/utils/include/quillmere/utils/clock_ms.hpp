#pragma once

#include <chrono>

#include "quillmere/utils/clock.hpp"

// A clock's readings as doubles of milliseconds, the unit the board's timestamps, animations and intervals
// are computed in.
namespace quillmere::utils {

// The wall-clock reading: milliseconds since the Unix epoch.
inline double now_ms(const Clock& clock) { return static_cast<double>(clock.now_unix_ms()); }

// The monotonic reading in milliseconds (from the clock's own epoch), for phases and intervals.
inline double steady_now_ms(const Clock& clock) {
  return std::chrono::duration<double, std::milli>(clock.steady_now().time_since_epoch()).count();
}

}  // namespace quillmere::utils
