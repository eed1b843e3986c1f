/*
 * Tests the coroutine form of fetching on an io_context that is run by the test thread alone. One
 * test checks that a finished download resumes the coroutine on that thread; the other checks that
 * a stalled download leaves the context free for other work and can be cancelled. In both, the
 * coroutine stores its outcome in a local variable, which is read after the context has run out of
 * work.
 */
#include "quillmere/utils/net/fetch_awaitable.hpp"

#include <chrono>
#include <optional>
#include <thread>

#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/loopback_http_server.hpp"
#include "utils/fetch_test_support.hpp"

namespace {

namespace asio = boost::asio;
namespace utils = quillmere::utils;
using kavelo::testing::HttpReply;
using kavelo::testing::LoopbackHttpServer;

class AsyncFetch : public kavelo::testing::CacheFolderTest {};

TEST_F(AsyncFetch, ResumesOnTheAwaitingContextWithTheBody) {
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::ok("awaited"); });
  utils::set_base_url(server.url(""));
  asio::io_context context;
  // The outer optional stays empty if the coroutine does not reach its end, which keeps that case
  // apart from a fetch that returned an error.
  std::optional<utils::TextFetchResult> result;
  std::thread::id resumed_on;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        result = co_await utils::async_fetch_text("doc.json");
        resumed_on = std::this_thread::get_id();
      },
      asio::detached);
  // Returns once the coroutine has finished, so the locals it captured by reference are no longer
  // in use after this line.
  context.run();
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->has_value()) << result->error();
  EXPECT_EQ(**result, "awaited");
  // The context ran on this thread, so a resume directly from a transfer thread would show up as a
  // different id.
  EXPECT_EQ(resumed_on, std::this_thread::get_id());
  EXPECT_TRUE(std::filesystem::exists(cache_file(server.url("/doc.json"))));
}

TEST_F(AsyncFetch, EngineContextKeepsRunningWhileTheTransferWaits) {
  // The transfer stalls; a timer on the same single-threaded context must still fire.
  LoopbackHttpServer server([](const auto&, std::size_t) { return HttpReply::stall(); });
  asio::io_context context;
  asio::cancellation_signal cancel;
  std::optional<utils::FetchResult> result;
  bool timer_fired = false;
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> { result = co_await utils::async_fetch(server.url("/stalled.bin"), true); },
      asio::bind_cancellation_slot(cancel.slot(), asio::detached));
  // A second coroutine on the same context polls the server, then cancels: it can only run while the
  // transfer waits if the transfer does not block the context.
  asio::co_spawn(
      context,
      [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(co_await asio::this_coro::executor);
        // Bounds the polling: if no request arrives in five seconds the loop still ends and
        // cancels, and the request count check below reports the failure.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (server.request_count() == 0 && std::chrono::steady_clock::now() < give_up) {
          timer.expires_after(std::chrono::milliseconds(10));
          co_await timer.async_wait(asio::use_awaitable);
        }
        timer_fired = true;
        // Coroutines started by co_spawn react to terminal cancellation by default. The signal is
        // emitted on the thread that runs the context, as the fetch coroutine's slot is not made
        // for use from several threads.
        cancel.emit(asio::cancellation_type::terminal);
      },
      asio::detached);
  const auto started = std::chrono::steady_clock::now();
  context.run();
  EXPECT_TRUE(timer_fired);
  // The server does not finish its reply, so a quick end shows that the cancellation got through
  // to the transfer.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  ASSERT_TRUE(result.has_value());
  ASSERT_FALSE(result->has_value());
  EXPECT_THAT(result->error(), ::testing::StartsWith("Fetch error: "));
  EXPECT_EQ(server.request_count(), 1u);
  EXPECT_TRUE(cache_files().empty());
}

}  // namespace
