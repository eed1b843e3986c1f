/*
 * Downloads an address with retries, optionally through the file cache, and builds the text,
 * resolved-path and background variants on the same fetch. A cache hit returns before any request
 * is made; otherwise a successful body is written to the cache and then handed to the caller.
 * Calls block their thread until done, and failures come back as error texts in the result. A stop
 * token ends a running transfer and prevents further attempts, but a cached file is still
 * returned.
 */
#include "quillmere/utils/net/fetch.hpp"

#include <filesystem>
#include <fstream>
#include <new>

#include <fmt/format.h>

#include "quillmere/utils/background_pool.hpp"
#include "quillmere/utils/log.hpp"
#include "quillmere/utils/net/asset_settings.hpp"
#include "quillmere/utils/net/atomic_write.hpp"
#include "quillmere/utils/net/http_client.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::utils {
namespace {

constexpr int max_attempts = 3;

std::optional<std::vector<std::uint8_t>> read_whole_file(const std::filesystem::path& path) {
  // A folder where the cache file should be would "open" and report a nonsensical size.
  std::error_code error;
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return std::nullopt;
  // The file was opened at its end, so the position is its size. An empty file yields an empty
  // vector, which still counts as a cache hit.
  const auto size = file.tellg();
  if (size < 0) return std::nullopt;
  try {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    file.seekg(0);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
      return std::nullopt;
    }
    // Cache files are only ever replaced by a rename, so the open file cannot change size under us.
    return bytes;
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
}

// One attempt's outcome: the body, a final error that ends the download, or a retryable error.
struct Attempt {
  std::optional<FetchResult> final_result;
  std::string retry_error;
};

Attempt attempt_download(std::string_view url, const std::optional<std::filesystem::path>& cache_path,
                         std::stop_token stop) {
  auto& client = ensure_http_client();
  const auto request = http_request_for_url(client, url);
  auto response = http_send(request, stop);
  if (!response) return {std::nullopt, "Fetch error: " + error_chain_text(response.error())};
  // An answer from the server, even a 500, is final; only failures to send the request or read the
  // body are retried.
  if (response->status < 200 || response->status > 299) {
    return {FetchResult(std::unexpected("HTTP error: " + http_status_text(response->status))), {}};
  }
  if (response->body_error) return {std::nullopt, "Body read error: " + error_chain_text(*response->body_error)};
  // Caching must come before the body is moved into the result. Its failure goes unnoticed here,
  // and the download still succeeds.
  if (cache_path) write_atomic(*cache_path, response->body);
  return {FetchResult(std::move(response->body)), {}};
}

void log_retry(int attempt, std::string_view url, const std::string& error) {
  auto& log = logger("quillmere_utils::net");
  if (!log.should_log(spdlog::level::warn)) return;
  log.warn("fetch retry {}/{} for {}: {}", attempt, max_attempts, url_for_log(url), error);
}

// Returns an empty string for valid input, otherwise a description of the first fault. The bytes
// E2 82 alone are "incomplete" from index 0, while E2 82 41 is an invalid sequence of 2 bytes from
// index 0.
std::string describe_bad_utf8(const std::uint8_t* bytes, std::size_t size) {
  std::size_t index = 0;
  while (index < size) {
    const std::uint8_t first = bytes[index];
    if (first < 0x80) {
      ++index;
      continue;
    }
    const std::size_t start = index;
    const auto bad = [&](std::size_t length) {
      return fmt::format("invalid utf-8 sequence of {} bytes from index {}", length, start);
    };
    const auto incomplete = [&] { return fmt::format("incomplete utf-8 byte sequence from index {}", start); };
    std::size_t width = 0;
    // C0 and C1 could only begin overlong forms, and F5 upwards would exceed U+10FFFF, so none of
    // them may start a sequence.
    if (first >= 0xC2 && first <= 0xDF) width = 2;
    else if (first >= 0xE0 && first <= 0xEF) width = 3;
    else if (first >= 0xF0 && first <= 0xF4) width = 4;
    else return bad(1);
    if (start + 1 >= size) return incomplete();
    const std::uint8_t second = bytes[start + 1];
    bool second_ok = is_utf8_continuation(second);
    if (width == 3) {
      // The narrower ranges reject overlong forms after E0 and surrogates after ED.
      second_ok = (first == 0xE0 && second >= 0xA0 && second <= 0xBF) ||
                  (first >= 0xE1 && first <= 0xEC && is_utf8_continuation(second)) ||
                  (first == 0xED && second >= 0x80 && second <= 0x9F) ||
                  (first >= 0xEE && is_utf8_continuation(second));
    } else if (width == 4) {
      // Likewise, F0 needs at least 90 to avoid overlong forms, and F4 allows at most 8F to stay
      // within U+10FFFF.
      second_ok = (first == 0xF0 && second >= 0x90 && second <= 0xBF) ||
                  (first >= 0xF1 && first <= 0xF3 && is_utf8_continuation(second)) ||
                  (first == 0xF4 && second >= 0x80 && second <= 0x8F);
    }
    if (!second_ok) return bad(1);
    for (std::size_t offset = 2; offset < width; ++offset) {
      if (start + offset >= size) return incomplete();
      // The reported length is the number of bytes that were still acceptable, so a bad third byte
      // gives 2.
      if (!is_utf8_continuation(bytes[start + offset])) return bad(offset);
    }
    index = start + width;
  }
  return {};
}

}  // namespace

FetchResult fetch(std::string_view url, bool use_cache, std::stop_token stop) {
  return fetch(url, use_cache, std::move(stop), CacheKey::without_query);
}

void forget_cached_url(std::string_view url, CacheKey key) {
  // The key must be the one used for fetching, otherwise a different file name results and the
  // cached copy stays.
  const auto cache_path = cache_path_for_url(url, key);
  if (!cache_path) return;
  std::error_code ignored;
  std::filesystem::remove(*cache_path, ignored);
}

FetchResult fetch(std::string_view url, bool use_cache, std::stop_token stop, CacheKey key) {
  std::optional<std::filesystem::path> cache_path;
  if (use_cache) {
    cache_path = cache_path_for_url(url, key);
    if (cache_path) {
      if (auto cached = read_whole_file(*cache_path)) return std::move(*cached);
    }
  }
  std::string last_error;
  for (int attempt = 1; attempt <= max_attempts; ++attempt) {
    auto outcome = attempt_download(url, cache_path, stop);
    if (outcome.final_result) return std::move(*outcome.final_result);
    last_error = std::move(outcome.retry_error);
    // A cancelled download is abandoned, not retried.
    if (stop.stop_requested()) break;
    // Logged only when another attempt follows: after attempts 1 and 2, but not after the third,
    // whose error is returned.
    if (attempt < max_attempts) log_retry(attempt, url, last_error);
  }
  return std::unexpected(std::move(last_error));
}

FetchResult fetch_resolved_url(std::string_view path, std::stop_token stop) {
  return fetch(resolve_url(path), true, std::move(stop));
}

FetchResult fetch_resolved_url_uncached(std::string_view path, std::stop_token stop) {
  return fetch(resolve_url(path), false, std::move(stop));
}

TextFetchResult decode_utf8_text(std::vector<std::uint8_t> bytes) {
  auto description = describe_bad_utf8(bytes.data(), bytes.size());
  if (!description.empty()) return std::unexpected("UTF-8 decode error: " + description);
  return std::string(bytes.begin(), bytes.end());
}

TextFetchResult fetch_text(std::string_view path, std::stop_token stop) {
  auto bytes = fetch_resolved_url(path, std::move(stop));
  if (!bytes) return std::unexpected(std::move(bytes.error()));
  return decode_utf8_text(std::move(*bytes));
}

AssetFetcher cached_asset_fetcher() {
  // The fetcher blocks its caller and can be cancelled only by the shutdown of the background
  // pool.
  return [](const std::string& path) { return fetch_resolved_url(path, background_shutdown_token()); };
}

FetchHandle fetch_in_background(std::string url, bool use_cache, std::function<void(FetchResult)> done) {
  std::stop_source stop;
  // The captured stop source is a copy sharing its state with the one in the returned handle, so a
  // stop requested through either reaches this transfer.
  post_background([url = std::move(url), use_cache, done = std::move(done), stop] {
    // Shutting the pool down cancels the transfer as well.
    const std::stop_callback on_shutdown(background_shutdown_token(), [stop]() mutable { stop.request_stop(); });
    // Runs on the pool thread, also after a cancellation, so the callback must do its own
    // hand-over to another thread if it needs one.
    done(fetch(url, use_cache, stop.get_token()));
  });
  return FetchHandle(std::move(stop));
}

}  // namespace quillmere::utils
