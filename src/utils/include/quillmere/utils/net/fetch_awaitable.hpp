#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "quillmere/utils/net/fetch.hpp"
#include "quillmere/utils/net/http_client.hpp"

namespace quillmere::utils {

// The awaitable forms of the fetch operations: the transfer runs on the background pool and the
// coroutine resumes on its own executor, so an engine's single-threaded io_context never blocks.
// Cancelling the awaiting operation (a cancellation slot, or the loser of an awaitable `||`) aborts the
// transfer in flight; the result is then a "Fetch error: " text and nothing is cached.
boost::asio::awaitable<FetchResult> async_fetch(std::string url, bool use_cache);
boost::asio::awaitable<FetchResult> async_fetch_resolved_url(std::string path);
boost::asio::awaitable<FetchResult> async_fetch_resolved_url_uncached(std::string path);
boost::asio::awaitable<TextFetchResult> async_fetch_text(std::string path);

// http_send on the background pool, resuming on the awaiting executor; cancelling the awaiting operation
// aborts the transfer ("... was cancelled").
boost::asio::awaitable<std::expected<HttpResponse, NetError>> async_http_send(HttpRequest request);

}  // namespace quillmere::utils
