#pragma once

#include <time.h>

#include <algorithm>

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
