/*
 * Checks the sender and receiver pair that make_channel returns, first with direct calls on one
 * thread and then with awaited receives in Asio coroutines. Items go in through any copy of the
 * sender and leave oldest first, one at a time, all at once or by awaiting. The channel's end
 * depends on lifetimes: sends fail once the receiver is destroyed, and the receiver reports the
 * end once the senders are gone and the queue is drained. The tests therefore move an end into a
 * short-lived owner to end its life at a chosen point.
 */
#include <chrono>
#include <future>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <gtest/gtest.h>

#include "quillmere/client/realtime/channel.hpp"

namespace {

namespace asio = boost::asio;
using quillmere::client::make_channel;
using quillmere::client::Receiver;
using namespace std::chrono_literals;

TEST(Channel, SendsFailOnceTheReceiverIsGone) {
  auto [sender, receiver] = make_channel<int>();
  // The copy shares the channel, so it must notice the lost receiver just as the original does.
  const auto copy = sender;
  EXPECT_TRUE(copy.send(1));
  EXPECT_FALSE(sender.receiver_gone());
  { auto gone = std::move(receiver); }
  EXPECT_TRUE(sender.receiver_gone());
  EXPECT_FALSE(sender.send(2));
  EXPECT_FALSE(copy.send(3));
}

TEST(Channel, TakeAllEmptiesTheQueueOldestFirst) {
  auto [sender, receiver] = make_channel<int>();
  EXPECT_TRUE(receiver.take_all().empty());
  for (int i = 1; i <= 3; ++i) sender.send(i);
  EXPECT_EQ(receiver.take_all(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(receiver.queued(), 0u);
  sender.send(4);
  EXPECT_EQ(receiver.try_receive(), 4) << "the channel goes on after a take";
  Receiver<int> moved_from = std::move(receiver);
  EXPECT_TRUE(receiver.take_all().empty());  // NOLINT: a moved-from receiver holds nothing
}

// A receiver that takes one at a time while senders keep ahead of it: the order holds across the queue's
// compaction of taken slots, and a take of the rest starts at the oldest item not yet received.
TEST(Channel, OneAtATimeAndTakeAllKeepTheOrderAcrossALongBacklog) {
  auto [sender, receiver] = make_channel<int>();
  int next_sent = 0;
  int next_expected = 0;
  // Each round sends seven and takes five, so the backlog grows by two. After 50 rounds 350 were
  // sent and 250 received, which leaves 100, and the final take must start at value 250.
  for (int round = 0; round < 50; ++round) {
    for (int i = 0; i < 7; ++i) sender.send(next_sent++);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(receiver.try_receive(), next_expected++);
  }
  EXPECT_EQ(receiver.queued(), static_cast<std::size_t>(next_sent - next_expected));
  const std::vector<int> rest = receiver.take_all();
  ASSERT_EQ(rest.size(), static_cast<std::size_t>(next_sent - next_expected));
  for (int value : rest) EXPECT_EQ(value, next_expected++);
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
}

TEST(Channel, ClosedOnlyWhenEverySenderIsGoneAndTheQueueIsEmpty) {
  auto [sender, receiver] = make_channel<int>();
  auto second = sender;
  sender.send(1);
  { auto gone = std::move(sender); }
  EXPECT_FALSE(receiver.disconnected());
  second.send(2);
  { auto gone = std::move(second); }
  EXPECT_FALSE(receiver.disconnected()) << "queued items still count";
  EXPECT_EQ(receiver.try_receive(), 1);
  EXPECT_EQ(receiver.try_receive(), 2);
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
  EXPECT_TRUE(receiver.disconnected());
}

// Receives `count` items (or until closed) on a context of its own, while another thread sends.
TEST(Channel, AwaitedReceiveWakesForItemsFromAnotherThreadAndThenReportsClosed) {
  auto [sender, receiver] = make_channel<int>();
  asio::io_context context;
  std::vector<int> received;
  bool closed = false;
  // The coroutine refers to the test's locals, which is sound because they outlive context.run()
  // below.
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        for (;;) {
          auto receiving = receiver.receive();
          auto item = co_await std::move(receiving);
          if (!item) break;
          received.push_back(*item);
        }
        closed = true;
      },
      asio::detached);
  // The thread owns the last sender, and its destruction after the loop is what ends the receive
  // loop. A sender left in the test's scope would keep context.run() from returning.
  std::thread producer([sender = std::move(sender)]() mutable {
    for (int index = 0; index < 1000; ++index) {
      sender.send(index);
      // The pauses let the receiver drain the queue and park, so the test covers wake-ups as well
      // as items already waiting.
      if (index % 100 == 0) std::this_thread::sleep_for(1ms);
    }
  });
  context.run();  // returns only once the receive loop has ended: a parked wait keeps the context busy
  producer.join();
  ASSERT_TRUE(closed);
  ASSERT_EQ(received.size(), 1000u);
  for (int index = 0; index < 1000; ++index) ASSERT_EQ(received[index], index);
}

TEST(Channel, ACancelledReceiveLeavesItsItemQueued) {
  using namespace asio::experimental::awaitable_operators;
  auto [sender, receiver] = make_channel<int>();
  asio::thread_pool pool(2);
  // The pool has two threads, so the strand keeps the coroutine, its timer and the later
  // cancellation from running at the same time.
  auto strand = asio::make_strand(pool);
  // The receive loses an `||` against a short timer, then a later send is still there to take.
  auto raced = asio::co_spawn(
      strand,
      [&]() -> asio::awaitable<std::size_t> {
        asio::steady_timer timer(co_await asio::this_coro::executor, 20ms);
        auto receiving = receiver.receive();
        auto timing = timer.async_wait(asio::use_awaitable);
        auto both = std::move(receiving) || std::move(timing);
        auto result = co_await std::move(both);
        co_return result.index();
      },
      asio::use_future);
  // Index 1 is the timer, the second operand of the `||`. Nothing has been sent yet, so the
  // receive cannot win.
  EXPECT_EQ(raced.get(), 1u);
  sender.send(7);
  EXPECT_EQ(receiver.try_receive(), 7);

  // Cancelled from outside while parked.
  asio::cancellation_signal signal;
  auto parked = asio::co_spawn(
      strand, [&]() -> asio::awaitable<std::optional<int>> {
        auto receiving = receiver.receive();
        co_return co_await std::move(receiving);
      },
      asio::bind_cancellation_slot(signal.slot(), asio::use_future));
  // Lets the coroutine reach its wait, so the signal cancels a parked receive and not one that has
  // yet to start.
  std::this_thread::sleep_for(20ms);
  // A cancellation signal is not thread-safe, so it is emitted on the strand that runs the
  // coroutine.
  asio::post(strand, [&] { signal.emit(asio::cancellation_type::terminal); });
  // The future rethrows the error that ended the coroutine. The item sent next must stay in the
  // queue and not go to the abandoned wait.
  EXPECT_THROW(parked.get(), boost::system::system_error);
  sender.send(8);
  EXPECT_EQ(receiver.try_receive(), 8);
}

}  // namespace
