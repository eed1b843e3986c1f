#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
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
  // Keeps the cookies that responses set and sends them again on later requests to the same site; the
  // store belongs to the client and lives as long as it does.
  bool cookie_store = false;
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

// One request header. A sensitive value (a bearer token, a password) is never written to a log or to
// debug output; `header_for_log` shows it as "<redacted>".
struct HttpHeader {
  std::string name;
  std::string value;
  bool sensitive = false;
};

// A request: GET without headers or a body unless more is added. A URL that does not parse, or whose
// scheme is not http or https, is kept as the request's error and reported when the request is sent; so is
// a header that cannot be sent (`build_error`).
// One part of a body that is sent as it is read: its own bytes, or (with a path) a file's whole content. A
// file is opened when the request is sent and read a few kilobytes at a time, so it is never held whole.
struct BodyPiece {
  std::string bytes;
  std::string file_path;  // empty: `bytes` are the piece
};

struct HttpRequest {
  HttpClient* client = nullptr;
  std::string url;
  std::optional<NetError> url_error;
  std::string method = "GET";
  std::vector<HttpHeader> headers;
  std::optional<std::string> body;
  // The body in pieces, streamed, when `body` is absent (a multipart form with files).
  std::vector<BodyPiece> body_pieces;
  // Called on the sending thread each time the client starts taking a piece that is not empty, with the
  // piece's index: an upload's progress follows what has actually been handed over.
  std::function<void(std::size_t)> on_piece_taken;
  std::optional<NetError> build_error;
  // Read the body of a final status outside 2xx too (for callers that show the service's explanation).
  bool read_error_body = false;

  // The first header of that name (compared without case), or nothing.
  const HttpHeader* header(std::string_view name) const;
};

HttpRequest http_request_for_url(HttpClient& client, std::string_view url);
// The same with another method ("POST", "PATCH", "DELETE", ...).
HttpRequest http_request_with_method(HttpClient& client, std::string_view method, std::string_view url);

// Adds a header. A name that is not an HTTP token, or a value holding a control character other than tab,
// makes the request unsendable: it then carries a build error that `http_send` reports.
void add_request_header(HttpRequest& request, std::string_view name, std::string_view value, bool sensitive = false);

// "Name: value", or "Name: <redacted>" for a sensitive header.
std::string header_for_log(const HttpHeader& header);

struct HttpResponse {
  long status = 0;
  // Read only for a 2xx status (or when the request asked for error bodies); any other status stops the
  // transfer after the response head.
  std::vector<std::uint8_t> body;
  // Set when the head of a 2xx response arrived but its body could not be read whole.
  std::optional<NetError> body_error;
  // The headers of the final response head in arrival order, names as received (every Set-Cookie).
  std::vector<std::pair<std::string, std::string>> headers;

  // The first header of that name (compared without case), or nothing.
  std::optional<std::string_view> header(std::string_view name) const;
  // Every value of that header in arrival order.
  std::vector<std::string_view> header_values(std::string_view name) const;
};

// Sends the request and waits for the response. The error is a failure before a final response head
// arrived (URL, connection, TLS, redirect, time-out). A stop request aborts the transfer.
std::expected<HttpResponse, NetError> http_send(const HttpRequest& request, std::stop_token stop = {});

}  // namespace quillmere::utils
