#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/rest/rest_client.hpp"

namespace quillmere::client {

// The fixed wait between two connections: no back-off, no limit.
inline constexpr std::chrono::milliseconds realtime_retry_delay{2000};

// A quiet link is pinged after this long; with no frame at all for twice as long it counts as dropped.
inline constexpr std::chrono::milliseconds realtime_ping_after{10000};

// The fixed inputs of one board's connection, built once when the board is loaded.
struct RealtimeConfig {
  std::string ws_url;        // realtime_ws_url(...)
  std::string api_base;      // for the REST client of the catch-up
  std::string board_id;
  std::string session_id;    // a v4 UUID, the same for every reconnection
  std::string display_name;  // as put into the URL ("Desktop" for a blank name)
  std::optional<std::string> token;
  std::int64_t start_seq = 0;  // the last board event already in the loaded board
  // The file that keeps sent and unconfirmed commits across crashes and quits (empty: memory only), and
  // the account whose journal it is. A journal left by another account or for another board is discarded,
  // as is any journal of a board that is only viewed: nothing may be sent from it.
  std::filesystem::path journal_path;
  std::string user_id;
  bool read_only = false;
  // Liveness of the link: after `ping_after` without any frame from the service a ping goes out, and when
  // nothing at all has come for twice that long the connection counts as dropped (reconnection and
  // catch-up follow). The same bound applies to each step of opening a connection.
  std::chrono::milliseconds ping_after = realtime_ping_after;
  // The wait between two connections.
  std::chrono::milliseconds retry_delay = realtime_retry_delay;
};

// What one connection returns to the loop.
struct SessionOutcome {
  enum class Kind : std::uint8_t {
    Stop,       // end for good: reload, board host gone, or the application closed the outgoing channel
    Reconnect,  // ended normally or a send failed
    Failed,     // failed with `error`
  };
  Kind kind = Kind::Reconnect;
  std::string error;
};

// A view of the loop for whoever wants to show or check it; written by the loop only.
struct RealtimeStatus {
  std::atomic<std::int64_t> last_seq{0};
  std::atomic<bool> live{false};                 // connected and caught up
  std::atomic<std::size_t> unconfirmed{0};       // sent commits not yet seen back
  std::atomic<std::uint64_t> connections{0};     // successful handshakes so far
  // Items taken from the outgoing channel and dealt with: written, or kept for the next connection. Equal
  // to the channel's `sent_total` when nothing handed over is waiting.
  std::atomic<std::uint64_t> handled{0};
  // Flushes of the board's journal to the device so far: one per batch of kept commits.
  std::atomic<std::uint64_t> journal_syncs{0};
};

// The ends a connection works with. The three senders go to the board host, the receiver holds what the
// application wants sent; items queued while no connection runs stay queued.
struct RealtimeChannels {
  Sender<RealtimeEvent> events_tx;
  Sender<RemotePreview> presence_tx;
  Sender<ParticipantList> participants_tx;
  Receiver<RealtimeOutgoing> outgoing_rx;
};

// The reconnecting loop of one board, to be spawned on a strand of the board's thread pool: catch-up after
// every connection, a fixed 2 s wait after every disconnection. It ends when a connection returns Stop,
// when the REST client cannot be built, or when the spawning operation is cancelled; it then drops every
// channel end it owns.
boost::asio::awaitable<void> realtime_loop(RealtimeConfig config, RealtimeChannels channels,
                                           std::shared_ptr<RealtimeStatus> status = nullptr);

// One connection from handshake to disconnection. `last_seq` and `unconfirmed` belong to the loop and
// outlive the connection.
boost::asio::awaitable<SessionOutcome> realtime_session(const RealtimeConfig& config, const RestClient& rest,
                                                        std::int64_t& last_seq, RealtimeChannels& channels,
                                                        UnconfirmedCommits& unconfirmed, RealtimeStatus* status);

// An HTTP header value may not hold a control character other than horizontal tab, nor DEL.
bool is_valid_header_value(std::string_view value);

}  // namespace quillmere::client
