#include "kavelo/desktop/shell/frame_ticker.hpp"

#include <thread>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "desktop/shell/shell_test_support.hpp"

namespace kavelo::desktop {
namespace {

using namespace std::chrono_literals;

// The tick times, in ms since the ticker's first declaration.
class FrameTickerTest : public ::testing::Test {
 protected:
  FrameTickerTest() { clock.start(); }

  QElapsedTimer clock;
  std::vector<qint64> ticks;
  FrameTicker ticker{[this]() { ticks.push_back(clock.elapsed()); }};
};

TEST_F(FrameTickerTest, FirstTickComesOnePeriodAfterTheStart) {
  ticker.declare(100ms);
  ASSERT_TRUE(test::wait_until([&]() { return !ticks.empty(); }));
  EXPECT_GE(ticks[0], 99);
  EXPECT_LT(ticks[0], 300);
}

TEST_F(FrameTickerTest, UnchangedPeriodKeepsTheRunningTimer) {
  ticker.declare(400ms);
  test::pump_events(250ms);
  ticker.declare(400ms);  // a restart here would put the tick at 650 ms
  ASSERT_TRUE(test::wait_until([&]() { return !ticks.empty(); }));
  EXPECT_LT(ticks[0], 600);
}

TEST_F(FrameTickerTest, NewPeriodReplacesTheTimer) {
  ticker.declare(1000ms);
  ticker.declare(30ms);
  ASSERT_TRUE(test::wait_until([&]() { return !ticks.empty(); }));
  EXPECT_LT(ticks[0], 500);
  EXPECT_EQ(ticker.period(), 30ms);
  test::pump_events(1200ms);
  EXPECT_EQ(ticks.size(), 1U) << "the replaced timer must not fire as well";
}

TEST_F(FrameTickerTest, StallGivesOneTickNotABurst) {
  ticker.declare(50ms);
  std::this_thread::sleep_for(300ms);  // the application is busy: six periods pass
  test::pump_events(150ms);
  EXPECT_EQ(ticks.size(), 1U);
  // Declared again after the batch: the next tick is a period away, not due at once.
  const qint64 redeclared = clock.elapsed();
  ticker.declare(50ms);
  ASSERT_TRUE(test::wait_until([&]() { return ticks.size() == 2; }));
  EXPECT_GE(ticks[1] - redeclared, 49);
}

}  // namespace
}  // namespace kavelo::desktop
