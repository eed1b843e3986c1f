/*
 * Waits on a loopback TCP socket for the browser's OAuth redirect and turns it into an
 * authorization code or an error text. The listener is opened first, its port is read for building
 * the redirect address, and it is then moved into the receive loop. That loop polls the listener
 * together with the accepted connections until a deadline. The first connection that delivers
 * bytes ends it: the request line is parsed, the page is sent, and the state is checked before the
 * code.
 */
#include "quillmere/client/oauth/loopback_redirect.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <optional>
#include <system_error>
#include <vector>

#include <openssl/crypto.h>

#include "quillmere/utils/text.hpp"
#include "quillmere/utils/utf8.hpp"

namespace quillmere::client {

namespace {

using Clock = std::chrono::steady_clock;

// A request is read with one recv of at most this many bytes; whatever follows is not looked at.
constexpr std::size_t kRequestReadLimit = 4096;
constexpr int kBacklog = 128;

constexpr std::string_view kPageBody =
    "<!doctype html><meta charset=utf-8><body style=\"font-family:-apple-system,sans-serif;padding:48px;"
    "text-align:center;color:#333\"><h3>Готово</h3><p>Можно вернуться в приложение и закрыть эту вкладку.</p>"
    "</body>";

const std::string& response_bytes() {
  // Content-Length counts bytes, not letters, and size() gives exactly that for the UTF-8 page.
  // The string is built once, on first use.
  static const std::string response = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                                      std::to_string(kPageBody.size()) + "\r\nConnection: close\r\n\r\n" +
                                      std::string(kPageBody);
  return response;
}

std::string system_error_text(int error) { return std::system_category().message(error); }

// Closes a descriptor once, whatever path the receiver leaves by.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd) {}
  // The source is left with -1, so its destructor closes nothing and the descriptor keeps one
  // owner.
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd_ = other.fd_;
      other.fd_ = -1;
    }
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

bool set_blocking(int fd, bool blocking) {
  const int flags = ::fcntl(fd, F_GETFL, 0);
  if (flags < 0) return false;
  // Only O_NONBLOCK changes; the other status flags are written back as they were read.
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return ::fcntl(fd, F_SETFL, wanted) == 0;
}

// The byte a "%" escape stands for: two hexadecimal digits, or "+" and one digit; none for anything else.
std::optional<unsigned char> escape_value(unsigned char first, unsigned char second) {
  const int low = utils::hex_digit_value(static_cast<char>(second));
  if (low < 0) return std::nullopt;
  // With "%2F" the result is 2 * 16 + 15 = 47, a slash; with "%+A" it is 10.
  if (first == '+') return static_cast<unsigned char>(low);
  const int high = utils::hex_digit_value(static_cast<char>(first));
  if (high < 0) return std::nullopt;
  return static_cast<unsigned char>(high * 16 + low);
}

// The request line: up to the first line feed, without a carriage return at its end.
std::string_view request_line(std::string_view request) {
  // Without a line feed find gives npos, and substr then takes the whole request as the line.
  std::string_view line = request.substr(0, request.find('\n'));
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

// The second word of the line, words being runs of anything but white space.
std::string_view request_target(std::string_view line) {
  std::size_t at = 0;
  // For "GET /?code=a HTTP/1.1" the first pass skips "GET" and the second returns "/?code=a". A
  // line with a single word gives an empty view.
  for (int word = 0; word < 2; ++word) {
    while (at < line.size() && utils::is_ascii_white_space(line[at])) ++at;
    const std::size_t start = at;
    while (at < line.size() && !utils::is_ascii_white_space(line[at])) ++at;
    if (word == 1) return line.substr(start, at - start);
  }
  return {};
}

struct RedirectQuery {
  // Unset means the parameter was absent; "code=" and a bare "code" both set an empty string.
  std::optional<std::string> code;
  std::optional<std::string> state;
};

// Splits the part after "?" at each "&". Names are compared as sent, without decoding, and a
// repeated name overwrites the earlier value: "/?code=a&code=b" leaves "b".
RedirectQuery parse_query(std::string_view target) {
  RedirectQuery query;
  const std::size_t mark = target.find('?');
  if (mark == std::string_view::npos) return query;
  std::string_view rest = target.substr(mark + 1);
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    const std::size_t equals = piece.find('=');
    const std::string_view name = piece.substr(0, equals);
    const std::string_view value = equals == std::string_view::npos ? std::string_view{} : piece.substr(equals + 1);
    if (name == "code") query.code = url_decode_component(value);
    if (name == "state") query.state = url_decode_component(value);
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return query;
}

// The sizes must be compared first, because CRYPTO_memcmp reads expected.size() bytes from both
// sides. Its running time does not depend on where the bytes differ.
bool same_state(const std::string& received, std::string_view expected) {
  return received.size() == expected.size() && CRYPTO_memcmp(received.data(), expected.data(), expected.size()) == 0;
}

// The state is judged first, so a redirect with a wrong state reports the mismatch even when its
// code is missing too.
std::expected<std::string, std::string> decide(const RedirectQuery& query, std::string_view expected_state) {
  if (!query.state || !same_state(*query.state, expected_state)) {
    return std::unexpected(std::string("OAuth state mismatch"));
  }
  if (!query.code) return std::unexpected(std::string("no code in redirect"));
  return *query.code;
}

void send_page(int fd) {
  const std::string& page = response_bytes();
  std::size_t sent = 0;
  while (sent < page.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise SIGPIPE
    // could end the process. A partial send continues from the sent offset.
    const ssize_t n = ::send(fd, page.data() + sent, page.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away; the result stands regardless
    sent += static_cast<std::size_t>(n);
  }
}

// The connection that sent the request: answered, then judged.
std::expected<std::string, std::string> answer_request(const OwnedFd& connection, std::string_view bytes,
                                                       std::string_view expected_state) {
  // The target is a view into this string, so it has to stay alive until parse_query has copied
  // the values out.
  const std::string request = utils::utf8_lossy(bytes);
  const RedirectQuery query = parse_query(request_target(request_line(request)));
  send_page(connection.get());
  return decide(query, expected_state);
}

int poll_timeout_ms(Clock::time_point deadline) {
  // Rounding up keeps the last fraction of a millisecond from becoming 0, which would make the
  // loop spin until the deadline. The clamp stops a negative value, which poll takes as no
  // timeout, and a wait above 60 seconds simply goes another round.
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 60'000));
}

// These errors concern one interrupted call or one lost connection, not the listener, so accepting
// goes on.
bool is_retry_accept_error(int error) { return error == EINTR || error == ECONNABORTED || error == EPROTO; }

}  // namespace

LoopbackListener& LoopbackListener::operator=(LoopbackListener&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before it is overwritten, or it would leak.
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

LoopbackListener::~LoopbackListener() { close(); }

void LoopbackListener::close() {
  if (fd_ >= 0) ::close(fd_);
  // Resetting to -1 lets close() be called again, as the destructor does after an explicit close
  // or a move.
  fd_ = -1;
}

std::expected<LoopbackListener, std::string> LoopbackListener::open() {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return std::unexpected(system_error_text(errno));
  // From here the listener owns the socket, so a failed bind or listen closes it on return. The
  // error text is built from errno before that happens.
  LoopbackListener listener(fd);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  // Port 0 lets the kernel pick a free port, which port() reads back.
  address.sin_port = 0;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, kBacklog) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  return listener;
}

std::expected<std::uint16_t, std::string> LoopbackListener::port() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    return std::unexpected(system_error_text(errno));
  }
  // The kernel reports the port in network byte order.
  return ntohs(address.sin_port);
}

// Taking the listener by value ties the socket to this call: it is closed on every return, with a
// code or an error.
std::expected<std::string, std::string> receive_oauth_redirect(LoopbackListener listener,
                                                               std::string_view expected_state, RedirectWait wait) {
  const Clock::time_point deadline = Clock::now() + wait.limit;
  // The accept loop below runs until the queue is empty; on a blocking listener its last accept
  // would hang past the deadline.
  if (!set_blocking(listener.native_handle(), false)) return std::unexpected(system_error_text(errno));
  // Accepted connections that have not sent anything yet, watched together with the listener so that a
  // silent one cannot hold the receiver past its deadline nor keep the real redirect from being read.
  std::vector<OwnedFd> waiting;
  std::vector<pollfd> watched;
  std::array<char, kRequestReadLimit> buffer{};
  while (true) {
    if (Clock::now() >= deadline) return std::unexpected(std::string("Время ожидания входа истекло"));
    // Slot 0 is the listener and waiting[i] sits in slot i + 1. The list is rebuilt each round
    // because the connections change.
    watched.assign(1, pollfd{listener.native_handle(), POLLIN, 0});
    for (const OwnedFd& connection : waiting) watched.push_back(pollfd{connection.get(), POLLIN, 0});
    const int ready = ::poll(watched.data(), watched.size(), poll_timeout_ms(deadline));
    if (ready < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(system_error_text(errno));
    }
    // Connections first, in the order they came: the first one with bytes decides.
    std::vector<OwnedFd> still_waiting;
    for (std::size_t i = 0; i < waiting.size(); ++i) {
      // Any event counts, including a hang-up or an error without POLLIN; recv then tells which
      // case it is.
      if (watched[i + 1].revents == 0) {
        still_waiting.push_back(std::move(waiting[i]));
        continue;
      }
      const ssize_t n = ::recv(waiting[i].get(), buffer.data(), buffer.size(), 0);
      if (n > 0) {
        return answer_request(waiting[i], std::string_view(buffer.data(), static_cast<std::size_t>(n)), expected_state);
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
        still_waiting.push_back(std::move(waiting[i]));
        continue;
      }
      // Closed (or reset) without a byte: a speculative connection, dropped without a page.
      if (n == 0 || errno == ECONNRESET) continue;
      return std::unexpected(system_error_text(errno));
    }
    // Replacing the vector destroys the old elements, which closes the dropped connections; the
    // moved ones hold -1 by now.
    waiting = std::move(still_waiting);
    if ((watched[0].revents & POLLIN) == 0) continue;
    // Takes every pending connection. They have no slot in this round's poll results, so they are
    // first read after the next poll.
    while (true) {
      const int accepted = ::accept4(listener.native_handle(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (accepted >= 0) {
        waiting.emplace_back(accepted);
        continue;
      }
      if (errno == EAGAIN || errno == EWOULDBLOCK) break;
      if (is_retry_accept_error(errno)) continue;
      return std::unexpected(system_error_text(errno));
    }
  }
}

// Decodes "a+b%2Fc" to "a b/c". A "%" without two characters after it, or with ones that form no
// escape, stays as it is, and the text after it is read normally.
std::string url_decode_component(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < text.size()) {
      const auto value = escape_value(static_cast<unsigned char>(text[i + 1]), static_cast<unsigned char>(text[i + 2]));
      if (value) {
        bytes += static_cast<char>(*value);
        // Skips the two characters of the escape; the loop's own increment passes the "%".
        i += 2;
      } else {
        bytes += '%';
      }
    } else {
      bytes += static_cast<char>(c);
    }
  }
  // Escapes can produce bytes that are not valid UTF-8, so the repair has to come after decoding.
  return utils::utf8_lossy(bytes);
}

std::string_view oauth_redirect_response() { return response_bytes(); }

}  // namespace quillmere::client
