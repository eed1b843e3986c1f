#pragma once

#include <time.h>

#include <algorithm>
#include <cstddef>

namespace kavelo::testing {

// How many times slower the instrumented build (AddressSanitizer and UBSan) runs the same code. A bound in
// seconds is stated for the plain build and multiplied by this, so that it still catches a cost of the wrong
// order (a rescan per item takes seconds) without failing on the sanitizers' own overhead.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr double instrumented_slowdown = 20.0;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr double instrumented_slowdown = 20.0;
#else
inline constexpr double instrumented_slowdown = 1.0;
#endif
#else
inline constexpr double instrumented_slowdown = 1.0;
#endif

// The input sizes of a growth check (n and 8n, timed) are divided by this in the instrumented build. The
// sanitizers make every step about `instrumented_slowdown` times dearer, so a quadratic path, whose cost falls
// with the square of n, still takes (20 / 16) of its plain-build seconds at a quarter of n, and is caught as
// surely by a bound with a fixed slack; the linear work the check times on every run costs a quarter (the
// decoders' growth check took 174 s there at the plain build's sizes). A bound whose slack is itself
// multiplied by `instrumented_slowdown` would be too loose for the smaller sizes: keep those at n.
inline constexpr std::size_t instrumented_size_divisor = instrumented_slowdown > 1.0 ? 4 : 1;

// The calling thread's CPU time in seconds. Growth checks compare it rather than the wall clock: on a
// loaded machine the wall clock also counts the time other processes had the core.
inline double thread_cpu_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The least CPU time of `rounds` runs of `step`.
template <typename Step>
double best_cpu_seconds(Step&& step, int rounds = 5) {
  double best = 1e9;
  for (int round = 0; round < rounds; ++round) {
    const double start = thread_cpu_seconds();
    step();
    best = std::min(best, thread_cpu_seconds() - start);
  }
  return best;
}

}  // namespace kavelo::testing
