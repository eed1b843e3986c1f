/*
 * Applies batches of realtime events to a board's host and requests a reload of the board when the
 * host reports a resync. Both entry points share one helper and differ in ownership and rendering:
 * the one given lent events copies them and returns the outcome without requesting a render, while
 * the one that owns its events requests the render itself.
 */
#include "kavelo/app/board/remote_events.hpp"

#include <span>
#include <string>
#include <vector>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {

namespace {

using quillmere::client::RealtimeEvent;

RemoteBatchOutcome apply_batch(UiThreadSlots& slots, quillmere::renderer::Host& host, std::string_view board_id,
                               const quillmere::core::ComponentRegistry& registry, std::span<RealtimeEvent> events) {
  const auto report = host.apply_remote_batch(events, registry);
  if (report.resynced) {
    request_board_reload(slots, std::string(board_id));
    return RemoteBatchOutcome::Resynced;
  }
  return RemoteBatchOutcome::Applied;
}

}  // namespace

RemoteBatchOutcome apply_remote_commands(UiThreadSlots& slots, quillmere::renderer::Host& host,
                                         std::string_view board_id, const quillmere::core::ComponentRegistry& registry,
                                         std::span<const RealtimeEvent> events) {
  // The host takes what it applies; lent events are applied from a copy.
  std::vector<RealtimeEvent> owned(events.begin(), events.end());
  return apply_batch(slots, host, board_id, registry, owned);
}

void apply_remote_events(UiThreadSlots& slots, quillmere::renderer::Host& host, std::string_view board_id,
                         const quillmere::core::ComponentRegistry& registry, std::vector<RealtimeEvent> events) {
  // After a resync the helper has already requested a reload, so no render is requested for this
  // batch.
  if (apply_batch(slots, host, board_id, registry, events) == RemoteBatchOutcome::Resynced) return;
  host.request_render();
}

}  // namespace kavelo::app
