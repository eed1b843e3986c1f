// The service under bad input, slow and silent peers, and membership changes while sessions are open.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "local_service/service_fixture.hpp"
#include "support/eventually.hpp"
#include "support/test_folder.hpp"

namespace kavelo::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;
namespace asio = boost::asio;

// A raw TCP peer: writes what it is given and reads whatever comes until the service closes, for
// requests no HTTP library would send.
class RawPeer {
 public:
  // Connects at once and blocks until done; a refused connection throws from the constructor and
  // fails the test.
  explicit RawPeer(std::uint16_t port) : socket_(io_) {
    socket_.connect(asio::ip::tcp::endpoint(asio::ip::make_address_v4("127.0.0.1"), port));
  }

  void send(const std::string& bytes) { asio::write(socket_, asio::buffer(bytes)); }

  // Everything the service sends until it closes the connection; nothing when it is still open after
  // `patience`.
  std::optional<std::string> read_until_closed(std::chrono::milliseconds patience = 10s) {
    std::string received;
    std::array<char, 4096> chunk{};
    bool closed = false;
    // The handler starts the next read by calling this same function, so reading goes on until an
    // error, and the end of the stream counts as one. It captures the locals by reference, so no
    // read may still be pending when the method returns.
    std::function<void()> next = [&] {
      socket_.async_read_some(asio::buffer(chunk), [&](const boost::system::error_code& error, std::size_t size) {
        // Appended before the error is looked at; when the read ends with an error and no data,
        // size is 0 and nothing is added.
        received.append(chunk.data(), size);
        if (error) {
          closed = true;
          return;
        }
        next();
      });
    };
    next();
    // A context that has run out of work stays stopped, and run_for would return at once without
    // this.
    io_.restart();
    io_.run_for(patience);
    if (!closed) {
      boost::system::error_code ignored;
      // Closing cancels the pending read, and the run below lets its handler finish while the
      // buffer and the string it refers to still exist. The connection is gone after this, so a
      // peer whose patience ran out cannot be used again.
      socket_.close(ignored);
      io_.restart();
      io_.run();
      return std::nullopt;
    }
    return received;
  }

 private:
  // Declared before the socket, which is built on it and has to be destroyed first.
  asio::io_context io_;
  asio::ip::tcp::socket socket_;
};

// A commit with no actions. The padding only makes the message large: 640 * 1024 gives a frame a
// little over 640 KiB, which is how the slow reader test fills the buffers.
std::string hardening_commit(const std::string& client_event_id, std::size_t padding = 0) {
  return json{{"type", "commit"},
              {"event_type", "world_commit"},
              {"client_event_id", client_event_id},
              {"payload", {{"actions", json::array()}, {"pad", std::string(padding, 'p')}}}}
      .dump();
}

class HardeningTest : public ServiceTest {
 protected:
  // Opens a realtime session on the welcome board. The result is null when the upgrade is refused,
  // and the HTTP status then goes to `refused` if the caller gave one.
  std::unique_ptr<WireSocket> join(const std::string& query, const std::string& token, int* refused = nullptr) {
    return WireSocket::connect(service->port(), "/api/v1/boards/demo-welcome/ws?" + query, token, refused);
  }
};

TEST_F(HardeningTest, TextThatIsNotUtf8IsRefusedWith400AndTheBoardStaysLive) {
  struct Case {
    const char* what;
    std::string target;
  };
  // Each row breaks UTF-8 in its own way: FF and FE occur in no valid text, C3 needs a
  // continuation byte and 28 is none, C0 AF is '/' written in two bytes instead of one, and ED A0
  // 80 encodes the surrogate U+D800. The rows also cover both websocket upgrades and plain
  // requests, whose refusals are read differently below.
  const std::vector<Case> cases = {
      {"session id", "/api/v1/boards/demo-welcome/ws?session_id=%FF%FE&display_name=A"},
      {"display name", "/api/v1/boards/demo-welcome/ws?session_id=s1&display_name=%C3%28"},
      {"overlong slash", "/api/v1/boards/demo-welcome/ws?session_id=%C0%AF"},
      {"query of a plain route", "/api/v1/boards/demo-welcome/events?since=0&x=%ED%A0%80"},
      {"path segment", "/api/v1/boards/%FF/events?since=0"},
  };
  for (const auto& row : cases) {
    int refused = 0;
    const bool upgrade = row.target.find("/ws?") != std::string::npos;
    if (upgrade) {
      EXPECT_FALSE(WireSocket::connect(service->port(), row.target, owner_token, &refused)) << row.what;
      EXPECT_EQ(refused, 400) << row.what;
    } else {
      const auto response =
          http_request(service->port(), "GET", row.target, {{"Authorization", "Bearer " + owner_token}});
      EXPECT_EQ(response.status, 400) << row.what;
      // Parsed without exceptions: a body that is not JSON gives a discarded value, which is no
      // object, and the row fails with its name and the body shown.
      const auto body = json::parse(response.body, nullptr, false);
      EXPECT_TRUE(body.is_object() && body.contains("error")) << row.what << ": " << response.body;
    }
  }
  // The board still relays and answers its events.
  auto socket = join("session_id=after&display_name=" + std::string("%D0%90"), owner_token);
  ASSERT_TRUE(socket);
  socket->send_text(hardening_commit("after:1"));
  EXPECT_TRUE(socket->read_type("commit"));
  const auto events = call("GET", "/boards/demo-welcome/events?since=0&limit=2000", owner_token);
  EXPECT_EQ(events.status, 200) << events.body;
}

// Runs the service on a state folder of its own, for tests that look at the files it writes. The
// folder is removed before the start as well as after, since a run that was cut short leaves its
// files behind.
class HardeningStoreTest : public HardeningTest {
 protected:
  void SetUp() override {
    std::filesystem::remove_all(folder);
    auto options = quick_service_options();
    options.state_dir = folder / "state";
    start(std::move(options));
  }
  void TearDown() override {
    // The service goes first, so that it no longer has files open in the folder when the folder is
    // deleted.
    service.reset();
    std::filesystem::remove_all(folder);
  }
  std::filesystem::path folder = temp_folder_for_test("kavelo-hardening-");
};

TEST_F(HardeningStoreTest, AnUploadWhosePartNamesAreNotUtf8IsRefusedAndLeavesNoFile) {
  const auto files = folder / "state" / "files";
  // Counts with an error code in place of exceptions, so a files folder that does not exist yet
  // counts as 0. That makes the count usable before the first upload.
  auto count_files = [&] {
    std::error_code error;
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(files, error); !error && it != std::filesystem::directory_iterator();
         ++it) {
      ++count;
    }
    return count;
  };
  const std::size_t before = count_files();
  // The bad byte is once in the file name and once in the name of the form field; the other name
  // is sound in each case, so each check is tested alone.
  for (const auto& [field, file_name] : std::vector<std::pair<std::string, std::string>>{
           {"file", "bad-\xFF.bin"}, {"fi\xC3\x28le", "a.bin"}}) {
    auto [content_type, body] = multipart_body(field, file_name, "application/octet-stream", "BYTES");
    const auto response = call("POST", "/boards/demo-welcome/files", owner_token, body, {{"Content-Type", content_type}});
    EXPECT_EQ(response.status, 400) << response.body;
    EXPECT_NE(response.body.find("UTF-8"), std::string::npos) << response.body;
  }
  EXPECT_EQ(count_files(), before);
  // A sound upload after them is stored and its list record is written back.
  auto [content_type, body] = multipart_body("file", "\xD1\x84.bin", "application/octet-stream", "BYTES");
  EXPECT_EQ(call("POST", "/boards/demo-welcome/files", owner_token, body, {{"Content-Type", content_type}}).status, 200);
}

TEST_F(HardeningStoreTest, TheStateFolderAndUploadsAreTheOwnersOnly) {
  auto [content_type, body] = multipart_body("file", "a.bin", "application/octet-stream", "PRIVATE");
  ASSERT_EQ(call("POST", "/boards/demo-welcome/files", owner_token, body, {{"Content-Type", content_type}}).status, 200);
  using std::filesystem::perms;
  // Masked with perms::all, the nine read, write and execute bits, so a set-group-id bit inherited
  // from the parent folder does not disturb the comparison. The folders must then be 0700 and the
  // files 0600.
  const auto mode = [](const std::filesystem::path& path) { return std::filesystem::status(path).permissions() & perms::all; };
  EXPECT_EQ(mode(folder / "state"), perms::owner_all);
  EXPECT_EQ(mode(folder / "state" / "files"), perms::owner_all);
  EXPECT_EQ(mode(folder / "state" / "state.sqlite3"), perms::owner_read | perms::owner_write);
  std::size_t uploads = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "state" / "files")) {
    ++uploads;
    EXPECT_EQ(mode(entry.path()), perms::owner_read | perms::owner_write) << entry.path();
  }
  // Without at least one file the loop above would have checked nothing and still passed.
  EXPECT_GE(uploads, 1u);
}

TEST_F(HardeningTest, ARemovedOrDowngradedMemberIsClosedAndCommitsNoMore) {
  struct Case {
    const char* what;
    std::string method;
    json body;
  };
  const std::vector<Case> cases = {
      {"removed", "DELETE", {{"user_id", "demo-guest"}}},
      {"made a viewer", "POST", {{"user_id", "demo-guest"}, {"role", "viewer"}}},
  };
  for (const auto& row : cases) {
    // Runs for each row, because the row before has removed the guest or made them a viewer. Any
    // 2xx status will do, whether the call adds a member or changes a role.
    ASSERT_EQ(call("POST", "/boards/demo-welcome/members", owner_token, json{{"user_id", "demo-guest"}, {"role", "editor"}}.dump())
                  .status / 100,
              2);
    auto guest = join("session_id=guest&display_name=G", guest_token);
    ASSERT_TRUE(guest) << row.what;
    // This commit must come back before the role changes. It proves that the guest could write,
    // and it settles the board's seq, which is read next and compared at the end.
    guest->send_text(hardening_commit(std::string("before:") + row.what));
    ASSERT_TRUE(guest->read_type("commit")) << row.what;
    const auto seq = service->board_seq("demo-welcome");
    ASSERT_EQ(call(row.method, "/boards/demo-welcome/members", owner_token, row.body.dump()).status / 100, 2) << row.what;
    // The session ends with a close frame; whatever the guest sends meanwhile is not stored.
    guest->send_text(hardening_commit(std::string("after:") + row.what));
    // Reads until nothing more comes. The loop ends on a close frame as well as on silence, so the
    // check after it tells which of the two it was.
    while (guest->read()) {
    }
    EXPECT_TRUE(guest->last_read_was_close()) << row.what;
    EXPECT_EQ(service->board_seq("demo-welcome"), seq) << row.what;
    // Polled, as the service may drop the session from its count a moment after the guest has seen
    // the close frame.
    EXPECT_TRUE(test::eventually([&] { return service->session_count("demo-welcome") == 0; })) << row.what;
  }
}

TEST_F(HardeningTest, ACommitIsRefusedOnceTheRoleIsGoneEvenBeforeTheSessionIsClosed) {
  // The injected membership change goes through the state only; the commit that follows is checked on its own.
  auto guest = join("session_id=guest&display_name=G", guest_token);
  ASSERT_TRUE(guest);
  const auto seq = service->board_seq("demo-welcome");
  // The answer to the removal is awaited before the commit is sent, so the service handles the
  // commit when the guest has already lost the role. Whether the session is closed by then is left
  // open: in either order the board's seq must stay where it was.
  ASSERT_EQ(call("DELETE", "/boards/demo-welcome/members", owner_token, json{{"user_id", "demo-guest"}}.dump()).status, 204);
  guest->send_text(hardening_commit("late"));
  while (guest->read()) {
  }
  EXPECT_EQ(service->board_seq("demo-welcome"), seq);
}

// Shortens the service's deadlines to fractions of a second, so that each test can wait for one to
// pass. The realtime deadline is twice the others, 600 ms against 300 ms.
class DeadlineTest : public HardeningTest {
 protected:
  void SetUp() override {
    auto options = quick_service_options();
    options.idle_timeout = 300ms;
    options.header_timeout = 300ms;
    options.body_timeout = 300ms;
    options.realtime_idle_timeout = 600ms;
    start(std::move(options));
  }
};

TEST_F(DeadlineTest, SilentAndTricklingConnectionsAreClosedAndABadHeadGets400) {
  struct Case {
    const char* what;
    std::string sent;
    std::string answer_starts;  // empty: closed without an answer
  };
  // The first three rows stop at a different stage each: before any byte, inside the head, whose
  // closing blank line is missing, and inside a body that announces 100 bytes and brings one. They
  // are closed without a word. The last three have complete but malformed heads, so the service
  // can answer at once.
  const std::vector<Case> cases = {
      {"idle", "", ""},
      {"head never finished", "GET /api/v1/me HTTP/1.1\r\nHost: x\r\n", ""},
      {"body never finished", "POST /api/v1/login HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{", ""},
      {"not HTTP", "GARBAGE\r\n\r\n", "HTTP/1.1 400"},
      {"bad header line", "GET / HTTP/1.1\r\nno colon here\r\n\r\n", "HTTP/1.1 400"},
      {"bad version", "GET / HTTP/9\r\n\r\n", "HTTP/1.1 400"},
  };
  for (const auto& row : cases) {
    RawPeer peer(service->port());
    if (!row.sent.empty()) peer.send(row.sent);
    // Waits up to the default 10 s, far beyond the 300 ms deadlines, so a slow machine does not
    // fail the test.
    const auto received = peer.read_until_closed();
    ASSERT_TRUE(received) << row.what << ": the connection stayed open";
    if (row.answer_starts.empty()) {
      EXPECT_EQ(*received, "") << row.what;
    } else {
      EXPECT_TRUE(received->starts_with(row.answer_starts)) << row.what << ": " << *received;
      EXPECT_NE(received->find("\"error\""), std::string::npos) << row.what;
    }
  }
}

// The idle deadline alone, the other two far beyond it: a peer that sends nothing, on a new connection or
// after an answered request, is closed once the idle deadline has passed, and not much later.
class IdleDeadlineTest : public HardeningTest {
 protected:
  void SetUp() override {
    auto options = quick_service_options();
    options.idle_timeout = 400ms;
    options.header_timeout = 20s;
    options.body_timeout = 20s;
    start(std::move(options));
  }
};

TEST_F(IdleDeadlineTest, ASilentOrIdleConnectionIsClosedAtTheIdleDeadline) {
  EXPECT_EQ(local_service::Options{}.idle_timeout, 30s) << "the service's own deadline";
  // The deadline must hold both for a fresh connection and for one kept alive after an answer. In
  // the second round it starts anew after the request, so the time measured can only be longer.
  for (const bool answered_first : {false, true}) {
    SCOPED_TRACE(answered_first ? "idle after a request" : "never a byte");
    // The service's deadline runs from its accept, which can come before the connect returns here: the
    // clock starts before the connect, so that what it measures holds the whole deadline.
    const auto started = std::chrono::steady_clock::now();
    RawPeer peer(service->port());
    if (answered_first) peer.send("GET /api/v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + owner_token + "\r\n\r\n");
    const auto received = peer.read_until_closed(5s);
    const auto waited = std::chrono::steady_clock::now() - started;
    ASSERT_TRUE(received) << "the connection stayed open";
    // Both sides are bools: an answer must be there exactly when a request was sent, and the
    // silent connection must close without one.
    EXPECT_EQ(received->starts_with("HTTP/1.1 200"), answered_first) << *received;
    // The lower bound is the idle deadline itself. The upper one leaves room for a loaded machine,
    // yet stays far below the 20 s of the other two deadlines, so neither of those can have closed
    // the connection.
    EXPECT_GE(waited, 400ms);
    EXPECT_LT(waited, 4s);
  }
}

TEST_F(DeadlineTest, AKeptAliveConnectionServesRequestsInsideTheIdleDeadline) {
  RawPeer peer(service->port());
  const std::string request = "GET /api/v1/me HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer " + owner_token + "\r\n\r\n";
  peer.send(request);
  std::this_thread::sleep_for(100ms);  // well inside the 300 ms idle deadline: the connection must still serve
  peer.send(request);
  // Nothing more is sent, so the idle deadline ends the connection and with it this read; both
  // answers are in the text by then.
  const auto received = peer.read_until_closed();
  ASSERT_TRUE(received);
  std::size_t answers = 0;
  // Counts the status lines by searching on from one character past the last match.
  for (auto at = received->find("HTTP/1.1 200"); at != std::string::npos; at = received->find("HTTP/1.1 200", at + 1)) ++answers;
  EXPECT_EQ(answers, 2u) << *received;
}

TEST_F(DeadlineTest, AnIdleRealtimePeerIsPingedAndStaysWhileItAnswers) {
  auto socket = join("session_id=pinged&display_name=P", owner_token);
  ASSERT_TRUE(socket);
  // Nothing arrives for the reader's five seconds, several idle deadlines long; the answered pings keep it.
  while (socket->read()) {
  }
  // Both checks are needed: a ping was seen, and the loop ended because the reader's time ran out
  // rather than because the service closed the session.
  EXPECT_TRUE(socket->saw_ping());
  EXPECT_FALSE(socket->last_read_was_close());
}

TEST_F(DeadlineTest, ARealtimePeerThatAnswersNothingIsClosed) {
  // A raw socket, since a websocket library would answer the pings by itself and so keep the
  // session alive.
  RawPeer peer(service->port());
  peer.send("GET /api/v1/boards/demo-welcome/ws?session_id=mute HTTP/1.1\r\nHost: x\r\nUpgrade: websocket\r\n"
            "Connection: Upgrade\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n"
            "Authorization: Bearer " +
            owner_token + "\r\n\r\n");
  // The session must be seen to exist first; otherwise the count of 0 at the end could be true
  // because it had never been opened.
  EXPECT_TRUE(test::eventually([&] { return service->session_count("demo-welcome") == 1; }));
  const auto received = peer.read_until_closed();
  ASSERT_TRUE(received) << "the silent peer was never closed";
  // The upgrade was accepted, so it was the realtime deadline that closed the peer and not a
  // refused request.
  EXPECT_TRUE(received->starts_with("HTTP/1.1 101")) << *received;
  EXPECT_TRUE(test::eventually([&] { return service->session_count("demo-welcome") == 0; }));
}

class SlowConsumerTest : public HardeningTest {
 protected:
  void SetUp() override {
    auto options = quick_service_options();
    // A session with more than this waiting to be sent is to be closed. The limit is below the
    // size of a single commit of the test, so once the stalled reader's socket is full, little
    // more is needed to pass it.
    options.max_session_queue_bytes = 256 * 1024;
    // A small kernel send buffer, as a busy service's would be: left to the system's own, loopback's grows
    // to megabytes, and the stalled reader would take four times the commits to fall behind.
    options.realtime_send_buffer = 64 * 1024;
    start(std::move(options));
  }
};

TEST_F(SlowConsumerTest, AConsumerThatStopsReadingIsClosedAndTheOthersGetEveryCommit) {
  auto author = join("session_id=author&display_name=A", owner_token);
  auto stalled = join("session_id=stalled&display_name=S", guest_token);
  ASSERT_TRUE(author && stalled);
  // Both sessions must be on the board before the first commit, or the stalled one could miss the
  // broadcasts that are meant to pile up for it.
  ASSERT_TRUE(test::eventually([&] { return service->session_count("demo-welcome") == 2; }));
  // Far more than the socket buffers of loopback and the queue's limit can hold for the stalled reader.
  constexpr int commits = 12;
  int heard = 0;
  for (int index = 0; index < commits; ++index) {
    author->send_text(hardening_commit("author:" + std::to_string(index), 640 * 1024));
    // The author reads each commit back before sending the next, so its own queue stays short and
    // only the other session falls behind.
    if (author->read_type("commit")) ++heard;
  }
  EXPECT_EQ(heard, commits);
  EXPECT_TRUE(test::eventually([&] { return service->session_count("demo-welcome") == 1; }))
      << "the stalled reader is still a session";
  // The stalled peer reads what reached its socket, then the end of the session.
  while (stalled->read()) {
  }
  // The seed leaves the board at seq 3 and each stored commit adds one, so 12 commits end at 15.
  // Closing the stalled session must cost none of them.
  EXPECT_EQ(service->board_seq("demo-welcome"), 3 + commits);
}

TEST_F(HardeningTest, OneBroadcastSharesItsBytesYetEachSessionGetsTheWholeFrame) {
  auto a = join("session_id=a&display_name=A", owner_token);
  auto b = join("session_id=b&display_name=B", guest_token);
  ASSERT_TRUE(a && b);
  a->send_text(hardening_commit("shared:1", 1000));
  const auto at_a = a->read_type("commit");
  const auto at_b = b->read_type("commit");
  ASSERT_TRUE(at_a && at_b);
  // The whole frames are compared: sessions that share one buffer must not see it changed or cut
  // for one of them.
  EXPECT_EQ(*at_a, *at_b);
}

// Starts its own service, as it needs recorder settings the shared fixture does not use. The token
// is put into the query, the Authorization header and a cookie, and the password into a body, so
// each place a credential can travel in is covered.
TEST(HardeningRecorderTest, TheRecorderKeepsTheNewestEntriesAndRedactsCredentials) {
  auto options = quick_service_options();
  options.recorded_entries = 3;
  options.redact_records = true;
  auto started = local_service::Service::start(std::move(options));
  ASSERT_TRUE(started) << started.error();
  auto& service = **started;
  ASSERT_TRUE(service.seed(demo_seed()));
  const auto token = *service.issue_token("demo-user");
  // Four requests and the login make five. With room for three, b0 and b1 drop out, and b2, b3 and
  // the login remain, oldest first.
  for (int index = 0; index < 4; ++index) {
    http_request(service.port(), "GET", "/api/v1/boards/b" + std::to_string(index) + "?access_token=" + token,
                 {{"Authorization", "Bearer " + token}, {"Cookie", "auth_token=" + token}});
  }
  http_request(service.port(), "POST", "/api/v1/login", {{"Content-Type", "application/json"}},
               json{{"email", "demo@kavelo.local"}, {"password", "demo"}}.dump());
  const auto requests = service.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].path, "/api/v1/boards/b2");
  EXPECT_EQ(requests[2].path, "/api/v1/login");
  for (const auto& request : requests) {
    for (const auto& [name, value] : request.headers) EXPECT_EQ(value.find(token), std::string::npos) << name;
    EXPECT_EQ(request.query.find(token), std::string::npos) << request.query;
  }
  EXPECT_EQ(requests[0].header("authorization"), "[redacted]");
  const auto login = json::parse(requests[2].body);
  EXPECT_EQ(login["password"], "[redacted]");
  // Only the password is replaced; the rest of the body stays readable in the record.
  EXPECT_EQ(login["email"], "demo@kavelo.local");
}

// Redaction has to be off by default here, because tests compare the recorded headers with what
// the client sent.
TEST_F(ServiceTest, TheRecorderOfTestsKeepsWhatTheClientSentByDefault) {
  call("GET", "/me", owner_token);
  const auto requests = service->requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests.back().header("authorization"), "Bearer " + owner_token);
}

}  // namespace
}  // namespace kavelo::testing
