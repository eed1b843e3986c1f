/*
 * Runs tasks through the Runner on a real thread pool and collects their answers. A started job
 * goes to the pool, directly or after its delay in the timer service, and the message it makes
 * arrives in the queue, where the test pops it. Toolkit operations go to a callback instead. The
 * fixture's timers follow a manual clock, so delays are tested to the millisecond without waiting
 * for them; the last test uses real timers.
 */
#include "kavelo/app/tasks/runner.hpp"

#include <set>
#include <string>

#include <boost/asio/thread_pool.hpp>
#include <gtest/gtest.h>

#include "kavelo/app/tasks/timer_service.hpp"
#include "kavelo/app/tasks/timer_tasks.hpp"
#include "quillmere/utils/clock.hpp"
#include "app/tasks/message_queue.hpp"

namespace kavelo::app {
namespace {

using namespace std::chrono_literals;

class RunnerTest : public ::testing::Test {
 protected:
  // Members are built in the order written: timers needs the clock, and runner takes the pool, the
  // timers, the queue's sink and a callback into toolkit_ops, so it comes last.
  boost::asio::thread_pool pool{2};
  quillmere::utils::ManualClock clock;
  ManualTimerService timers{clock};
  testing::MessageQueue queue;
  std::vector<ToolkitOp> toolkit_ops;
  Runner runner{pool, timers, queue.sink(), [this](ToolkitOp&& op) { toolkit_ops.push_back(std::move(op)); }};

  // Moves the clock and fires what is due; the message of a fired timer then comes from the pool.
  void advance(std::chrono::milliseconds step) {
    // The clock moves first; firing before that would find the timers not yet due.
    clock.advance(step);
    timers.fire_due();
  }
};

TEST_F(RunnerTest, EveryJobOfABatchAnswersOnce) {
  std::vector<Task> tasks;
  for (std::uint64_t generation : {7U, 8U, 9U}) {
    // The generation is captured by value, because the job runs on a pool thread and the loop
    // variable may be gone by then.
    tasks.push_back(Task::job(Job{"echo", {}, {}, [generation] { return make_message<msg::UserSearchDue>(generation); }}));
  }
  tasks.push_back(Task::toolkit(toolkit::ClipboardWrite{"link"}));
  runner.start(Task::batch(std::move(tasks)));

  // Two threads may finish in any order, so order is ignored, but a multiset still keeps
  // duplicates and would reveal a job that answered twice.
  std::multiset<std::uint64_t> generations;
  for (int i = 0; i < 3; ++i) {
    const MessagePtr message = queue.pop();
    ASSERT_NE(message, nullptr);
    generations.insert(get<msg::UserSearchDue>(*message).generation);
  }
  EXPECT_EQ(generations, (std::multiset<std::uint64_t>{7, 8, 9}));
  // Allows 50 ms for an unwanted fourth message; null means that none came.
  EXPECT_EQ(queue.pop(50ms), nullptr);
  ASSERT_EQ(toolkit_ops.size(), 1U);
  EXPECT_EQ(std::get<toolkit::ClipboardWrite>(toolkit_ops[0]).text, "link");
}

TEST_F(RunnerTest, TimersFireAsTheClockAdvances) {
  runner.start(Task::job(expire_copy_notice()));
  runner.start(Task::job(expire_save_notice()));
  runner.start(Task::job(debounce_user_search(4)));

  // At 299 ms all three timers wait, and at exactly 300 ms the search timer fires, so a deadline
  // counts as due when it is reached.
  advance(299ms);
  EXPECT_EQ(timers.pending(), 3U);
  advance(1ms);
  auto message = queue.pop();
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(get<msg::UserSearchDue>(*message).generation, 4U);

  // 300 + 1499 = 1799 ms, one short of the copy notice's 1800.
  advance(1499ms);
  EXPECT_EQ(timers.pending(), 2U);
  advance(1ms);  // 1.8 s
  message = queue.pop();
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(holds_alternative<msg::CopyNoticeExpired>(*message));

  advance(2200ms);  // 4 s
  message = queue.pop();
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(holds_alternative<msg::SaveNoticeExpired>(*message));
  EXPECT_EQ(timers.pending(), 0U);
}

TEST_F(RunnerTest, EachSearchEditGetsItsOwnDebounce) {
  // Edits 100 ms apart: each timer counts 300 ms from its own start and carries its own generation.
  runner.start(Task::job(debounce_user_search(10)));
  advance(100ms);
  runner.start(Task::job(debounce_user_search(11)));
  advance(100ms);
  runner.start(Task::job(debounce_user_search(12)));
  std::vector<std::uint64_t> arrived;
  // The clock stands at 200 ms here. The timers were started at 0, 100 and 200, so they are due at
  // 300, 400 and 500, one for each step. Popping before the next step keeps the arrival order
  // fixed despite the pool.
  for (std::size_t step = 0; step < 3; ++step) {
    EXPECT_EQ(timers.pending(), 3U - step);
    advance(100ms);
    const MessagePtr message = queue.pop();
    ASSERT_NE(message, nullptr);
    arrived.push_back(get<msg::UserSearchDue>(*message).generation);
    EXPECT_EQ(clock.steady_now().time_since_epoch(), std::chrono::nanoseconds{300ms + step * 100ms});
  }
  EXPECT_EQ(arrived, (std::vector<std::uint64_t>{10, 11, 12}));
}

TEST(TimerTasks, CarryTheirNamesInputsAndDelays) {
  const Job search = debounce_user_search(42);
  EXPECT_EQ(search.name, "debounce_user_search");
  EXPECT_EQ(search.delay, 300ms);
  // Inputs are kept as text, so generation 42 reads back as "42".
  EXPECT_EQ(search.input("generation"), "42");
  EXPECT_EQ(expire_copy_notice().delay, 1800ms);
  EXPECT_EQ(expire_save_notice().delay, 4000ms);
}

TEST(AsioTimerService, FiresOnThePool) {
  boost::asio::thread_pool pool{1};
  AsioTimerService timers{pool};
  testing::MessageQueue queue;
  // The job carries no toolkit operation, so the callback may be empty.
  Runner runner{pool, timers, queue.sink(), {}};
  runner.start(Task::job(Job{"soon", {}, 1ms, [] { return make_message<msg::Tick>(); }}));
  const MessagePtr message = queue.pop();
  ASSERT_NE(message, nullptr);
  EXPECT_TRUE(holds_alternative<msg::Tick>(*message));
}

}  // namespace
}  // namespace kavelo::app
