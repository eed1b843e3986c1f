#include "quillmere/client/realtime/session.hpp"

#include <algorithm>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <nlohmann/json.hpp>
#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/log.hpp>

#include "quillmere/client/events/commands_from_events.hpp"
#include "quillmere/client/realtime/ws_target.hpp"
#include "quillmere/client/rest/service_api.hpp"

namespace quillmere::client {

// Named rather than file-local: the coroutines' frames, which have linkage, hold it.
namespace detail {

// Everything one connection shares between its steps; lives in the session's frame.
struct RealtimeConnection {
  const RealtimeConfig& config;
  const RestClient& rest;
  std::int64_t& last_seq;
  RealtimeChannels& channels;
  UnconfirmedCommits& unconfirmed;
  RealtimeStatus* status;
  // Previews and commits without a client event id taken before the connection went live: they can't be
  // kept, so they wait here to be sent once it is (and are lost with a connection that never gets there).
  std::vector<std::shared_ptr<const std::string>> unkept = {};
};

}  // namespace detail

namespace {

using Connection = detail::RealtimeConnection;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace ssl = asio::ssl;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;

constexpr std::string_view realtime_log_target = "quillmere_client";
constexpr auto use_tuple = asio::as_tuple(asio::use_awaitable);

using PlainSocket = websocket::stream<beast::tcp_stream>;
using SecureSocket = websocket::stream<ssl::stream<beast::tcp_stream>>;

template <typename Socket>
constexpr bool is_secure = std::is_same_v<Socket, SecureSocket>;

SessionOutcome stop() { return {SessionOutcome::Kind::Stop, {}}; }
SessionOutcome reconnect() { return {SessionOutcome::Kind::Reconnect, {}}; }
SessionOutcome failed(std::string error) { return {SessionOutcome::Kind::Failed, std::move(error)}; }

spdlog::logger& log() { return utils::logger(realtime_log_target); }

// The URL without its query: what may be logged of it (the query names the session and the user).
std::string loggable_url(const WsTarget& target) {
  const std::string path = target.target.substr(0, target.target.find('?'));
  return std::string(target.secure ? "wss://" : "ws://") + target.host_header + path;
}

std::string handshake_failure(const beast::error_code& error, const websocket::response_type& response) {
  std::string text = "connect: " + error.message();
  if (response.result_int() != 0) text += " (HTTP " + std::to_string(response.result_int()) + ")";
  return text;
}

// Resolve, TCP, TLS for wss (SNI, the host name checked against the certificate, system roots), then the
// upgrade with the bearer header. The failure text, or nothing. Each step is bounded by `bound`: a link
// that stalls while the connection opens is dropped like one that stalls later.
template <typename Socket>
asio::awaitable<std::optional<std::string>> open_socket(Socket& socket, const WsTarget& target,
                                                        const std::optional<std::string>& authorization,
                                                        std::chrono::milliseconds bound) {
  auto executor = co_await asio::this_coro::executor;
  tcp::resolver resolver(executor);
  auto resolving = resolver.async_resolve(target.host, target.port, use_tuple);
  auto [resolve_error, endpoints] = co_await std::move(resolving);
  if (resolve_error) co_return "connect: " + resolve_error.message();
  beast::get_lowest_layer(socket).expires_after(bound);
  auto connecting = beast::get_lowest_layer(socket).async_connect(endpoints, use_tuple);
  auto [connect_error, endpoint] = co_await std::move(connecting);
  if (connect_error) co_return "connect: " + connect_error.message();
  beast::get_lowest_layer(socket).socket().set_option(tcp::no_delay(true));

  if constexpr (is_secure<Socket>) {
    auto& tls = socket.next_layer();
    beast::error_code not_an_address;
    asio::ip::make_address(target.host, not_an_address);
    // SNI carries names only, never address literals.
    if (not_an_address && SSL_set_tlsext_host_name(tls.native_handle(), target.host.c_str()) != 1) {
      co_return std::string("connect: TLS server name refused");
    }
    tls.set_verify_mode(ssl::verify_peer);
    tls.set_verify_callback(ssl::host_name_verification(target.host));
    auto securing = tls.async_handshake(ssl::stream_base::client, use_tuple);
    auto [tls_error] = co_await std::move(securing);
    if (tls_error) co_return "connect: " + tls_error.message();
  }

  // From here on the WebSocket's own timer keeps time; the two must not both run.
  beast::get_lowest_layer(socket).expires_never();
  websocket::stream_base::timeout liveness;
  liveness.handshake_timeout = bound;
  liveness.idle_timeout = bound;
  liveness.keep_alive_pings = true;  // sent at half the idle time, so the service's pong resets it
  socket.set_option(liveness);
  socket.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
    if (authorization) request.set(http::field::authorization, *authorization);
  }));
  websocket::response_type response;
  auto upgrading = socket.async_handshake(response, target.host_header, target.target, use_tuple);
  auto [handshake_error] = co_await std::move(upgrading);
  if (handshake_error) co_return handshake_failure(handshake_error, response);
  co_return std::nullopt;
}

// One message as a text frame, waiting until it is written.
template <typename Socket>
asio::awaitable<bool> write_text(Socket& socket, std::shared_ptr<const std::string> text) {
  socket.text(true);
  auto writing = socket.async_write(asio::buffer(*text), use_tuple);
  auto [error, written] = co_await std::move(writing);
  co_return !error;
}

void publish(RealtimeStatus* status, std::int64_t last_seq, const UnconfirmedCommits& unconfirmed) {
  if (status == nullptr) return;
  status->last_seq.store(last_seq);
  status->unconfirmed.store(unconfirmed.size());
  status->journal_syncs.store(unconfirmed.journal_syncs());
}


// Frames until the connection ends. Pings are answered with their own payload, and a close frame is
// answered, by the socket itself while it reads.
template <typename Socket>
asio::awaitable<SessionOutcome> read_frames(Socket& socket, Connection& connection) {
  IncomingContext context{connection.config.session_id, connection.last_seq, connection.channels.events_tx,
                          connection.channels.presence_tx, connection.channels.participants_tx,
                          &connection.unconfirmed};
  beast::flat_buffer buffer;
  for (;;) {
    auto reading = socket.async_read(buffer, use_tuple);
    auto [error, size] = co_await std::move(reading);
    if (error == websocket::error::closed || error == asio::error::eof) co_return reconnect();
    if (error == beast::error::timeout) {
      log().warn("realtime: nothing from the service for {} ms, dropping the connection", 2 * connection.config.ping_after.count());
      co_return reconnect();
    }
    if (error) co_return failed("ws read: " + error.message());
    if (socket.got_text()) {
      const auto data = buffer.cdata();
      const std::string_view text(static_cast<const char*>(data.data()), data.size());
      const FrameVerdict verdict = handle_incoming_text(text, context);
      publish(connection.status, connection.last_seq, connection.unconfirmed);
      if (verdict == FrameVerdict::Stop) co_return stop();
    }
    buffer.consume(buffer.size());
  }
}

// The item's message text. A commit with a client event id is kept (and journaled) until the service shows
// it has it, so a failed or unanswered send is repeated after reconnecting.
std::shared_ptr<const std::string> encode_and_keep(RealtimeOutgoing item, const RealtimeConfig& config,
                                                   UnconfirmedCommits& unconfirmed, bool* kept = nullptr) {
  std::optional<std::string> kept_id;
  if (const auto* commit = std::get_if<RealtimeOutgoing::Commit>(&item.value)) {
    if (commit->client_event_id && !commit->client_event_id->empty()) kept_id = commit->client_event_id;
  }
  auto text = std::make_shared<const std::string>(outgoing_message_text(std::move(item), config.session_id, config.display_name));
  if (kept != nullptr) *kept = kept_id.has_value();
  if (kept_id) unconfirmed.keep(std::move(*kept_id), text, config.session_id);
  return text;
}

// The oldest item, waited for, and every item queued behind it: a burst handed over at once is kept, and
// flushed to the journal's device, as one batch. Nothing once the application has closed its channel. The
// items are taken only after the wait, with no suspension before they are handed back, so a receive
// cancelled as the loser of a race leaves them queued.
asio::awaitable<std::optional<std::vector<RealtimeOutgoing>>> receive_batch(Receiver<RealtimeOutgoing>& outgoing_rx) {
  auto receiving = outgoing_rx.receive();
  std::optional<RealtimeOutgoing> first = co_await std::move(receiving);
  if (!first) co_return std::nullopt;
  std::vector<RealtimeOutgoing> batch = outgoing_rx.take_all();
  batch.insert(batch.begin(), std::move(*first));
  co_return batch;
}

// The application's items until its channel closes or a send fails. Each batch is kept and flushed to the
// journal before any of it goes out.
template <typename Socket>
asio::awaitable<SessionOutcome> write_outgoing(Socket& socket, Connection& connection) {
  for (;;) {
    auto receiving = receive_batch(connection.channels.outgoing_rx);
    std::optional<std::vector<RealtimeOutgoing>> batch = co_await std::move(receiving);
    if (!batch) co_return stop();
    std::vector<std::shared_ptr<const std::string>> texts;
    texts.reserve(batch->size());
    for (auto& item : *batch) texts.push_back(encode_and_keep(std::move(item), connection.config, connection.unconfirmed));
    connection.unconfirmed.sync_journal();
    publish(connection.status, connection.last_seq, connection.unconfirmed);
    // Counted once kept: a commit is then resent if its write is lost.
    if (connection.status != nullptr) connection.status->handled += texts.size();
    for (auto& text : texts) {
      auto writing = write_text(socket, std::move(text));
      if (!co_await std::move(writing)) co_return reconnect();
    }
  }
}

// The application's items while the connection is not live yet (opening, resending, catching up): each
// commit is kept, and so journaled, as it arrives, to be sent once the connection is live; a kill in the
// meantime loses none of them. Previews (and commits without an id) wait in memory for the same moment.
// Raced against the step it guards, so it ends only when the application closes its channel.
asio::awaitable<SessionOutcome> keep_outgoing(Connection& connection) {
  for (;;) {
    auto receiving = receive_batch(connection.channels.outgoing_rx);
    std::optional<std::vector<RealtimeOutgoing>> batch = co_await std::move(receiving);
    if (!batch) co_return stop();
    for (auto& item : *batch) {
      bool kept = false;
      auto text = encode_and_keep(std::move(item), connection.config, connection.unconfirmed, &kept);
      if (!kept) connection.unkept.push_back(std::move(text));
    }
    connection.unconfirmed.sync_journal();
    publish(connection.status, connection.last_seq, connection.unconfirmed);
    if (connection.status != nullptr) connection.status->handled += batch->size();
  }
}

// Catch-up from last_seq; nothing to report when the connection may go live.
asio::awaitable<std::optional<SessionOutcome>> catch_up(Connection& connection) {
  auto fetching = fetch_events(connection.rest, connection.config.board_id, connection.last_seq);
  auto fetched = co_await std::move(fetching);
  if (!fetched) {
    // Going live now would leave a hole that later commits jump over: retry the whole connection instead.
    log().warn("realtime catch-up failed: {}", fetched.error());
    co_return failed("catch-up: " + fetched.error());
  }
  if (fetched->gap) {
    log().warn("realtime: event gap after reconnect (events GC'd past seq={}) — requesting resync", connection.last_seq);
    connection.channels.events_tx.send(RealtimeEvent{RealtimeEvent::Resync{}});
    co_return stop();
  }
  if (!fetched->events.empty()) {
    log().info("realtime catch-up: {} events since seq={}", fetched->events.size(), connection.last_seq);
    // This session's own commits are on the board already (their echoes were lost): applied again they
    // would undo whatever was edited since. They only confirm what they carry.
    std::vector<nlohmann::json> others;
    for (const auto& event : fetched->events) {
      const std::string* session = event.is_object() ? core::json_fields::string_member(event, "session_id") : nullptr;
      if (session == nullptr || *session != connection.config.session_id) others.push_back(event);
    }
    auto commands = commands_from_events(others);
    if (!commands.empty() && !connection.channels.events_tx.send(RealtimeEvent{RealtimeEvent::Commands{std::move(commands)}})) {
      co_return stop();
    }
    connection.unconfirmed.confirm_events(fetched->events);
  }
  connection.last_seq = std::max(connection.last_seq, fetched->max_seq);
  publish(connection.status, connection.last_seq, connection.unconfirmed);
  co_return std::nullopt;
}

// Sends the texts in their order; false once one could not be sent.
template <typename Socket>
asio::awaitable<bool> send_all(Socket& socket, std::vector<std::shared_ptr<const std::string>> texts) {
  for (auto& text : texts) {
    auto sending = write_text(socket, std::move(text));
    if (!co_await std::move(sending)) co_return false;
  }
  co_return true;
}

// Everything before the live loop: open the socket, resend, catch up. Nothing when the connection may go
// live.
template <typename Socket>
asio::awaitable<std::optional<SessionOutcome>> prepare_connection(Socket& socket, const WsTarget& target,
                                                                  const std::optional<std::string>& authorization,
                                                                  Connection& connection) {
  log().debug("realtime: connecting to {}", loggable_url(target));
  auto opening = open_socket(socket, target, authorization, 2 * connection.config.ping_after);
  if (auto failure = co_await std::move(opening)) co_return failed(std::move(*failure));
  log().info("realtime connected (seq={})", connection.last_seq);
  if (connection.status != nullptr) ++connection.status->connections;

  // Kept commits in their order; the service ignores the ones it already has. Those an earlier run left go
  // before the catch-up, so that it finds them stored.
  std::vector<std::shared_ptr<const std::string>> earlier;
  for (const auto& entry : connection.unconfirmed.entries()) {
    if (entry.earlier_run) earlier.push_back(entry.text);
  }
  auto resending_earlier = send_all(socket, std::move(earlier));
  if (!co_await std::move(resending_earlier)) co_return reconnect();
  auto catching_up = catch_up(connection);
  if (auto ended = co_await std::move(catching_up)) co_return std::move(*ended);
  // Then this run's own, after the catch-up has confirmed the ones whose echo was lost: those kept by
  // earlier connections and those handed over since, until the sends catch up with the hand-overs.
  for (std::uint64_t from = 0;;) {
    std::vector<std::shared_ptr<const std::string>> owed;
    for (const auto& entry : connection.unconfirmed.entries()) {
      if (!entry.earlier_run && entry.serial >= from) owed.push_back(entry.text);
    }
    from = connection.unconfirmed.next_serial();
    for (auto& text : std::exchange(connection.unkept, {})) owed.push_back(std::move(text));
    if (owed.empty()) break;
    auto resending = send_all(socket, std::move(owed));
    if (!co_await std::move(resending)) co_return reconnect();
  }
  co_return std::nullopt;
}

template <typename Socket>
asio::awaitable<SessionOutcome> run_connection(Socket& socket, const WsTarget& target,
                                               const std::optional<std::string>& authorization, Connection connection) {
  // The application's items are taken and kept all along, also while the socket opens and the catch-up
  // runs: the preparation wins the race unless the application closes its channel first.
  auto preparing = prepare_connection(socket, target, authorization, connection);
  auto keeping = keep_outgoing(connection);
  auto racing = std::move(preparing) || std::move(keeping);
  auto prepared = co_await std::move(racing);
  if (prepared.index() == 1) co_return std::move(std::get<1>(prepared));
  if (auto& ended = std::get<0>(prepared)) co_return std::move(*ended);
  if (connection.status != nullptr) connection.status->live.store(true);

  // Reader and writer on this strand; the first outcome ends the connection and cancels the other.
  auto reading = read_frames(socket, connection);
  auto writing = write_outgoing(socket, connection);
  auto live = std::move(reading) || std::move(writing);
  auto outcome = co_await std::move(live);
  if (connection.status != nullptr) connection.status->live.store(false);
  co_return std::visit([](SessionOutcome& value) { return std::move(value); }, outcome);
}

}  // namespace

bool is_valid_header_value(std::string_view value) {
  return std::ranges::none_of(value, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte < 0x20 && byte != '\t') || byte == 0x7F;
  });
}

asio::awaitable<SessionOutcome> realtime_session(const RealtimeConfig& config, const RestClient& rest,
                                                 std::int64_t& last_seq, RealtimeChannels& channels,
                                                 UnconfirmedCommits& unconfirmed, RealtimeStatus* status) {
  auto target = parse_ws_url(config.ws_url);
  if (!target) co_return failed("ws request: " + target.error());
  std::optional<std::string> authorization;
  if (config.token) {
    if (!is_valid_header_value(*config.token)) co_return failed("invalid auth header");
    authorization = "Bearer " + *config.token;
  }
  Connection connection{config, rest, last_seq, channels, unconfirmed, status};
  auto executor = co_await asio::this_coro::executor;
  if (target->secure) {
    ssl::context tls(ssl::context::tls_client);
    tls.set_default_verify_paths();
    tls.set_verify_mode(ssl::verify_peer);
    SecureSocket socket(executor, tls);
    auto running = run_connection(socket, *target, authorization, connection);
    co_return co_await std::move(running);
  }
  PlainSocket socket(executor);
  auto running = run_connection(socket, *target, authorization, connection);
  co_return co_await std::move(running);
}

namespace {

// The wait between two connections. Commits handed over meanwhile are kept within a poll interval, and so
// journaled: a quit or a crash while the link is down loses none of them (the connection keeps them as
// they come while it opens and catches up). Previews are dropped. The queue is
// polled rather than raced against the timer: of two operations that complete together only the winner's
// result is seen, and a commit taken by the loser would be lost. False when the application has closed its
// channel.
asio::awaitable<bool> wait_for_retry(asio::steady_timer& timer, const RealtimeConfig& config,
                                     Receiver<RealtimeOutgoing>& outgoing_rx, UnconfirmedCommits& unconfirmed,
                                     std::int64_t last_seq, RealtimeStatus* status) {
  constexpr std::chrono::milliseconds poll_interval{50};
  const auto until = std::chrono::steady_clock::now() + config.retry_delay;
  for (;;) {
    // A burst taken at once is one batch: one flush of the journal.
    std::vector<RealtimeOutgoing> batch = outgoing_rx.take_all();
    for (auto& item : batch) {
      if (std::holds_alternative<RealtimeOutgoing::Commit>(item.value)) encode_and_keep(std::move(item), config, unconfirmed);
    }
    if (!batch.empty()) {
      unconfirmed.sync_journal();
      publish(status, last_seq, unconfirmed);
      if (status != nullptr) status->handled += batch.size();
    }
    if (outgoing_rx.disconnected()) co_return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= until) co_return true;
    timer.expires_after(std::min<std::chrono::steady_clock::duration>(poll_interval, until - now));
    auto waiting = timer.async_wait(asio::use_awaitable);
    co_await std::move(waiting);
  }
}

// The board's journal, started afresh with what an earlier run of this account left unconfirmed, which goes
// into `unconfirmed` to be resent and to the board host to be shown: the service stamps a resent commit with
// this session, so its echo is this session's own and would not be applied. Nothing without a path;
// nothing, and no file, for a viewed board.
std::optional<CommitJournal> open_journal(const RealtimeConfig& config, UnconfirmedCommits& unconfirmed,
                                          const Sender<RealtimeEvent>& events_tx) {
  if (config.journal_path.empty()) return std::nullopt;
  const JournalOwner owner{config.user_id, config.board_id};
  std::vector<JournalEntry> recovered;
  if (auto contents = read_commit_journal(config.journal_path); !contents) {
    log().warn("realtime: {}; discarding it", contents.error());
  } else if (!contents->entries.empty() && contents->owner != owner) {
    log().warn("realtime: discarding {} unconfirmed commits of board {} kept for another account or board",
               contents->entries.size(), config.board_id);
  } else if (!contents->entries.empty() && config.read_only) {
    log().warn("realtime: discarding {} unconfirmed commits of board {}: the board is only viewed now",
               contents->entries.size(), config.board_id);
  } else {
    recovered = std::move(contents->entries);
  }
  if (config.read_only) {
    discard_commit_journal(config.journal_path);
    return std::nullopt;
  }
  if (!recovered.empty()) {
    log().info("realtime: resending {} commits of board {} left unconfirmed by an earlier run", recovered.size(), config.board_id);
  }
  std::vector<nlohmann::json> messages;
  for (auto& entry : recovered) {
    auto message = nlohmann::json::parse(entry.text, nullptr, false);
    if (message.is_object()) messages.push_back(std::move(message));
    unconfirmed.keep(entry.client_event_id, std::make_shared<const std::string>(std::move(entry.text)), config.session_id, true);
  }
  if (auto commands = commands_from_events(messages); !commands.empty()) {
    events_tx.send(RealtimeEvent{RealtimeEvent::Commands{std::move(commands)}});
  }
  std::vector<JournalEntry> kept;
  for (const auto& entry : unconfirmed.entries()) kept.push_back({entry.client_event_id, entry.session_id, *entry.text});
  auto journal = CommitJournal::start(config.journal_path, owner, std::move(kept));
  if (!journal) {
    log().warn("realtime: {}; unconfirmed commits are kept in memory only", journal.error());
    return std::nullopt;
  }
  return std::move(*journal);
}

asio::awaitable<void> run_loop(RealtimeConfig config, RealtimeChannels channels, std::shared_ptr<RealtimeStatus> status) {
  auto rest = RestClient::create(config.api_base, config.token);
  if (!rest) {
    log().warn("realtime: REST client build failed: {}", rest.error());
    co_return;
  }
  std::int64_t last_seq = config.start_seq;
  UnconfirmedCommits unconfirmed;
  std::optional<CommitJournal> journal = open_journal(config, unconfirmed, channels.events_tx);
  if (journal) unconfirmed.attach(&*journal);
  publish(status.get(), last_seq, unconfirmed);
  auto executor = co_await asio::this_coro::executor;
  asio::steady_timer timer(executor);
  try {
    for (;;) {
      auto running = realtime_session(config, *rest, last_seq, channels, unconfirmed, status.get());
      SessionOutcome outcome = co_await std::move(running);
      switch (outcome.kind) {
        case SessionOutcome::Kind::Stop:
          co_return;
        case SessionOutcome::Kind::Reconnect:
          log().info("realtime: disconnected, reconnecting (seq={})", last_seq);
          break;
        case SessionOutcome::Kind::Failed:
          log().warn("realtime: {}; reconnecting (seq={})", outcome.error, last_seq);
          break;
      }
      auto waiting = wait_for_retry(timer, config, channels.outgoing_rx, unconfirmed, last_seq, status.get());
      if (!co_await std::move(waiting)) co_return;
    }
  } catch (const boost::system::system_error& error) {
    // Cancelled from outside (the board closed): end quietly.
    if (error.code() != asio::error::operation_aborted) throw;
  }
}

}  // namespace

asio::awaitable<void> realtime_loop(RealtimeConfig config, RealtimeChannels channels,
                                    std::shared_ptr<RealtimeStatus> status) {
  // The reader and the writer of a connection must never run at once: on a strand of its own the loop is
  // safe on any executor, a bare multi-threaded pool included.
  auto strand = asio::make_strand(co_await asio::this_coro::executor);
  auto running = asio::co_spawn(strand, run_loop(std::move(config), std::move(channels), std::move(status)), asio::use_awaitable);
  co_await std::move(running);
}

}  // namespace quillmere::client
