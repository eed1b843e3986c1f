#include "local_service/wire_client.hpp"

#include <sys/socket.h>
#include <sys/time.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>

namespace kavelo::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

void set_read_timeout(tcp::socket& socket) {
  timeval timeout{5, 0};
  setsockopt(socket.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
}

tcp::socket connect_socket(asio::io_context& io, std::uint16_t port) {
  tcp::socket socket(io);
  socket.connect(tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  set_read_timeout(socket);
  return socket;
}

}  // namespace

std::optional<std::string> WireResponse::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    // HTTP field names ignore case; the first match wins.
    if (beast::iequals(key, name)) return value;
  }
  return std::nullopt;
}

std::vector<std::string> WireResponse::headers_named(const std::string& name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) values.push_back(value);
  }
  return values;
}

WireResponse http_request(std::uint16_t port, const std::string& method, const std::string& target,
                          std::vector<std::pair<std::string, std::string>> headers, std::string body) {
  asio::io_context io;
  tcp::socket socket = connect_socket(io, port);
  http::request<http::string_body> request{http::string_to_verb(method), target, 11};
  request.set(http::field::host, "127.0.0.1:" + std::to_string(port));
  // insert keeps repeated names as separate fields, where set would replace the earlier one.
  for (const auto& [name, value] : headers) request.insert(name, value);
  request.body() = std::move(body);
  request.keep_alive(false);
  // Has to follow the body, since it derives Content-Length from it.
  request.prepare_payload();
  beast::error_code error;
  http::write(socket, request, error);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Raised above Beast's default limit so that large downloads can be read whole.
  parser.body_limit(256 * 1024 * 1024);
  // An answer to HEAD may state a Content-Length but carries no body; without the skip the parser
  // would wait for one.
  if (method == "HEAD") parser.skip(true);
  http::read(socket, buffer, parser, error);
  WireResponse response;
  // Without a complete header the default response is returned. An error after the header keeps
  // the status and whatever part of the body arrived.
  if (error && !parser.is_header_done()) return response;
  response.status = static_cast<int>(parser.get().result_int());
  for (const auto& field : parser.get()) {
    response.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  response.body = parser.get().body();
  return response;
}

// Returns the Content-Type value first and the body second. The boundary is fixed, so the bytes
// must not contain it.
std::pair<std::string, std::string> multipart_body(const std::string& field, const std::string& file_name,
                                                   const std::string& content_type, const std::string& bytes) {
  const std::string boundary = "----kavelo-test-boundary";
  std::string body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field + "\"; filename=\"" +
                     file_name + "\"\r\nContent-Type: " + content_type + "\r\n\r\n" + bytes + "\r\n--" + boundary +
                     "--\r\n";
  return {"multipart/form-data; boundary=" + boundary, std::move(body)};
}

// io is declared before stream because the stream uses it: it is built first and destroyed last.
struct WireSocket::Impl {
  asio::io_context io;
  websocket::stream<tcp::socket> stream{io};
  beast::flat_buffer buffer;
  bool closed = false;
  bool pinged = false;
  std::string ping_payload;
};

WireSocket::WireSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Drops the TCP connection without a WebSocket close handshake, so the peer sees a client that
// vanished.
WireSocket::~WireSocket() {
  beast::error_code ignored;
  impl_->stream.next_layer().close(ignored);
}

std::unique_ptr<WireSocket> WireSocket::connect(std::uint16_t port, const std::string& target,
                                                const std::optional<std::string>& token, int* refused_status) {
  auto impl = std::make_unique<Impl>();
  impl->stream.next_layer() = connect_socket(impl->io, port);
  impl->stream.set_option(websocket::stream_base::decorator([token](websocket::request_type& request) {
    if (token) request.set(http::field::authorization, "Bearer " + *token);
  }));
  // The raw pointer stays valid because only ownership of the Impl moves into the WireSocket; the
  // object keeps its address. The callback runs during reads, so a ping is noticed only while one
  // is under way.
  impl->stream.control_callback([raw = impl.get()](websocket::frame_type kind, beast::string_view payload) {
    if (kind == websocket::frame_type::ping) {
      raw->pinged = true;
      raw->ping_payload = std::string(payload);
    }
  });
  websocket::response_type response;
  beast::error_code error;
  impl->stream.handshake(response, "127.0.0.1:" + std::to_string(port), target, error);
  if (error) {
    if (refused_status) *refused_status = static_cast<int>(response.result_int());
    return nullptr;
  }
  return std::unique_ptr<WireSocket>(new WireSocket(std::move(impl)));
}

void WireSocket::send_text(const std::string& text) {
  impl_->stream.text(true);
  beast::error_code error;
  impl_->stream.write(asio::buffer(text), error);
}

std::optional<WireSocket::Frame> WireSocket::read() {
  // async_read appends, so the last frame has to be cleared first.
  impl_->buffer.clear();
  // Asynchronous under a deadline: a frame that never comes fails the test instead of hanging it.
  std::optional<beast::error_code> outcome;
  impl_->stream.async_read(impl_->buffer, [&outcome](beast::error_code error, std::size_t) { outcome = error; });
  // An io_context that ran out of work stays stopped, and run_for would return at once without
  // this.
  impl_->io.restart();
  impl_->io.run_for(std::chrono::seconds(5));
  if (!outcome) {
    beast::error_code ignored;
    // Closing cancels the pending read, and run() then lets its handler finish while outcome,
    // which it holds by reference, still exists. After such a timeout the socket is of no further
    // use.
    impl_->stream.next_layer().close(ignored);
    impl_->io.restart();
    impl_->io.run();
    impl_->closed = false;
    return std::nullopt;
  }
  const beast::error_code error = *outcome;
  if (error) {
    impl_->closed = error == websocket::error::closed;
    return std::nullopt;
  }
  return Frame{impl_->stream.got_text(), beast::buffers_to_string(impl_->buffer.data())};
}

// The five seconds apply to each frame, so a steady flow of other messages prolongs the wait.
std::optional<std::string> WireSocket::read_type(const std::string& type) {
  while (auto frame = read()) {
    if (!frame->text) continue;
    // Text that is not JSON gives a discarded value instead of an exception and is passed over.
    const auto message = nlohmann::json::parse(frame->data, nullptr, false);
    if (message.is_object() && message.value("type", "") == type) return frame->data;
  }
  return std::nullopt;
}

bool WireSocket::last_read_was_close() const { return impl_->closed; }
bool WireSocket::saw_ping() const { return impl_->pinged; }
std::string WireSocket::last_ping_payload() const { return impl_->ping_payload; }

}  // namespace kavelo::testing
