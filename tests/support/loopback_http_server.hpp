#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace kavelo::testing {

// What the server does with one request.
struct HttpReply {
  enum class Kind {
    Respond,            // a complete response
    TruncatedBody,      // the head declares more body bytes than are sent, then the connection closes
    CloseWithoutReply,  // the connection closes before any response byte
    Stall,              // nothing is sent until the server stops
  };
  Kind kind = Kind::Respond;
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::size_t declared_length = 0;  // TruncatedBody only
  bool stall_after_sending = false;  // keep the connection open and silent after what was sent

  static HttpReply ok(std::string body);
  static HttpReply with_status(int status, std::string reason, std::string body = {});
  static HttpReply redirect(std::string location);
  static HttpReply truncated(std::string body, std::size_t declared_length);
  static HttpReply close_without_reply();
  static HttpReply stall();
};

struct SeenRequest {
  std::string method;
  std::string target;  // path and query as sent
  std::vector<std::pair<std::string, std::string>> headers;
};

// A small HTTP/1.1 server on 127.0.0.1 at an ephemeral port, one request per connection, for tests of
// HTTP clients. It counts what it receives; the handler decides each reply (index counts from 0).
class LoopbackHttpServer {
 public:
  using Handler = std::function<HttpReply(const SeenRequest& request, std::size_t index)>;

  explicit LoopbackHttpServer(Handler handler);
  ~LoopbackHttpServer();
  LoopbackHttpServer(const LoopbackHttpServer&) = delete;
  LoopbackHttpServer& operator=(const LoopbackHttpServer&) = delete;

  std::uint16_t port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by the target ("/a.png?x=1").
  std::string url(std::string_view target) const;

  std::size_t request_count() const;
  std::size_t connection_count() const;
  std::vector<SeenRequest> requests() const;

 private:
  void accept_loop();
  void serve(int connection);
  bool wait_readable(int fd) const;

  Handler handler_;
  int listener_ = -1;
  int wake_pipe_[2] = {-1, -1};
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  mutable std::mutex mutex_;
  std::vector<std::thread> workers_;
  std::vector<SeenRequest> requests_;
  std::size_t connections_ = 0;
};

// A port on 127.0.0.1 where nothing listens: bound to find a free one, then released.
std::uint16_t refused_port();

}  // namespace kavelo::testing
