#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

// The browser's side of Google sign-in ends with one redirect to a listener on this machine's loopback
// address; this receives it.
namespace quillmere::client {

// A TCP listener on 127.0.0.1 with a port the system chose, closed when the value goes away.
class LoopbackListener {
 public:
  // Binds 127.0.0.1:0 with a backlog of 128; the system's error text on failure.
  static std::expected<LoopbackListener, std::string> open();

  LoopbackListener(LoopbackListener&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  LoopbackListener& operator=(LoopbackListener&& other) noexcept;
  LoopbackListener(const LoopbackListener&) = delete;
  LoopbackListener& operator=(const LoopbackListener&) = delete;
  ~LoopbackListener();

  // The port the system gave the listener; the system's error text when it cannot be read.
  std::expected<std::uint16_t, std::string> port() const;
  int native_handle() const { return fd_; }
  void close();

 private:
  explicit LoopbackListener(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// How long the receiver waits for the browser: the whole wait is bounded by `limit`, counted from the
// receiver's start. Tests shorten it.
struct RedirectWait {
  std::chrono::milliseconds limit{180'000};
};

// Waits for the browser's redirect and answers it with the page that sends the user back to the
// application. Connections that close without sending anything (browsers open such speculative ones) are
// dropped unanswered; the first connection that sends bytes decides: one read of at most 4096 bytes is the
// request. Yields the URL-decoded "code" of the request's query, or "OAuth state mismatch" when its
// "state" is missing or differs from `expected_state`, "no code in redirect" when the code is missing,
// "Время ожидания входа истекло" when nothing decided in time, or the system's error text. The listener
// and every connection are closed on return.
std::expected<std::string, std::string> receive_oauth_redirect(LoopbackListener listener,
                                                               std::string_view expected_state, RedirectWait wait = {});

// One query component decoded: "+" is a blank, "%" with two hexadecimal digits (or "+" and one digit) is
// that byte, any other "%" stays; invalid UTF-8 in the result becomes U+FFFD.
std::string url_decode_component(std::string_view text);

// The whole HTTP response the browser gets, head and body.
std::string_view oauth_redirect_response();

}  // namespace quillmere::client
