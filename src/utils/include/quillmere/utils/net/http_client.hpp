#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quillmere::utils {

// A failure of the HTTP client: its own text and the texts of its underlying causes, outermost first.
struct NetError {
  std::string text;
  std::vector<std::string> causes;
};

// The text followed, for each cause in order, by " -> " and the cause's text.
std::string error_chain_text(const NetError& error);

// "404 Not Found"; a code without a standard phrase gives "<code> <unknown status code>".
std::string http_status_text(long code);

struct HttpClientSettings {
  std::chrono::milliseconds connect_timeout{10'000};
  // From sending the request until the whole body has been read.
  std::chrono::milliseconds total_timeout{30'000};
  // Pooled connections idle for longer are not reused.
  std::chrono::milliseconds idle_timeout{10'000};
  // Idle connections kept for reuse.
  std::size_t max_idle_connections = 8;
};

// The HTTP client: http and https only (for requests and redirects), redirects followed (at most 10),
// no headers of its own. Transfers block the calling thread: use it from the background pool only.
class HttpClient {
 public:
  struct Impl;

  // Fails when the transport cannot be set up with these settings.
  static std::expected<std::unique_ptr<HttpClient>, NetError> build(const HttpClientSettings& settings);
  // The transport's own defaults (no time-outs, no shared caches).
  static std::unique_ptr<HttpClient> build_default();

  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  Impl& impl() { return *impl_; }

 private:
  explicit HttpClient(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The one client of the process, built on the first call (once, also under concurrent first calls) with
// the default HttpClientSettings, or with the transport's defaults when that fails.
HttpClient& ensure_http_client();

// A GET request without headers of its own or a body. A URL that does not parse, or whose scheme is not
// http or https, is kept as the request's error and reported when the request is sent.
struct HttpRequest {
  HttpClient* client = nullptr;
  std::string url;
  std::optional<NetError> url_error;
};

HttpRequest http_request_for_url(HttpClient& client, std::string_view url);

struct HttpResponse {
  long status = 0;
  // Read only for a 2xx status; any other status stops the transfer after the response head.
  std::vector<std::uint8_t> body;
  // Set when the head of a 2xx response arrived but its body could not be read whole.
  std::optional<NetError> body_error;
};

// Sends the request and waits for the response. The error is a failure before a final response head
// arrived (URL, connection, TLS, redirect, time-out). A stop request aborts the transfer.
std::expected<HttpResponse, NetError> http_send(const HttpRequest& request, std::stop_token stop = {});

}  // namespace quillmere::utils
