/*
 * Offers the blocking fetch and send functions as awaitables. Each job runs on a background pool
 * thread, and its result is delivered through the executor of the awaiting coroutine. Cancelling
 * the coroutine or shutting down the pool requests a stop on one shared stop source. The awaitable
 * still completes only when the job has returned, so a cancelled operation delivers the job's own
 * result.
 */
#include "quillmere/utils/net/fetch_awaitable.hpp"

#include <memory>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "quillmere/utils/background_pool.hpp"

namespace quillmere::utils {
namespace {

namespace asio = boost::asio;

// Not a coroutine itself: GCC 12 destroys lambda temporaries of co_await expressions twice, so the
// operations below hand their jobs straight to async_initiate.
template <typename Result, typename Job>
asio::awaitable<Result> run_on_pool(Job job) {
  auto initiate = [job = std::move(job)](auto handler) mutable {
    std::stop_source stop;
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      // The copy shares its state with the source used by the job, so this reaches a job that is
      // queued or already running.
      slot.assign([stop](asio::cancellation_type) mutable { stop.request_stop(); });
    }
    // Keeps the caller's context from running out of work while the transfer is away.
    auto home = asio::prefer(asio::get_associated_executor(handler), asio::execution::outstanding_work.tracked);
    asio::post(background_pool(), [job = std::move(job), handler = std::move(handler), home, stop]() mutable {
      // If shutdown has already been requested, the callback runs at once and the job starts with
      // a stopped token.
      const std::stop_callback on_shutdown(background_shutdown_token(), [stop]() mutable { stop.request_stop(); });
      auto result = std::make_shared<Result>(job(stop.get_token()));
      // Returns to the caller's executor before the handler runs, so the coroutine does not
      // continue on the pool thread unless that is its own.
      asio::dispatch(home, [handler = std::move(handler), result]() mutable {
        // The operation is over; clearing the slot first frees it for whatever the coroutine
        // awaits next.
        asio::get_associated_cancellation_slot(handler).clear();
        std::move(handler)(std::move(*result));
      });
    });
  };
  return asio::async_initiate<decltype(asio::use_awaitable), void(Result)>(std::move(initiate), asio::use_awaitable);
}

}  // namespace

asio::awaitable<FetchResult> async_fetch(std::string url, bool use_cache) {
  // The job owns its arguments, since it runs after this function has returned.
  return run_on_pool<FetchResult>(
      [url = std::move(url), use_cache](std::stop_token stop) { return fetch(url, use_cache, std::move(stop)); });
}

asio::awaitable<FetchResult> async_fetch_resolved_url(std::string path) {
  return run_on_pool<FetchResult>(
      [path = std::move(path)](std::stop_token stop) { return fetch_resolved_url(path, std::move(stop)); });
}

asio::awaitable<FetchResult> async_fetch_resolved_url_uncached(std::string path) {
  return run_on_pool<FetchResult>(
      [path = std::move(path)](std::stop_token stop) { return fetch_resolved_url_uncached(path, std::move(stop)); });
}

asio::awaitable<TextFetchResult> async_fetch_text(std::string path) {
  return run_on_pool<TextFetchResult>(
      [path = std::move(path)](std::stop_token stop) { return fetch_text(path, std::move(stop)); });
}

asio::awaitable<std::expected<HttpResponse, NetError>> async_http_send(HttpRequest request) {
  return run_on_pool<std::expected<HttpResponse, NetError>>(
      [request = std::move(request)](std::stop_token stop) { return http_send(request, std::move(stop)); });
}

}  // namespace quillmere::utils
