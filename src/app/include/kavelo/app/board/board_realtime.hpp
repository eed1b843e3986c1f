#pragma once

// What the board keeps of its realtime connection loop besides the channel ends: a view of the loop's
// state and the signal that ends it.

#include <memory>

#include <boost/asio/cancellation_signal.hpp>

#include "quillmere/client/realtime/session.hpp"

namespace kavelo::app {

struct BoardRealtimeLoop {
  std::shared_ptr<quillmere::client::RealtimeStatus> status;
  // Ends the connection loop the next time the board's runtime runs.
  boost::asio::cancellation_signal stop;
};

}  // namespace kavelo::app
