#pragma once

#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "quillmere/client/realtime/messages.hpp"

namespace quillmere::renderer {
struct Host;
}

namespace kavelo::app {

struct UiThreadSlots;

// Render delays of presence that shows other users' drags or overlays, and the cursor event intervals.
inline constexpr double presence_render_delay_ms = 100.0 / 3.0;
inline constexpr double remote_cursor_interval_ms = 33.0;
inline constexpr double busy_remote_cursor_interval_ms = 50.0;

// One frame's presence messages, in the order received: follow views, follows, presentations and summons
// act on the follow state in `slots` and the host's view; then, for a message with a sender,
// apply_remote_preview. Nothing here fails or logs.
void apply_remote_presence(UiThreadSlots& slots, quillmere::renderer::Host& host,
                           std::vector<quillmere::client::RemotePreview>&& presence);

// The host's side of one presence message from `user_id` (not empty): a laser point joins the sender's trail,
// then the payload is merged with the sender's stored one and stored in `Host::presence`, and the cursor and
// lock events and the redraw are scheduled by what it shows.
void apply_remote_preview(quillmere::renderer::Host& host, std::string_view user_id, nlohmann::json payload);

}  // namespace kavelo::app
