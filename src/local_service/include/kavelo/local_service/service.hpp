#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "kavelo/local_service/records.hpp"

namespace quillmere::utils {
class Clock;
}

namespace kavelo::local_service {

struct Options {
  std::uint16_t port = 0;  // 0: a free port chosen by the system
  // With a folder the state lives in an SQLite database there and survives restarts; else only in memory.
  std::optional<std::filesystem::path> state_dir;
  // Served under /assets/ when given.
  std::optional<std::filesystem::path> assets_dir;
  // Where GET /link/favicon finds "<host>.png"; unset: "favicons" in the assets folder.
  std::optional<std::filesystem::path> favicon_dir;
  // With a file, every request's method and path (never its query, headers or body, which carry tokens
  // and passwords) is appended to it as one line, written out at once: what an outside test reads.
  std::optional<std::filesystem::path> request_log;
  std::size_t max_json_body = 4 * 1024 * 1024;
  std::size_t max_upload_body = 64 * 1024 * 1024;
  // Deadlines of an HTTP connection: for the first byte of a request (a new connection, or a kept-alive one
  // left idle), for the rest of its head, and for its body. A connection that misses one is closed; a
  // realtime session keeps its own rule below instead.
  std::chrono::milliseconds idle_timeout{30'000};
  std::chrono::milliseconds header_timeout{15'000};
  std::chrono::milliseconds body_timeout{120'000};
  // A realtime session from which nothing arrives (not even the answer to a ping) for this long is closed;
  // the service pings an idle one at half of it.
  std::chrono::milliseconds realtime_idle_timeout{60'000};
  // Bytes a realtime session may have waiting unsent; a consumer that falls further behind is closed
  // ("too slow", close code 1008) so that it holds neither memory nor the other sessions.
  std::size_t max_session_queue_bytes = 16 * 1024 * 1024;
  // The kernel's send buffer of a realtime socket (SO_SNDBUF); 0 leaves the system's own, which grows to
  // megabytes before a consumer that stops reading holds up its writer.
  std::size_t realtime_send_buffer = 0;
  // What requests() and frames() keep: the most recent entries of each (0: nothing), within a budget of
  // bytes (bodies and frame data) for each; the newest entry is always kept.
  std::size_t recorded_entries = 20'000;
  std::size_t recorded_bytes = 512 * 1024 * 1024;
  // Passwords, tokens and cookies are replaced by "[redacted]" in the records. The executable redacts;
  // in-process tests read back what a client sent, credentials included.
  bool redact_records = false;
  // The network has its own thread, so that slow work never holds up the delivery of frames. Route handlers
  // (uploads, PDF pages, password hashing and their database writes) run on `worker_threads`; realtime
  // commits are stored on `commit_threads` of their own, each board's in the order they arrived, so that
  // handlers busy with hashes or large files cannot hold them up either.
  std::size_t worker_threads = 4;
  std::size_t commit_threads = 2;
  // PBKDF2-HMAC-SHA-256 rounds of the password hashes the service makes, today's common recommendation; a
  // stored hash of fewer is replaced on its next successful login. Every seeded user and every login pays
  // them (a good part of a second), which is why tests set them low.
  std::uint32_t password_rounds = 600'000;
  // A token stops working this long after it was handed out; a password change ends every other token of
  // the user at once.
  std::chrono::seconds token_lifetime{std::chrono::hours(24 * 30)};
  // Failed logins within the window, counted for one e-mail and for one peer address, after which login
  // answers 429 with Retry-After for that e-mail or address (0: no limit of that kind).
  std::size_t failed_logins_per_account = 5;
  std::size_t failed_logins_per_address = 50;
  std::chrono::seconds failed_login_window{std::chrono::minutes(15)};
  // Signed download URLs, tokens and failed-login windows go by this clock; the system clock when absent.
  const quillmere::utils::Clock* clock = nullptr;
};

// Which realtime sessions a control frame goes to: every session of the board, or one of them.
struct FrameTarget {
  std::string board_id;
  std::optional<std::string> session_id;
};

// The collaboration service's side on 127.0.0.1: the HTTP API under /api/v1 and the realtime WebSocket
// under /api/v1/boards/{id}/ws, on one port. One background thread runs the network; handlers and stores
// run on a pool of workers. Every method may be called from any thread but those.
class Service {
 public:
  static std::expected<std::unique_ptr<Service>, std::string> start(Options options);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Closes every connection and the listener; idempotent.
  void stop();
  // Resolves when stop() is called or the service stops itself.
  void wait();

  std::uint16_t port() const;
  // "http://127.0.0.1:<port>/api/v1"
  std::string api_base() const;

  // Users, tokens and boards in the seed format of assets/demo (what exists already is kept). A stored file
  // may name a file of the assets folder instead of carrying its text ("asset": "demo/welcome.mp4").
  std::expected<void, std::string> seed(const nlohmann::json& seed);
  std::expected<std::string, std::string> issue_token(std::string_view user_id);
  void set_login_mode(LoginMode mode);
  // The Google stand-in under /oauth/fake-google/: the user it signs in (none: it refuses), the client
  // identifier it expects and the secret the token request must carry (none: the request must carry none).
  void set_google_account(std::optional<std::string> user_id, std::string client_id,
                          std::optional<std::string> client_secret);
  // Drops the events below `seq`; /events then reports it as x-min-event-seq.
  std::expected<void, std::string> set_min_retained_seq(std::string_view board_id, std::int64_t seq);
  std::optional<std::int64_t> board_seq(std::string_view board_id) const;

  // A commit from a fake session, appended and sent to every session of the board; the new (or old) seq.
  // `message` is a "commit" message as a client sends it.
  std::expected<std::int64_t, std::string> inject_commit(std::string_view board_id, std::string_view session_id,
                                                         const nlohmann::json& message);
  // A preview from a fake session, sent to every session of the board.
  void inject_preview(std::string_view board_id, std::string_view session_id, std::string_view user_id,
                      const nlohmann::json& payload);
  void send_close(const FrameTarget& target);
  void send_ping(const FrameTarget& target, std::string payload);
  void send_resync(const FrameTarget& target);
  void send_text(const FrameTarget& target, std::string text);
  void send_binary(const FrameTarget& target, std::string bytes);
  // Closes every socket, HTTP and WebSocket, without a closing handshake.
  void drop_connections();
  std::size_t session_count(std::string_view board_id) const;

  // `route` names a row of the routing table, e.g. "GET /boards/{id}/snapshots/latest".
  std::expected<void, std::string> force(std::string_view route, ForcedAnswer answer);
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedFrame> frames() const;
  void clear_records();

  struct Impl;

 private:
  explicit Service(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kavelo::local_service
