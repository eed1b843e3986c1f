#include "quillmere/utils/clock.hpp"

#include <gtest/gtest.h>

#include <chrono>

#include "quillmere/utils/clock_ms.hpp"

namespace quillmere::utils {
namespace {

using std::chrono::milliseconds;
using std::chrono::system_clock;

TEST(SystemClockTest, ReadsMillisecondsSinceTheEpoch) {
  EXPECT_EQ(SystemClock::unix_ms_at(system_clock::time_point{milliseconds{1'700'000'000'123}}), 1'700'000'000'123u);
  EXPECT_EQ(SystemClock::unix_ms_at(system_clock::time_point{}), 0u);
}

TEST(SystemClockTest, AReadingBeforeTheEpochIsZero) {
  // A clock set to 1969 must not wrap to a reading near 2^64.
  EXPECT_EQ(SystemClock::unix_ms_at(system_clock::time_point{milliseconds{-1}}), 0u);
  EXPECT_EQ(SystemClock::unix_ms_at(system_clock::time_point{std::chrono::hours{-24 * 365}}), 0u);
}

TEST(SystemClockTest, TheRealClockReadsAfterTheEpoch) {
  EXPECT_GT(utils::system_clock().now_unix_ms(), 0u);
}

// The wall reading keeps every millisecond of a board timestamp; the steady one keeps fractions.
TEST(ClockReadings, InMillisecondsAsDoubles) {
  ManualClock clock(1'700'000'000'123);
  EXPECT_EQ(now_ms(clock), 1'700'000'000'123.0);
  const double before = steady_now_ms(clock);
  clock.advance(std::chrono::microseconds{2'500});
  EXPECT_DOUBLE_EQ(steady_now_ms(clock) - before, 2.5);
  EXPECT_EQ(now_ms(clock), 1'700'000'000'125.0);
}

}  // namespace
}  // namespace quillmere::utils
