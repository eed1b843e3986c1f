#include "quillmere/utils/clock.hpp"

namespace quillmere::utils {

std::uint64_t SystemClock::now_unix_ms() const {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
}

Clock::SteadyTime SystemClock::steady_now() const { return std::chrono::steady_clock::now(); }

const Clock& system_clock() {
  static const SystemClock clock;
  return clock;
}

}  // namespace quillmere::utils
