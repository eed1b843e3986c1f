#include <cerrno>
#include <chrono>
#include <fstream>
#include <limits>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>
#include <quillmere/utils/log.hpp>
#include <quillmere/utils/utf8.hpp>

#include "http/connection.hpp"
#include "http/multipart.hpp"
#include "http/routes.hpp"
#include "service_impl.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view api_prefix = "/api/v1";
constexpr std::string_view assets_prefix = "/assets/";
constexpr std::string_view log_target = "kavelo::local_service";

std::pair<std::string_view, std::string_view> split_target(std::string_view target) {
  const auto question = target.find('?');
  if (question == std::string_view::npos) return {target, {}};
  return {target.substr(0, question), target.substr(question + 1)};
}

// The path under the API base, or nothing for a path outside it.
std::optional<std::string_view> api_path(std::string_view path) {
  if (!path.starts_with(api_prefix)) return std::nullopt;
  path.remove_prefix(api_prefix.size());
  if (!path.empty() && path.front() != '/') return std::nullopt;
  return path.empty() ? std::string_view{"/"} : path;
}

// The request as the records keep it; without `with_body` (records are not kept, only the request log's
// line is written) the body and its parts are left out rather than copied, which for an upload is megabytes.
RecordedRequest record_of(const http::request<http::string_body>& request, bool with_body) {
  RecordedRequest recorded;
  recorded.method = std::string(request.method_string());
  const auto [path, query] = split_target(request.target());
  recorded.path = std::string(path);
  recorded.query = std::string(query);
  for (const auto& field : request) {
    recorded.headers.emplace_back(ascii_lower(field.name_string()), std::string(field.value()));
  }
  if (!with_body) return recorded;
  recorded.body = request.body();
  if (const auto boundary = multipart_boundary(recorded.header("content-type").value_or(""))) {
    if (auto parts = parse_multipart(recorded.body, *boundary)) recorded.parts = std::move(*parts);
  }
  return recorded;
}

HttpRequest handler_request(const RecordedRequest& recorded, std::string body) {
  HttpRequest request;
  request.method = recorded.method;
  request.path = recorded.path;
  request.query = parse_query(recorded.query);
  request.headers = recorded.headers;
  request.body = std::move(body);
  return request;
}

// The bearer token, else the auth_token cookie that a cookie login set.
std::optional<std::string> presented_token(const HttpRequest& request) {
  if (const auto authorization = request.header("authorization")) {
    std::string_view value = *authorization;
    if (value.starts_with("Bearer ")) return std::string(value.substr(7));
  }
  if (const auto cookies = request.header("cookie")) {
    std::string_view rest = *cookies;
    while (!rest.empty()) {
      const auto end = rest.find(';');
      std::string_view piece = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      while (piece.starts_with(' ')) piece.remove_prefix(1);
      if (piece.starts_with("auth_token=") && piece.size() > 11) return std::string(piece.substr(11));
    }
  }
  return std::nullopt;
}

std::string content_type_for(const std::filesystem::path& file) {
  const std::string extension = ascii_lower(file.extension().string());
  if (extension == ".json") return "application/json";
  if (extension == ".png") return "image/png";
  if (extension == ".gif") return "image/gif";
  if (extension == ".svg") return "image/svg+xml";
  if (extension == ".ttf") return "font/ttf";
  if (extension == ".otf") return "font/otf";
  return "application/octet-stream";
}

HttpResponse serve_asset(const Service::Impl& impl, std::string_view path) {
  if (!impl.options.assets_dir) return error_response(404, "not found");
  const auto segments = split_path(path.substr(assets_prefix.size() - 1));
  if (!segments || segments->empty()) return error_response(404, "not found");
  std::filesystem::path file = *impl.options.assets_dir;
  for (const auto& segment : *segments) {
    // Only plain names: a request never climbs out of the folder or names a drive or a device.
    if (segment.empty() || segment == "." || segment == ".." || segment.find_first_of("\\/:", 0) != std::string::npos ||
        segment.find('\0') != std::string::npos) {
      return error_response(404, "not found");
    }
    file /= segment;
  }
  std::error_code error;
  const auto root = std::filesystem::canonical(*impl.options.assets_dir, error);
  const auto resolved = std::filesystem::canonical(file, error);
  if (error || !std::filesystem::is_regular_file(resolved, error)) return error_response(404, "not found");
  const auto relative = resolved.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return error_response(404, "not found");
  std::ifstream input(resolved, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
  if (!input && !input.eof()) return error_response(500, "read failed");
  return {200, content_type_for(resolved), {}, std::move(bytes)};
}

std::size_t body_limit_for(const Service::Impl& impl, std::string_view target) {
  const auto [path, query] = split_target(target);
  const auto under_api = api_path(path);
  if (!under_api) return impl.options.max_json_body;
  const auto segments = split_path(*under_api);
  if (segments && segments->size() == 3 && (*segments)[0] == "boards" && is_upload_segment((*segments)[2])) {
    return impl.options.max_upload_body;
  }
  // Problem reports carry screenshots and videos.
  if (segments && *segments == std::vector<std::string>{"support", "reports"}) return impl.options.max_upload_body;
  // So do board backups.
  if (segments && *segments == std::vector<std::string>{"boards", "import"}) return impl.options.max_upload_body;
  return impl.options.max_json_body;
}

// Why a request's text cannot be taken in, or nothing. Query values (display names, session ids) and path
// segments (ids) end up in stored records and in JSON answers, and JSON holds only UTF-8: a
// single bad byte stored once would make every later answer that carries it fail.
std::optional<std::string> text_fault(const RecordedRequest& recorded) {
  const auto segments = split_path(recorded.path);
  if (segments) {
    for (const auto& segment : *segments) {
      if (!quillmere::utils::is_valid_utf8(segment)) return "path segments must be UTF-8";
    }
  }
  for (const auto& [name, value] : parse_query(recorded.query)) {
    if (!quillmere::utils::is_valid_utf8(name) || !quillmere::utils::is_valid_utf8(value)) {
      return "query names and values must be UTF-8";
    }
  }
  // Part names are checked where the body is read (parse_multipart).
  return std::nullopt;
}

// Waits until the peer or drop_connections closes the connection: a route told to stay silent.
asio::awaitable<void> wait_until_closed(beast::tcp_stream& stream) {
  std::array<char, 4096> scratch{};
  for (;;) {
    auto [error, size] = co_await stream.socket().async_read_some(asio::buffer(scratch), use_tuple);
    if (error) co_return;
  }
}

asio::awaitable<void> refuse_oversized(beast::tcp_stream& stream, unsigned version) {
  http::response<http::string_body> response{http::status::payload_too_large, version};
  response.set(http::field::content_type, "application/json");
  response.body() = R"({"error":"payload too large"})";
  response.keep_alive(false);
  response.prepare_payload();
  co_await http::async_write(stream, response, use_tuple);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
  // Read what the client still sends, so that closing does not reset the connection before it has read
  // the answer.
  stream.expires_after(std::chrono::seconds(5));
  std::array<char, 65536> scratch{};
  for (;;) {
    auto [error, size] = co_await stream.async_read_some(asio::buffer(scratch), use_tuple);
    if (error) co_return;
  }
}

}  // namespace

SocketRegistration::SocketRegistration(Service::Impl& impl, tcp::socket& socket) : impl_(impl), socket_(&socket) {
  impl_.sockets.insert(socket_);
}

SocketRegistration::~SocketRegistration() { impl_.sockets.erase(socket_); }

HttpResponse handle_request(Service::Impl& impl, HttpRequest& request, const Route& route) {
  if (route.access == Access::SignedIn) {
    const auto token = presented_token(request);
    request.user = token ? impl.state->user_for_token(*token) : std::nullopt;
    if (!request.user) return error_response(401, "unauthorized");
    request.token = *token;
  }
  try {
    return route.handler(request);
  } catch (const std::exception& error) {
    quillmere::utils::logger(log_target).error("{} {} failed: {}", request.method, request.path, error.what());
    return error_response(500, "internal error");
  }
}

// A request made ready for its handler, on a worker: recorded, checked, routed, with any forced answer.
struct RoutedRequest {
  HttpRequest request;
  const Route* route = nullptr;
  std::optional<HttpResponse> answer;  // answered without a handler
  bool close_after = false;            // the connection ends after the answer
  std::optional<ForcedAnswer> forced;  // a delay or silence to keep on the network thread first
};

RoutedRequest route_request(Service::Impl& impl, http::request<http::string_body>& message,
                            const std::string& remote_address) {
  RoutedRequest routed;
  const RecordedRequest recorded = record_of(message, impl.recorder.keeps_records());
  impl.recorder.add(recorded);
  routed.request = handler_request(recorded, std::move(message.body()));
  routed.request.remote_address = remote_address;
  if (const auto fault = text_fault(recorded)) {
    routed.answer = error_response(400, *fault);
    routed.close_after = true;
    return routed;
  }
  if (recorded.path.starts_with(assets_prefix)) {
    routed.answer = serve_asset(impl, recorded.path);
    return routed;
  }
  const auto under_api = api_path(recorded.path);
  if (!under_api) {
    routed.answer = error_response(404, "not found");
    return routed;
  }
  const auto segments = split_path(*under_api);
  if (!segments) {
    routed.answer = error_response(400, "malformed path");
    return routed;
  }
  bool path_known = false;
  auto match = impl.router.match(routed.request.method, *segments, &path_known);
  if (!match) {
    routed.answer = path_known ? error_response(405, "method not allowed") : error_response(404, "not found");
    return routed;
  }
  routed.request.params = std::move(match->params);
  routed.route = match->route;
  routed.forced = impl.forced.take(match->route->name());
  return routed;
}

// The answer of a routed request: forced, or its handler's, which runs on a worker. Nothing when the route
// was told to stay silent and the connection has ended.
// gcc gives a coroutine's frame type linkage, and warns when the frame holds a lambda across a suspension
// (seen where this file is part of a unity batch); the frame is the compiler's own, so nothing leaks.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
asio::awaitable<std::optional<HttpResponse>> answer(Service::Impl& impl, RoutedRequest& routed,
                                                   beast::tcp_stream& stream) {
  if (routed.answer) co_return std::move(routed.answer);
  if (const auto& forced = routed.forced) {
    if (forced->silence) {
      co_await wait_until_closed(stream);
      co_return std::nullopt;
    }
    if (forced->delay.count() > 0) {
      asio::steady_timer timer(stream.get_executor(), forced->delay);
      co_await timer.async_wait(use_tuple);
    }
    if (forced->status || forced->body) {
      co_return HttpResponse{forced->status.value_or(200), forced->content_type, forced->headers,
                             forced->body.value_or("")};
    }
  }
  co_return co_await impl.on_workers([&] { return handle_request(impl, routed.request, *routed.route); });
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

asio::awaitable<void> write_response(beast::tcp_stream& stream, const HttpResponse& answer, unsigned version,
                                     bool keep_alive, beast::error_code& error) {
  http::response<http::string_body> response{static_cast<http::status>(answer.status), version};
  if (!answer.content_type.empty()) response.set(http::field::content_type, answer.content_type);
  for (const auto& [name, value] : answer.headers) response.insert(name, value);
  response.body() = answer.body;
  response.keep_alive(keep_alive);
  response.prepare_payload();
  auto [written, size] = co_await http::async_write(stream, response, use_tuple);
  error = written;
}

// Answers a request head that cannot be read as HTTP, then closes.
asio::awaitable<void> refuse_malformed(beast::tcp_stream& stream, const beast::error_code& reason) {
  http::response<http::string_body> response{reason == http::error::header_limit
                                                 ? http::status::request_header_fields_too_large
                                                 : http::status::bad_request,
                                             11};
  response.set(http::field::content_type, "application/json");
  response.body() = reason == http::error::header_limit ? R"({"error":"request head too large"})"
                                                        : R"({"error":"malformed request"})";
  response.keep_alive(false);
  response.prepare_payload();
  stream.expires_after(std::chrono::seconds(5));
  co_await http::async_write(stream, response, use_tuple);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// Whether a failed head read means the bytes were not HTTP (answered 400), rather than the connection
// ending or a deadline passing (closed silently).
bool is_malformed_head(const beast::error_code& error) {
  return error.category() == http::make_error_code(http::error::bad_method).category() &&
         error != http::error::end_of_stream && error != http::error::partial_message;
}

// gcc gives a coroutine's frame type linkage, and warns when the frame holds a lambda across a suspension
// (seen where this file is part of a unity batch); the frame is the compiler's own, so nothing leaks.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
asio::awaitable<void> serve_connection(Service::Impl& impl, tcp::socket socket) {
  beast::tcp_stream stream(std::move(socket));
  std::optional<SocketRegistration> registration(std::in_place, impl, stream.socket());
  beast::error_code unknown_peer;
  const auto peer = stream.socket().remote_endpoint(unknown_peer);
  const std::string remote_address = unknown_peer ? std::string() : peer.address().to_string();
  beast::flat_buffer buffer;
  for (;;) {
    http::request_parser<http::string_body> parser;
    parser.header_limit(64 * 1024);
    // The parser would hold a declared length against its default 1 MiB limit while it reads the head;
    // the limit of the route is set, and a declared length refused, once the target is known.
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // An idle kept-alive connection may wait for its next request up to the idle deadline; once a request
    // begins, its whole head must arrive within the header deadline (a client trickling bytes is cut off).
    if (buffer.size() == 0) {
      stream.expires_after(impl.options.idle_timeout);
      auto [waited, got] = co_await stream.async_read_some(buffer.prepare(64 * 1024), use_tuple);
      if (waited) co_return;
      buffer.commit(got);
    }
    stream.expires_after(impl.options.header_timeout);
    auto [error, size] = co_await http::async_read_header(stream, buffer, parser, use_tuple);
    if (error) {
      if (is_malformed_head(error)) co_await refuse_malformed(stream, error);
      co_return;
    }
    stream.expires_after(impl.options.body_timeout);
    const std::size_t limit = body_limit_for(impl, parser.get().target());
    parser.body_limit(limit);
    const auto declared = parser.content_length();
    if (declared && *declared > limit) {
      impl.recorder.add(record_of(parser.get(), true));
      co_await refuse_oversized(stream, parser.get().version());
      co_return;
    }
    if (beast::iequals(parser.get()[http::field::expect], "100-continue")) {
      http::response<http::empty_body> go_on{http::status::continue_, parser.get().version()};
      std::tie(error, size) = co_await http::async_write(stream, go_on, use_tuple);
      if (error) co_return;
    }
    std::tie(error, size) = co_await http::async_read(stream, buffer, parser, use_tuple);
    if (error == http::error::body_limit) {
      impl.recorder.add(record_of(parser.get(), impl.recorder.keeps_records()));
      co_await refuse_oversized(stream, parser.get().version());
      co_return;
    }
    if (error) co_return;
    // The handlers and the WebSocket keep their own time; the answer is written under the body deadline.
    auto request = parser.release();
    if (beast::websocket::is_upgrade(request)) {
      RecordedRequest recorded = record_of(request, true);
      impl.recorder.add(recorded);
      if (const auto fault = text_fault(recorded)) {
        co_await write_response(stream, error_response(400, *fault), request.version(), false, error);
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        co_return;
      }
      stream.expires_never();
      registration.reset();
      co_await serve_upgrade(impl, std::move(stream), std::move(request), std::move(recorded));
      co_return;
    }
    stream.expires_never();
    // Recording, routing and the handler run on workers: a large body is parsed, hashed and stored there
    // while this thread goes on serving every other connection.
    RoutedRequest routed = co_await impl.on_workers([&] { return route_request(impl, request, remote_address); });
    const auto response = co_await answer(impl, routed, stream);
    if (!response) co_return;
    const bool keep_alive = request.keep_alive() && !routed.close_after;
    stream.expires_after(impl.options.body_timeout);
    co_await write_response(stream, *response, request.version(), keep_alive, error);
    if (error || !keep_alive) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
      co_return;
    }
  }
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void start_accepting(Service::Impl& impl) {
  asio::co_spawn(
      impl.io,
      [&impl]() -> asio::awaitable<void> {
        bool out_of_descriptors = false;
        for (;;) {
          auto [error, socket] = co_await impl.acceptor.async_accept(use_tuple);
          if (error) {
            if (!impl.acceptor.is_open()) co_return;
            // Out of file descriptors the pending connection stays queued and every accept fails at once:
            // retrying at once would spin. Wait for connections to end, and say so once per episode.
            if (error == asio::error::no_descriptors || error == asio::error::no_buffer_space ||
                error == asio::error::no_memory || error.value() == ENFILE) {
              if (!out_of_descriptors) {
                quillmere::utils::logger(log_target).warn("accepting connections failed: {}; retrying every 100 ms",
                                                          error.message());
                out_of_descriptors = true;
              }
              asio::steady_timer pause(impl.io, std::chrono::milliseconds(100));
              co_await pause.async_wait(use_tuple);
            }
            continue;
          }
          if (out_of_descriptors) {
            quillmere::utils::logger(log_target).info("accepting connections again");
            out_of_descriptors = false;
          }
          asio::co_spawn(impl.io, serve_connection(impl, std::move(socket)), [](std::exception_ptr failure) {
            if (!failure) return;
            try {
              std::rethrow_exception(failure);
            } catch (const std::exception& error) {
              quillmere::utils::logger(log_target).warn("connection ended: {}", error.what());
            }
          });
        }
      },
      asio::detached);
}

}  // namespace kavelo::local_service
