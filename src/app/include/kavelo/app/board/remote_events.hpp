#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "quillmere/client/realtime/messages.hpp"

namespace quillmere::core {
class ComponentRegistry;
}
namespace quillmere::renderer {
struct Host;
}

namespace kavelo::app {

struct UiThreadSlots;

// What applying one batch of realtime events came to.
enum class RemoteBatchOutcome : std::uint8_t {
  Applied,   // the batch's commands and operations were carried out (as far as they applied)
  Resynced,  // the batch held a resync: nothing of it was applied and the board is queued for reload
};

// Hands a batch of realtime events from other users to the host, which alone applies them
// (Host::apply_remote_batch says how); a resync in it queues the board for reload. Does not request a render.
RemoteBatchOutcome apply_remote_commands(UiThreadSlots& slots, quillmere::renderer::Host& host,
                                         std::string_view board_id,
                                         const quillmere::core::ComponentRegistry& registry,
                                         std::span<const quillmere::client::RealtimeEvent> events);

// The periodic tick's job: the batch above, then a render request unless the batch held a resync.
void apply_remote_events(UiThreadSlots& slots, quillmere::renderer::Host& host, std::string_view board_id,
                         const quillmere::core::ComponentRegistry& registry,
                         std::vector<quillmere::client::RealtimeEvent> events);

}  // namespace kavelo::app
