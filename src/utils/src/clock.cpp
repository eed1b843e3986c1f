/*
 * Reads the standard system and steady clocks, giving wall time as whole Unix milliseconds,
 * through one instance shared by the process.
 */
#include "quillmere/utils/clock.hpp"

namespace quillmere::utils {

std::uint64_t SystemClock::unix_ms_at(std::chrono::system_clock::time_point at) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(at.time_since_epoch()).count();
  // A time before 1970 counts negative and would wrap to a huge unsigned value.
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::uint64_t SystemClock::now_unix_ms() const { return unix_ms_at(std::chrono::system_clock::now()); }

Clock::SteadyTime SystemClock::steady_now() const { return std::chrono::steady_clock::now(); }

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace quillmere::utils
