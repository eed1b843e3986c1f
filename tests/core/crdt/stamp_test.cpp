#include "quillmere/core/crdt/stamp.hpp"

#include <limits>

#include <gtest/gtest.h>

namespace quillmere::core {
namespace {

constexpr std::uint64_t top = std::numeric_limits<std::uint64_t>::max();

TEST(NextStamp, FollowsTheWallClockWhileItMovesAhead) {
  utils::ManualClock wall(1'000);
  StampClock clock{.clock = &wall, .last_hlc = 0, .actor = 42};
  EXPECT_EQ(next_stamp(clock), (Stamp{1'000, 42}));
  wall.set_unix_ms(5'000);
  EXPECT_EQ(next_stamp(clock), (Stamp{5'000, 42}));
  EXPECT_EQ(clock.last_hlc, 5'000U);
}

TEST(NextStamp, GrowsByOneWithinOneMillisecond) {
  utils::ManualClock wall(1'000);
  StampClock clock{.clock = &wall, .last_hlc = 0, .actor = 1};
  const auto first = next_stamp(clock);
  const auto second = next_stamp(clock);
  EXPECT_EQ(second.hlc - first.hlc, 1U);
}

TEST(NextStamp, KeepsCountingWhenTheClockGoesBackUntilItCatchesUp) {
  utils::ManualClock wall(10'000'000);
  StampClock clock{.clock = &wall, .last_hlc = 0, .actor = 1};
  next_stamp(clock);
  wall.set_unix_ms(10'000'000 - 3'600'000);
  for (std::uint64_t step = 1; step <= 3; ++step) EXPECT_EQ(next_stamp(clock).hlc, 10'000'000 + step);
  wall.set_unix_ms(10'000'010);
  EXPECT_EQ(next_stamp(clock).hlc, 10'000'010U);
}

TEST(NextStamp, ClockBeforeTheEpochReadsAsZero) {
  utils::ManualClock wall(0);
  StampClock clock{.clock = &wall, .last_hlc = 0, .actor = 1};
  EXPECT_EQ(next_stamp(clock).hlc, 1U);
  EXPECT_EQ(next_stamp(clock).hlc, 2U);
}

TEST(NextStamp, ObservedStampsRaiseButNeverLowerTheClock) {
  utils::ManualClock wall(100);
  StampClock clock{.clock = &wall, .last_hlc = 0, .actor = 1};
  observe_hlc(clock, 0);
  EXPECT_EQ(clock.last_hlc, 0U);
  observe_hlc(clock, 9'000);
  EXPECT_EQ(next_stamp(clock).hlc, 9'001U);
  observe_hlc(clock, 50);
  EXPECT_EQ(next_stamp(clock).hlc, 9'002U);
}

TEST(NextStamp, StampBelowTheTopStillFitsAndTheOneAfterRestartsFromTheWallClock) {
  utils::ManualClock wall(100);
  StampClock clock{.clock = &wall, .last_hlc = 0, .actor = 7};
  observe_hlc(clock, top - 1);
  EXPECT_EQ(next_stamp(clock), (Stamp{top, 7}));
  EXPECT_EQ(next_stamp(clock), (Stamp{100, 7}));
  EXPECT_EQ(next_stamp(clock), (Stamp{101, 7}));
}

// A received stamp of 2^64 - 1 neither wraps the clock (to 0, behind every stamp issued) nor pins it there
// (every later stamp equal, and passed on to every host that receives one): the clock goes on from the wall
// clock, growing as before, and the next such stamp does the same again.
TEST(NextStamp, ReceivedTopStampNeitherWrapsNorPinsTheClock) {
  utils::ManualClock wall(5'000);
  StampClock clock{.clock = &wall, .last_hlc = 9'000, .actor = 7};
  observe_hlc(clock, top);
  EXPECT_EQ(clock.last_hlc, top);
  EXPECT_EQ(next_stamp(clock).hlc, 5'000U);
  EXPECT_EQ(next_stamp(clock).hlc, 5'001U);
  wall.set_unix_ms(8'000);
  EXPECT_EQ(next_stamp(clock).hlc, 8'000U);
  observe_hlc(clock, top);
  EXPECT_EQ(next_stamp(clock).hlc, 8'000U);
  EXPECT_EQ(next_stamp(clock).hlc, 8'001U);
}

TEST(NextStamp, ClockAtTheTopWithTheWallBeforeTheEpochCountsFromZero) {
  utils::ManualClock wall(0);
  StampClock clock{.clock = &wall, .last_hlc = top, .actor = 7};
  EXPECT_EQ(next_stamp(clock).hlc, 0U);
  EXPECT_EQ(next_stamp(clock).hlc, 1U);
}

TEST(HostActor, CombinesTimeAndCounterInFiftyTwoBits) {
  EXPECT_EQ(host_actor(0, 1), 0x779B97F4A7C15ULL);
  EXPECT_EQ(host_actor(1, 0), 1ULL << 16);
  // The product wraps modulo 2^64 and only the low 52 bits stay.
  const std::uint64_t k = 1ULL << 40;
  EXPECT_EQ(host_actor(0, k), (k * 0x779B97F4A7C15ULL) & ((1ULL << 52) - 1));
  EXPECT_LT(host_actor(top, top), 1ULL << 52);
}

TEST(HostActor, EveryHostGetsTheNextCounterValue) {
  const utils::ManualClock wall(1'700'000'000'000);
  const auto first = make_stamp_clock(wall);
  const auto second = make_stamp_clock(wall);
  EXPECT_NE(first.actor, second.actor);
  EXPECT_EQ(first.last_hlc, 0U);
  // Both come from the same time, so they differ exactly in their counter terms.
  bool found = false;
  for (std::uint64_t k = 1; k < 10'000 && !found; ++k) {
    found = host_actor(1'700'000'000'000, k) == first.actor && host_actor(1'700'000'000'000, k + 1) == second.actor;
  }
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace quillmere::core
