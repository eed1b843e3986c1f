#include <deque>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>
#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/log.hpp>

#include "http/connection.hpp"
#include "realtime/batching_stream.hpp"
#include "realtime/hub.hpp"
#include "realtime/outgoing_queue.hpp"
#include "service_impl.hpp"
#include "state/voting.hpp"
#include "support/crypto.hpp"
#include "support/text.hpp"

namespace kavelo::local_service {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace fields = quillmere::core::json_fields;
using tcp = asio::ip::tcp;

namespace {

constexpr auto session_use_tuple = asio::as_tuple(asio::use_awaitable);
constexpr std::string_view session_log_target = "kavelo::local_service";

// JSON as it goes on the wire. Text stored before names were checked on entry may hold bytes that are not
// UTF-8; they go out as U+FFFD instead of failing the board's relay.
std::string wire_text(const nlohmann::json& message) {
  return message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::shared_ptr<const std::string> shared_text(const nlohmann::json& message) {
  return std::make_shared<const std::string>(wire_text(message));
}

}  // namespace

// Frames of one session sent together at most: enough to carry a busy board's backlog in one system call,
// small against the session's queue limit.
constexpr std::size_t session_max_batch_bytes = 64 * 1024;

// One realtime connection: a reader loop and a writer loop that sends the queued frames in order, those
// that wait together in one system call.
class RealtimeSession : public std::enable_shared_from_this<RealtimeSession> {
 public:
  RealtimeSession(Service::Impl& impl, websocket::stream<BatchingStream> stream)
      : impl_(impl),
        stream_(std::move(stream)),
        wake_(stream_.get_executor()),
        close_deadline_(stream_.get_executor()),
        commit_wake_(stream_.get_executor()),
        queue_(impl.options.max_session_queue_bytes),
        records_(impl.recorder.keeps_records()) {}

  std::string board_id;
  std::string session_id;
  User user;
  std::string token_hash;  // of the token the session was opened with
  std::string display_name;
  std::string role;
  nlohmann::json last_preview;  // null until the first preview

  bool records() const { return records_; }

  // Commits read from this peer and not yet stored. Its reader waits while too many are, so a peer that
  // sends faster than its board is stored is slowed down rather than queued for without bound.
  void commit_submitted() { ++commits_in_flight_; }
  void commit_finished() {
    --commits_in_flight_;
    commit_wake_.cancel();
  }
  asio::awaitable<void> wait_for_commit_room() {
    constexpr std::size_t max_commits_in_flight = 32;
    while (commits_in_flight_ >= max_commits_in_flight && !finished_) {
      commit_wake_.expires_at(asio::steady_timer::time_point::max());
      co_await commit_wake_.async_wait(session_use_tuple);
    }
  }

  tcp::socket& socket() { return beast::get_lowest_layer(stream_).socket(); }

  void enqueue(FrameKind kind, std::string data) {
    enqueue_shared(kind, std::make_shared<const std::string>(std::move(data)));
  }

  // Queues bytes shared with other sessions (a broadcast).
  void enqueue_shared(FrameKind kind, std::shared_ptr<const std::string> data) {
    // The stream answers pings itself; a pong is never queued, so every queued frame ends in a write and
    // the writer never leaves a batch kept behind it.
    if (finished_ || closing_ || kind == FrameKind::Pong) return;
    if (!queue_.push({kind, std::move(data)})) {
      quillmere::utils::logger(session_log_target)
          .warn("closing realtime session {} of board {}: too slow, {} bytes wait unsent", session_id, board_id,
                queue_.bytes());
      close(websocket::close_reason(websocket::close_code::policy_error, "too slow"));
      return;
    }
    wake_.cancel();
  }

  void send_json(const nlohmann::json& message) { enqueue_shared(FrameKind::Text, shared_text(message)); }

  // Drops what waits, sends a close frame with `reason` and ends the session. A peer that does not take
  // the frame within a few seconds (a writer stuck on a full socket) has its connection cut.
  void close(websocket::close_reason reason) {
    if (finished_ || closing_) return;
    closing_ = true;
    queue_.clear();
    close_reason_ = std::move(reason);
    queue_.push({FrameKind::Close, nullptr});
    wake_.cancel();
    // With a control callback the stream's read yields once, holding its read side, before it handles a
    // control frame it already has; the peer's answer to our close frame, read in one piece with its last
    // message, then left the read waiting for the write side that the close held while it waited for the
    // read side, and the session never ended. Pongs are not recorded once the session closes anyway.
    stream_.control_callback();
    close_deadline_.expires_after(std::chrono::seconds(3));
    close_deadline_.async_wait([weak = weak_from_this()](const boost::system::error_code& error) {
      const auto self = weak.lock();
      if (error || !self || self->finished_) return;
      self->cut();
    });
  }

  // The reader's reads go through this slot, so that a cut ends a read that waits inside the stream rather
  // than on the socket.
  asio::cancellation_slot read_slot() { return read_cancel_.slot(); }

  asio::awaitable<void> run_writer() {
    while (!finished_) {
      if (queue_.empty()) {
        wake_.expires_at(asio::steady_timer::time_point::max());
        co_await wake_.async_wait(session_use_tuple);
        continue;
      }
      OutgoingFrame frame = queue_.pop();
      const std::string& data = frame.data ? *frame.data : no_data_;
      if (records_) impl_.recorder.add(RecordedFrame{board_id, session_id, FrameDirection::Sent, frame.kind, data});
      // While more wait, a data frame is kept whole in the layer; the last frame of the batch goes through the
      // stream and sends them all.
      const bool data_frame = frame.kind == FrameKind::Text || frame.kind == FrameKind::Binary;
      if (data_frame && !queue_.empty() && stream_.next_layer().keep_frame(frame.kind == FrameKind::Text, data)) continue;
      beast::error_code error;
      stream_.next_layer().hold(frame.kind != FrameKind::Close && !queue_.empty());
      switch (frame.kind) {
        case FrameKind::Text:
        case FrameKind::Binary: {
          stream_.text(frame.kind == FrameKind::Text);
          std::tie(error, std::ignore) = co_await stream_.async_write(asio::buffer(data), session_use_tuple);
          break;
        }
        case FrameKind::Ping:
          std::tie(error) = co_await stream_.async_ping(websocket::ping_data(data.substr(0, 125)), session_use_tuple);
          break;
        case FrameKind::Close:
          std::tie(error) = co_await stream_.async_close(
              close_reason_, asio::bind_cancellation_slot(close_cancel_.slot(), session_use_tuple));
          finished_ = true;
          break;
        case FrameKind::Pong:  // never queued
          break;
      }
      stream_.next_layer().hold(false);
      if (error) finished_ = true;
    }
    close_deadline_.cancel();
  }

  void finish() {
    finished_ = true;
    wake_.cancel();
    close_deadline_.cancel();
    commit_wake_.cancel();
  }

  websocket::stream<BatchingStream>& stream() { return stream_; }

 private:
  // Ends a close the peer did not complete in time. The close and the read are cancelled first, wherever
  // they wait: on the socket, or inside the stream for each other's lock (a peer that sent a broken frame as
  // the close began). Then the socket is reset rather than closed: a graceful close would leave the kernel
  // holding what the peer never took, and a peer that never reads again might never learn that the session
  // is over.
  void cut() {
    close_cancel_.emit(asio::cancellation_type::terminal);
    read_cancel_.emit(asio::cancellation_type::terminal);
    beast::error_code ignored;
    socket().set_option(asio::socket_base::linger(true, 0), ignored);
    socket().close(ignored);
  }

  Service::Impl& impl_;
  websocket::stream<BatchingStream> stream_;
  asio::steady_timer wake_;
  asio::steady_timer close_deadline_;
  asio::steady_timer commit_wake_;
  asio::cancellation_signal close_cancel_;
  asio::cancellation_signal read_cancel_;
  OutgoingQueue queue_;
  bool records_;
  std::size_t commits_in_flight_ = 0;
  websocket::close_reason close_reason_{websocket::close_code::normal};
  bool finished_ = false;
  bool closing_ = false;
  static inline const std::string no_data_;
};

namespace {

std::vector<std::shared_ptr<RealtimeSession>>& board_sessions(Service::Impl& impl, std::string_view board_id) {
  auto found = impl.realtime_sessions.find(board_id);
  if (found == impl.realtime_sessions.end()) found = impl.realtime_sessions.emplace(std::string(board_id), std::vector<std::shared_ptr<RealtimeSession>>{}).first;
  return found->second;
}

int session_role_rank(std::string_view role) {
  if (role == "owner") return 2;
  if (role == "editor") return 1;
  return 0;
}

nlohmann::json commit_message(const Event& event, std::string_view session_id) {
  nlohmann::json message = {{"type", "commit"},
                            {"seq", event.seq},
                            {"session_id", session_id},
                            {"event_type", event.event_type},
                            {"payload", event.payload}};
  message["client_event_id"] = event.client_event_id ? nlohmann::json(*event.client_event_id) : nlohmann::json(nullptr);
  return message;
}

// A "commit" message as an event; nothing when its payload is not an object.
std::optional<Event> event_from_message(const nlohmann::json& message, std::string_view session_id) {
  const auto* payload = fields::object_member(message, "payload");
  if (payload == nullptr) return std::nullopt;
  Event event;
  event.session_id = std::string(session_id);
  event.event_type = fields::string_or(message, "event_type", "world_commit");
  event.client_event_id = fields::optional_string(message, "client_event_id");
  event.payload = *payload;
  return event;
}

// What storing one commit came to, carried from the board's lane back to the service thread.
struct StoredCommit {
  std::expected<std::int64_t, std::string> seq = std::unexpected(std::string("not stored"));
  bool duplicate = false;
  std::shared_ptr<const std::string> text;  // the "commit" message, encoded once for every recipient
};

// Runs on the board's lane (a worker): the database write and the encoding stay off the network thread.
StoredCommit store_commit(Service::Impl& impl, std::string_view board_id, Event event) {
  const std::string session_id = event.session_id;
  auto appended = impl.state->append(board_id, std::move(event));
  if (!appended) {
    return {std::unexpected(appended.error() == Refusal::NotFound ? "no board" : "state write failed"), false, nullptr};
  }
  return {appended->seq, appended->duplicate, shared_text(commit_message(appended->event, session_id))};
}

// On the service thread, in the order the lane stored them: a new commit goes to every session (the author
// included, which advances its seq); a repeated client event id goes back to its author alone, with the seq
// it already has.
void deliver_commit(Service::Impl& impl, std::string_view board_id, const StoredCommit& stored,
                    RealtimeSession* author) {
  if (!stored.seq) {
    if (author != nullptr) author->send_json({{"type", "error"}, {"error", stored.seq.error()}});
    return;
  }
  if (stored.duplicate) {
    if (author != nullptr) author->enqueue_shared(FrameKind::Text, stored.text);
    return;
  }
  // A copy of the list: a session closed as too slow while it is served leaves the board's list later,
  // but the loop must not depend on that.
  for (const auto& session : std::vector(board_sessions(impl, board_id))) {
    session->enqueue_shared(FrameKind::Text, stored.text);
  }
}

// A commit read from a session. The role is read again for every commit, on the lane: a member removed or
// made a viewer since joining edits no more.
void submit_session_commit(Service::Impl& impl, RealtimeSession& session, Event event) {
  session.commit_submitted();
  asio::post(impl.board_lane(session.board_id), [&impl, weak = session.weak_from_this(), board_id = session.board_id,
                                                 user_id = session.user.id, event = std::move(event)]() mutable {
    auto role = impl.state->role_of(board_id, user_id);
    StoredCommit stored;
    if (role && *role != "viewer") stored = store_commit(impl, board_id, std::move(event));
    asio::post(impl.io, [&impl, weak, board_id = std::move(board_id), role = std::move(role),
                         stored = std::move(stored)] {
      const auto session = weak.lock();
      if (!role) {
        if (!session) return;
        session->commit_finished();
        session->role.clear();
        session->send_json({{"type", "error"}, {"error", "not a member of this board"}});
        session->close(websocket::close_reason(websocket::close_code::policy_error, "not a member"));
        return;
      }
      if (session) {
        session->commit_finished();
        session->role = *role;
      }
      if (*role == "viewer") {
        if (session) session->send_json({{"type", "error"}, {"error", "viewers cannot commit"}});
        return;
      }
      deliver_commit(impl, board_id, stored, session.get());
    });
  });
}

void relay_preview(Service::Impl& impl, std::string_view board_id, std::string_view session_id, std::string_view user_id,
                   nlohmann::json payload) {
  // The user id stands inside and beside the payload: clients read it from either place.
  payload["user_id"] = user_id;
  const auto text = shared_text(
      nlohmann::json{{"type", "preview"}, {"payload", std::move(payload)}, {"user_id", user_id}, {"session_id", session_id}});
  for (const auto& session : std::vector(board_sessions(impl, board_id))) {
    if (session->session_id != session_id) session->enqueue_shared(FrameKind::Text, text);
  }
}

nlohmann::json participants(Service::Impl& impl, std::string_view board_id) {
  nlohmann::json users = nlohmann::json::array();
  std::vector<std::string> listed;
  for (const auto& session : board_sessions(impl, board_id)) {
    if (std::ranges::find(listed, session->user.id) != listed.end()) continue;
    listed.push_back(session->user.id);
    // The session keeps the account as it was at connect time; the list shows it as it is now, so a
    // renamed user is not listed under the old name.
    const User current = impl.state->user(session->user.id).value_or(session->user);
    std::string name = current.display_name;
    if (name.empty()) {
      const bool renamed = current.username != session->user.username;
      name = renamed || session->display_name.empty() ? current.username : session->display_name;
    }
    nlohmann::json user = {{"user_id", current.id}, {"display_name", std::move(name)}, {"username", current.username}};
    if (!current.profile_picture_url.empty()) user["profile_picture_url"] = current.profile_picture_url;
    users.push_back(std::move(user));
  }
  return users;
}

void announce_sessions(Service::Impl& impl, std::string_view board_id) {
  const auto text = shared_text(nlohmann::json{{"type", "sessions_update"}, {"users", participants(impl, board_id)}});
  for (const auto& session : std::vector(board_sessions(impl, board_id))) session->enqueue_shared(FrameKind::Text, text);
}

void send_cursors(Service::Impl& impl, RealtimeSession& joined) {
  nlohmann::json users = nlohmann::json::array();
  for (const auto& session : board_sessions(impl, joined.board_id)) {
    if (session.get() == &joined || session->last_preview.is_null()) continue;
    users.push_back({{"user_id", session->user.id}, {"payload", session->last_preview}});
  }
  joined.send_json({{"type", "cursors"}, {"users", std::move(users)}});
}

void handle_text(Service::Impl& impl, RealtimeSession& session, const std::string& text) {
  const auto message = parse_outside_json(text);
  if (!message || !message->is_object()) return;
  const std::string* type = fields::string_member(*message, "type");
  if (type == nullptr) return;
  if (*type == "commit") {
    auto event = event_from_message(*message, session.session_id);
    if (!event) {
      session.send_json({{"type", "error"}, {"error", "commit payload must be an object"}});
      return;
    }
    submit_session_commit(impl, session, std::move(*event));
  } else if (*type == "preview") {
    const auto payload = message->find("payload");
    if (payload == message->end() || !payload->is_object()) return;
    session.last_preview = *payload;
    session.last_preview["user_id"] = session.user.id;
    relay_preview(impl, session.board_id, session.session_id, session.user.id, *payload);
  }
}

asio::awaitable<void> refuse_upgrade(beast::tcp_stream& stream, unsigned version, const HttpResponse& refusal) {
  http::response<http::string_body> response{static_cast<http::status>(refusal.status), version};
  response.set(http::field::content_type, refusal.content_type);
  response.body() = refusal.body;
  response.keep_alive(false);
  response.prepare_payload();
  co_await http::async_write(stream, response, session_use_tuple);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// The route, the forced answer, the token and the membership of an upgrade, or the refusal to send.
std::optional<HttpResponse> check_upgrade(Service::Impl& impl, HttpRequest& request, std::string& board_id) {
  const std::string_view prefix = "/api/v1";
  if (!request.path.starts_with(prefix)) return error_response(404, "not found");
  const auto segments = split_path(std::string_view(request.path).substr(prefix.size()));
  bool known = false;
  const auto match = segments ? impl.router.match("GET", *segments, &known) : std::nullopt;
  if (!match || match->route->pattern != "/boards/{id}/ws") return error_response(404, "not found");
  if (auto forced = impl.forced.take(match->route->name()); forced && (forced->status || forced->body)) {
    return HttpResponse{forced->status.value_or(403), forced->content_type, {}, forced->body.value_or("")};
  }
  request.params = match->params;
  // The handler of the route answers plain requests; for the upgrade it checks the token and the board.
  HttpResponse checked = handle_request(impl, request, *match->route);
  if (checked.status != 426) return checked;
  board_id = request.param("id");
  return std::nullopt;
}

}  // namespace

// gcc gives a coroutine's frame type linkage, and warns when the frame holds a lambda across a suspension
// (seen where this file is part of a unity batch); the frame is the compiler's own, so nothing leaks.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
asio::awaitable<void> serve_upgrade(Service::Impl& impl, beast::tcp_stream stream,
                                    http::request<http::string_body> request, RecordedRequest recorded) {
  HttpRequest checked;
  checked.method = recorded.method;
  checked.path = recorded.path;
  checked.query = parse_query(recorded.query);
  checked.headers = recorded.headers;
  std::string board_id;
  const auto asked_id = checked.query_value("session_id");
  const std::string session_id = asked_id && !asked_id->empty() ? *asked_id : new_hex_id();
  std::string role;
  Outcome<std::int64_t> ordinal = std::unexpected(Refusal::NotFound);
  {
    SocketRegistration registration(impl, stream.socket());
    // The token, the membership and a new session id's ordinal (a database write) are looked up on a worker,
    // before the handshake is answered: once the peer has its answer, the session is on the board's list.
    const auto refusal = co_await impl.on_workers([&]() -> std::optional<HttpResponse> {
      if (auto refused = check_upgrade(impl, checked, board_id)) return refused;
      role = impl.state->role_of(board_id, checked.user->id).value_or("viewer");
      ordinal = impl.state->ordinal_for(session_id);
      return std::nullopt;
    });
    if (refusal) {
      co_await refuse_upgrade(stream, request.version(), *refusal);
      co_return;
    }
  }
  auto session = std::make_shared<RealtimeSession>(
      impl, websocket::stream<BatchingStream>(BatchingStream(std::move(stream), session_max_batch_bytes)));
  SocketRegistration registration(impl, session->socket());
  if (impl.options.realtime_send_buffer > 0) {
    beast::error_code ignored;
    session->socket().set_option(
        asio::socket_base::send_buffer_size(static_cast<int>(impl.options.realtime_send_buffer)), ignored);
  }
  auto& ws = session->stream();
  ws.read_message_max(impl.options.max_json_body);
  // An idle peer is pinged at half the idle time and closed when nothing at all arrives for the whole of it.
  auto timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
  timeouts.idle_timeout = impl.options.realtime_idle_timeout;
  timeouts.keep_alive_pings = true;
  ws.set_option(timeouts);
  session->board_id = board_id;
  session->user = *checked.user;
  session->token_hash = sha256_hex(checked.token);
  session->session_id = session_id;
  session->display_name = checked.query_value("display_name").value_or("");
  session->role = role;
  if (ordinal) session->send_json({{"type", "id_ordinal"}, {"ordinal", *ordinal}});
  // On the board's list before the handshake is answered, its frames queued until the writer starts: a
  // commit delivered after the answer was written but before this coroutine resumed was lost to the peer,
  // whose catch-up, asked for as soon as it had the answer, could be read before that commit was stored.
  board_sessions(impl, board_id).push_back(session);
  auto [accepted] = co_await ws.async_accept(request, session_use_tuple);
  if (accepted) {
    session->finish();
    std::erase(board_sessions(impl, board_id), session);
    co_return;
  }
  announce_sessions(impl, board_id);
  send_cursors(impl, *session);
  // The control frames the peer sends are consumed by the stream; pongs are recorded so that a test can
  // see the answer to its ping.
  ws.control_callback([&impl, board_id, session_id = session->session_id](websocket::frame_type kind,
                                                                          beast::string_view payload) {
    if (kind != websocket::frame_type::pong) return;
    impl.recorder.add(RecordedFrame{board_id, session_id, FrameDirection::Received, FrameKind::Pong, std::string(payload)});
  });
  asio::co_spawn(ws.get_executor(), [session]() { return session->run_writer(); }, asio::detached);

  beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    auto [error, size] = co_await ws.async_read(buffer, asio::bind_cancellation_slot(session->read_slot(), session_use_tuple));
    if (error) break;
    const bool text = ws.got_text();
    std::string data = beast::buffers_to_string(buffer.data());
    if (session->records()) {
      impl.recorder.add(RecordedFrame{board_id, session->session_id, FrameDirection::Received,
                                      text ? FrameKind::Text : FrameKind::Binary, data});
    }
    if (text) handle_text(impl, *session, data);
    co_await session->wait_for_commit_room();
  }
  session->finish();
  std::erase(board_sessions(impl, board_id), session);
  announce_sessions(impl, board_id);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void relay_injected_commit(Service::Impl& impl, std::string_view board_id, std::string_view session_id,
                           const nlohmann::json& message,
                           std::function<void(std::expected<std::int64_t, std::string>)> done) {
  auto event = event_from_message(message, session_id);
  if (!event) {
    done(std::unexpected("commit payload must be an object"));
    return;
  }
  asio::post(impl.board_lane(board_id), [&impl, board_id = std::string(board_id), event = std::move(*event),
                                         done = std::move(done)]() mutable {
    StoredCommit stored = store_commit(impl, board_id, std::move(event));
    asio::post(impl.io, [&impl, board_id = std::move(board_id), stored = std::move(stored), done = std::move(done)] {
      deliver_commit(impl, board_id, stored, nullptr);
      done(stored.seq);
    });
  });
}

void relay_injected_preview(Service::Impl& impl, std::string_view board_id, std::string_view session_id,
                            std::string_view user_id, const nlohmann::json& payload) {
  relay_preview(impl, board_id, session_id, user_id, payload.is_object() ? payload : nlohmann::json::object());
}

void send_control_frame(Service::Impl& impl, const FrameTarget& target, FrameKind kind, std::string data) {
  const auto shared = std::make_shared<const std::string>(std::move(data));
  for (const auto& session : std::vector(board_sessions(impl, target.board_id))) {
    if (!target.session_id || *target.session_id == session->session_id) session->enqueue_shared(kind, shared);
  }
}

void revisit_member_sessions(Service::Impl& impl, std::string_view board_id, std::string_view user_id) {
  for (const auto& session : std::vector(board_sessions(impl, board_id))) {
    if (session->user.id != user_id) continue;
    const auto role = impl.state->role_of(board_id, user_id);
    if (!role) {
      session->close(websocket::close_reason(websocket::close_code::policy_error, "not a member"));
    } else if (session_role_rank(*role) < session_role_rank(session->role)) {
      session->close(websocket::close_reason(websocket::close_code::policy_error, "role changed"));
    } else {
      session->role = *role;
    }
  }
}

void close_revoked_sessions(Service::Impl& impl, std::string_view user_id, std::string_view kept_token_hash) {
  for (const auto& [board_id, sessions] : impl.realtime_sessions) {
    for (const auto& session : std::vector(sessions)) {
      if (session->user.id == user_id && session->token_hash != kept_token_hash) {
        session->close(websocket::close_reason(websocket::close_code::policy_error, "signed out"));
      }
    }
  }
}

void push_voting(Service::Impl& impl, const std::string& board_id) {
  const auto found = impl.realtime_sessions.find(board_id);
  if (found == impl.realtime_sessions.end() || found->second.empty()) return;
  const auto record = impl.state->voting(board_id);
  if (!record) return;
  // One text per user: a user's sessions are shown the same.
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> texts;
  for (const auto& session : std::vector(found->second)) {
    auto& text = texts[session->user.id];
    if (!text) {
      nlohmann::json message = {{"type", "preview"}, {"payload", nlohmann::json::object()}};
      message["payload"]["voting"] = vote_view(*record, session->user.id);
      text = shared_text(message);
    }
    session->enqueue_shared(FrameKind::Text, text);
  }
}

std::size_t count_sessions(const Service::Impl& impl, std::string_view board_id) {
  const auto found = impl.realtime_sessions.find(board_id);
  return found == impl.realtime_sessions.end() ? 0 : found->second.size();
}

}  // namespace kavelo::local_service
