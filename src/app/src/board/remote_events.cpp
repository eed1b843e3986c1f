#include "kavelo/app/board/remote_events.hpp"

#include <string>
#include <type_traits>
#include <utility>
#include <variant>

#include "kavelo/app/board/board_registry.hpp"
#include "quillmere/renderer/host/host.hpp"

namespace kavelo::app {

namespace {

using quillmere::client::RealtimeEvent;
using quillmere::renderer::RemoteEvent;

// The host's form of a received event: taken over from an owned one, copied from a lent one.
template <typename Event>
RemoteEvent to_remote_event(Event& event) {
  return std::visit(
      [](auto& value) -> RemoteEvent {
        using Value = std::remove_cvref_t<decltype(value)>;
        constexpr bool lent = std::is_const_v<std::remove_reference_t<decltype(value)>>;
        if constexpr (std::is_same_v<Value, RealtimeEvent::Commands>) {
          if constexpr (lent) {
            return RemoteEvent{RemoteEvent::Commands{value.commands}};
          } else {
            return RemoteEvent{RemoteEvent::Commands{std::move(value.commands)}};
          }
        } else if constexpr (std::is_same_v<Value, RealtimeEvent::Ops>) {
          if constexpr (lent) {
            return RemoteEvent{RemoteEvent::Ops{value.ops}};
          } else {
            return RemoteEvent{RemoteEvent::Ops{std::move(value.ops)}};
          }
        } else if constexpr (std::is_same_v<Value, RealtimeEvent::IdOrdinal>) {
          return RemoteEvent{RemoteEvent::IdOrdinal{value.ordinal}};
        } else {
          return RemoteEvent{RemoteEvent::Resync{}};
        }
      },
      event.value);
}

template <typename Events>
RemoteBatchOutcome apply_batch(UiThreadSlots& slots, quillmere::renderer::Host& host, std::string_view board_id,
                               const quillmere::core::ComponentRegistry& registry, Events& events) {
  std::vector<RemoteEvent> remote;
  remote.reserve(events.size());
  for (auto& event : events) remote.push_back(to_remote_event(event));
  const auto report = host.apply_remote_batch(remote, registry);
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
  return apply_batch(slots, host, board_id, registry, events);
}

void apply_remote_events(UiThreadSlots& slots, quillmere::renderer::Host& host, std::string_view board_id,
                         const quillmere::core::ComponentRegistry& registry, std::vector<RealtimeEvent> events) {
  if (apply_batch(slots, host, board_id, registry, events) == RemoteBatchOutcome::Resynced) return;
  host.request_render();
}

}  // namespace kavelo::app
