/*
 * Drives the OAuth redirect receiver over real loopback sockets, and checks the listener, the
 * percent-decoder and the PKCE helpers directly. In the redirect tests the receiver runs on a
 * background thread with its own listener, while the test thread plays the browser through a raw
 * socket. Bytes go in by that socket, and two things come out: the page read back from the socket
 * and the code or error text held by a future. A test that checks a page reads it until the
 * connection closes and then collects the future.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "quillmere/client/oauth/loopback_redirect.hpp"
#include "quillmere/client/oauth/pkce.hpp"

namespace {

namespace client = quillmere::client;
using namespace std::chrono_literals;
using Result = std::expected<std::string, std::string>;

// The state handed to every receiver started here. A request is accepted when its state parameter
// equals this after decoding.
constexpr std::string_view kState = "st-123";

// A plain TCP client of the receiver, as a browser would be.
class RawClient {
 public:
  // A failed connect is recorded, not reported, because one test expects the refusal.
  explicit RawClient(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  }
  // Two copies would close the same descriptor twice.
  RawClient(const RawClient&) = delete;
  RawClient& operator=(const RawClient&) = delete;
  ~RawClient() { close(); }

  bool connected() const { return connected_; }
  // MSG_NOSIGNAL turns a write to a closed connection into an error return; without it SIGPIPE
  // would end the whole test process. A failed ASSERT leaves this function, not the calling test.
  void send(std::string_view bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
  }
  // Everything until the receiver closes the connection.
  std::string read_all() const {
    // The page may arrive in several pieces. Zero (closed) and a negative value (error) both end
    // the loop, so a reset connection looks like a short or empty page.
    std::string text;
    char buffer[1024];
    ssize_t n = 0;
    while ((n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    return text;
  }
  void close() {
    // Resetting to -1 lets a test close early and the destructor run afterwards without closing a
    // reused descriptor.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool connected_ = false;
};

// The future comes from std::async, so destroying it blocks until the receiver has finished. A
// test that leaves early can therefore wait as long as the receiver's limit.
struct RedirectReceiver {
  std::uint16_t port = 0;
  std::future<Result> result;
};

// The listener is opened on the calling thread, so its port can be read before ownership moves to
// the background thread.
RedirectReceiver start_receiver(client::RedirectWait wait = {std::chrono::milliseconds(10'000)}) {
  auto listener = client::LoopbackListener::open();
  EXPECT_TRUE(listener.has_value());
  RedirectReceiver receiver;
  receiver.port = listener->port().value();
  // launch::async is required: a deferred call would start at get(), and a browser reading its
  // page first would wait forever. The lambda is mutable because it moves the captured listener
  // on.
  receiver.result = std::async(std::launch::async, [listener = std::move(*listener), wait]() mutable {
    return client::receive_oauth_redirect(std::move(listener), kState, wait);
  });
  return receiver;
}

// The target goes in as it is, so callers must percent-encode it themselves.
std::string get_line(std::string_view target) {
  return "GET " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// Sends one request and returns what the receiver decided and the page the client got.
std::pair<Result, std::string> redirect(std::string_view request) {
  RedirectReceiver receiver = start_receiver();
  RawClient browser(receiver.port);
  EXPECT_TRUE(browser.connected());
  browser.send(request);
  // The client still holds its side open here, so the receiver has to answer from the bytes it was
  // sent and cannot rely on seeing the end of the stream.
  std::string page = browser.read_all();
  return {receiver.result.get(), std::move(page)};
}

// The state is checked before the code: "/" lacks both and reports the mismatch, while an error
// redirect with the right state reports the missing code. Comparison follows decoding, so st%2D123
// matches st-123, and it covers the whole value, so st-1234 does not.
TEST(OAuthRedirect, QueriesYieldTheDecodedCodeOrTheirError) {
  const struct {
    const char* name;
    std::string target;
    Result expected;
  } cases[] = {
      {"state then code", "/?state=st-123&code=a%2Fb", "a/b"},
      {"code then state", "/?code=a%2Fb&state=st-123", "a/b"},
      {"other parameters between", "/?code=a%2Fb&scope=openid%20email&authuser=0&prompt=consent&state=st-123", "a/b"},
      {"repeated code: the last wins", "/?code=first&state=st-123&code=second", "second"},
      {"empty code counts as received", "/?state=st-123&code=", ""},
      {"error redirect without code", "/?error=access_denied&state=st-123",
       std::unexpected(std::string("no code in redirect"))},
      {"wrong state", "/?state=other&code=abc", std::unexpected(std::string("OAuth state mismatch"))},
      {"state with a longer tail", "/?state=st-1234&code=abc", std::unexpected(std::string("OAuth state mismatch"))},
      {"no state", "/?code=abc", std::unexpected(std::string("OAuth state mismatch"))},
      {"names are case-sensitive", "/?STATE=st-123&Code=abc", std::unexpected(std::string("OAuth state mismatch"))},
      {"no query", "/", std::unexpected(std::string("OAuth state mismatch"))},
      {"encoded state", "/?state=st%2D123&code=x", "x"},
  };
  // The page is the same for accepted and refused redirects; the outcome shows in the result
  // alone.
  for (const auto& row : cases) {
    const auto [result, page] = redirect(get_line(row.target));
    EXPECT_EQ(result, row.expected) << row.name;
    EXPECT_EQ(page, client::oauth_redirect_response()) << row.name;
  }
}

TEST(OAuthRedirect, PageIsTheFixedResponseByteForByte) {
  const std::string body =
      "<!doctype html><meta charset=utf-8><body style=\"font-family:-apple-system,sans-serif;padding:48px;"
      "text-align:center;color:#333\"><h3>Готово</h3><p>Можно вернуться в приложение и закрыть эту вкладку.</p></body>";
  // The size is in bytes, and each Cyrillic letter takes two in UTF-8. Changing the text means
  // changing this number and the Content-Length below together.
  ASSERT_EQ(body.size(), 257U);
  const std::string expected =
      "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: 257\r\nConnection: close\r\n\r\n" +
      body;
  EXPECT_EQ(client::oauth_redirect_response(), expected);
  EXPECT_EQ(redirect("garbage without a line end").second, expected);
}

// In the first request the state is complete but "co" is not the name "code". In the second "sta"
// is not "state", so the complete code before it does not help.
TEST(OAuthRedirect, PartialRequestLineIsParsedAsFarAsItCame) {
  EXPECT_EQ(redirect("GET /?state=st-123&co").first, std::unexpected(std::string("no code in redirect")));
  EXPECT_EQ(redirect("GET /?code=abc&sta").first, std::unexpected(std::string("OAuth state mismatch")));
}

// Raw invalid bytes in another parameter leave the code alone. An escape that decodes to an
// invalid byte, as %FF does, becomes U+FFFD, which is EF BF BD in UTF-8.
TEST(OAuthRedirect, InvalidUtf8InTheRequestDoesNotBreakTheCode) {
  EXPECT_EQ(redirect("GET /?state=st-123&code=ok&x=\xFF\xFE HTTP/1.1\r\n\r\n").first, "ok");
  EXPECT_EQ(redirect(get_line("/?state=st-123&code=%FF")).first, "\xEF\xBF\xBD");
}

TEST(OAuthRedirect, EmptyConnectionIsDroppedAndTheNextOneDecides) {
  RedirectReceiver receiver = start_receiver();
  {
    RawClient speculative(receiver.port);
    ASSERT_TRUE(speculative.connected());
    speculative.close();
  }
  RawClient silent(receiver.port);  // stays open and says nothing
  ASSERT_TRUE(silent.connected());
  // Gives the receiver time to meet the closed and the silent connection before the browser
  // arrives, so the silent one is really in the way.
  std::this_thread::sleep_for(50ms);
  RawClient browser(receiver.port);
  browser.send(get_line("/?state=st-123&code=real"));
  EXPECT_EQ(browser.read_all(), client::oauth_redirect_response());
  EXPECT_EQ(receiver.result.get(), "real");
  EXPECT_EQ(silent.read_all(), "");  // closed by the receiver without a page
}

TEST(OAuthRedirect, NoConnectionEndsAtTheLimit) {
  // The clock starts before the receiver does, so thread start-up counts towards the 120 ms of
  // slack, and the lower bound shows the wait was not cut short.
  const auto started = std::chrono::steady_clock::now();
  RedirectReceiver receiver = start_receiver({300ms});
  EXPECT_EQ(receiver.result.get(), std::unexpected(std::string("Время ожидания входа истекло")));
  const auto waited = std::chrono::steady_clock::now() - started;
  EXPECT_GE(waited, 300ms);
  EXPECT_LE(waited, 300ms + 120ms);
}

TEST(OAuthRedirect, SilentConnectionEndsAtTheLimit) {
  const auto started = std::chrono::steady_clock::now();
  RedirectReceiver receiver = start_receiver({300ms});
  // Connecting without sending anything must not extend the limit.
  RawClient silent(receiver.port);
  ASSERT_TRUE(silent.connected());
  EXPECT_EQ(receiver.result.get(), std::unexpected(std::string("Время ожидания входа истекло")));
  EXPECT_LE(std::chrono::steady_clock::now() - started, 300ms + 120ms);
  EXPECT_EQ(silent.read_all(), "");
}

TEST(OAuthRedirect, ListenerIsClosedWhenTheReceiverEnds) {
  RedirectReceiver receiver = start_receiver({100ms});
  // Waiting for the result first matters: until the receiver has ended, the port may still accept
  // the late client.
  ASSERT_FALSE(receiver.result.get().has_value());
  RawClient late(receiver.port);
  EXPECT_FALSE(late.connected());
}

TEST(LoopbackListener, BindsTheLoopbackAddressOnASystemPort) {
  auto listener = client::LoopbackListener::open();
  ASSERT_TRUE(listener.has_value());
  sockaddr_in address{};
  socklen_t length = sizeof address;
  // Asks the kernel for the bound address, so port() is compared with an independent source. The
  // kernel reports the port in network byte order, hence ntohs.
  ASSERT_EQ(::getsockname(listener->native_handle(), reinterpret_cast<sockaddr*>(&address), &length), 0);
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
  EXPECT_STREQ(text, "127.0.0.1");
  EXPECT_NE(ntohs(address.sin_port), 0);
  EXPECT_EQ(listener->port(), ntohs(address.sin_port));
}

// A plus sign is a space except right after a percent sign, where it is read as a number's sign:
// "%+a" gives the byte 0x0A. In "%%41" the first percent sign has no valid digits and stays, then
// %41 gives "A". A lone lead byte such as %C3 becomes U+FFFD.
TEST(UrlDecodeComponent, DecodesEscapesAndKeepsMalformedOnes) {
  const struct {
    std::string in;
    std::string out;
  } cases[] = {
      {"%2f%2F", "//"},
      {"%", "%"},
      {"%G1", "%G1"},
      {"%+a", "\x0A"},
      {"%+F", "\x0F"},
      {"a+b%20c", "a b c"},
      {"100%", "100%"},
      {"%zz", "%zz"},
      {"%4", "%4"},
      {"%%41", "%A"},
      {"%E2%9C%93", "\xE2\x9C\x93"},
      {"%C3", "\xEF\xBF\xBD"},
      {"%2", "%2"},
  };
  for (const auto& row : cases) EXPECT_EQ(client::url_decode_component(row.in), row.out) << row.in;
}

TEST(Pkce, Rfc7636ExampleChallenge) {
  EXPECT_EQ(client::code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

// 43 characters is the shortest verifier RFC 7636 allows, and the alphabet is unpadded base64url,
// so the value needs no escaping in a URL. A set size of 1000 shows that no verifier repeated.
TEST(Pkce, VerifiersAndStatesAreDistinctAnd43UrlSafeCharacters) {
  std::set<std::string> seen;
  for (int i = 0; i < 1000; ++i) {
    const std::string verifier = client::new_code_verifier();
    EXPECT_EQ(verifier.size(), 43U);
    EXPECT_EQ(verifier.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    seen.insert(verifier);
  }
  EXPECT_EQ(seen.size(), 1000U);
  EXPECT_EQ(client::new_oauth_state().size(), 43U);
  EXPECT_NE(client::new_oauth_state(), client::new_oauth_state());
}

}  // namespace
