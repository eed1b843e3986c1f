#pragma once

#include <string>

#include "quillmere/client/realtime/channel.hpp"
#include "quillmere/client/realtime/messages.hpp"
#include "quillmere/core/interaction/ui_event.hpp"

namespace quillmere::renderer {
struct Host;
}

namespace kavelo::app {

struct UiThreadSlots;

// What the board's event sink carries: the board's realtime session id and its outgoing queue.
struct HostEventSink {
  std::string session_id;
  quillmere::client::Sender<quillmere::client::RealtimeOutgoing> outgoing_tx;
};

// One event flushed by the board's host: the board's own commits and previews go to its realtime connection,
// the reported tool and loading fonts to `slots`, the plug-ins' interactive events to the dispatcher's lists
// in `slots`; everything else is dropped. A send after the connection has ended is ignored. Never blocks.
void decode_host_event(UiThreadSlots& slots, HostEventSink& sink, quillmere::core::UiEvent event);

// Installs the decoder as the host's event sink, and the host's merged commits (shared with its undo history)
// go straight to the realtime connection. `slots` must outlive the host.
void install_host_event_sink(quillmere::renderer::Host& host, UiThreadSlots& slots, HostEventSink sink);

}  // namespace kavelo::app
