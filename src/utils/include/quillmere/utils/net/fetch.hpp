#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "quillmere/utils/net/asset_settings.hpp"

namespace quillmere::utils {

// The body of a download, or the text of its failure.
using FetchResult = std::expected<std::vector<std::uint8_t>, std::string>;
using TextFetchResult = std::expected<std::string, std::string>;

// Downloads an absolute URL with the shared client. With `use_cache`, a readable cache file of the URL
// (query ignored) is returned without a request, and a successful download is stored there. Up to three
// attempts: a failure to send ("Fetch error: ...") or to read the body ("Body read error: ...") is retried
// at once, with a warning for attempts 1 and 2; a status outside 200-299 ends the download at once with
// "HTTP error: <code> <reason>". A stop request ends it with a "Fetch error: " text and no cache write.
//
// These forms block the calling thread for up to three transfers: call them on the background pool (or
// use fetch_in_background or the awaitable forms), never on the main thread.
FetchResult fetch(std::string_view url, bool use_cache, std::stop_token stop = {});
// fetch with the cache file named by `key`.
FetchResult fetch(std::string_view url, bool use_cache, std::stop_token stop, CacheKey key);
// Deletes the URL's cache file, if there is one: a copy found damaged is fetched anew next time.
void forget_cached_url(std::string_view url, CacheKey key = CacheKey::without_query);
// fetch(resolve_url(path), true).
FetchResult fetch_resolved_url(std::string_view path, std::stop_token stop = {});
// fetch(resolve_url(path), false): the cache is neither read nor written.
FetchResult fetch_resolved_url_uncached(std::string_view path, std::stop_token stop = {});
// fetch_resolved_url, then strict UTF-8 decoding ("UTF-8 decode error: ..." on bad bytes).
TextFetchResult fetch_text(std::string_view path, std::stop_token stop = {});

// The bytes as text, or "UTF-8 decode error: " with the position and length of the first bad sequence.
TextFetchResult decode_utf8_text(std::vector<std::uint8_t> bytes);

// A blocking loader of resolved, cached assets, for code that runs on the background pool and takes a
// plain function (font and atlas loaders).
using AssetFetcher = std::function<FetchResult(const std::string& path)>;
AssetFetcher cached_asset_fetcher();

// Cancels a background download; dropping the handle does not.
class FetchHandle {
 public:
  FetchHandle() = default;
  explicit FetchHandle(std::stop_source stop) : stop_(std::move(stop)) {}
  void cancel() { stop_.request_stop(); }

 private:
  std::stop_source stop_{std::nostopstate};
};

// Runs fetch on the background pool and hands the result to `done` on a pool thread (post it on to the
// thread that owns the caller's state). `done` is called exactly once, also after a cancel.
FetchHandle fetch_in_background(std::string url, bool use_cache, std::function<void(FetchResult)> done);

}  // namespace quillmere::utils
