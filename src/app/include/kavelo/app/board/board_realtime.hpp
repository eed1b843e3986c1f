#pragma once

// The board host's ends of a served board's realtime connection: what the connection received, waiting
// for the next frame to take it, and a view of the connection's state.

#include <memory>

#include <boost/asio/cancellation_signal.hpp>

#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/client/realtime/session.hpp"

namespace kavelo::app {

struct BoardRealtimeEnds {
  quillmere::client::Receiver<quillmere::client::RealtimeEvent> events;
  quillmere::client::Receiver<quillmere::client::RemotePreview> presence;
  quillmere::client::Receiver<quillmere::client::ParticipantList> participants;
  // Presence and commits to send; the instance's `realtime_outbox` sends presence through it.
  quillmere::client::Sender<quillmere::client::RealtimeOutgoing> outgoing;
  std::shared_ptr<quillmere::client::RealtimeStatus> status;
  // Ends the connection loop the next time the board's runtime runs.
  boost::asio::cancellation_signal stop;
};

}  // namespace kavelo::app
