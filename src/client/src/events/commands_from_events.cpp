/*
 * Gathers the commands found under payload.actions[].forward of the events into one JSON array,
 * keeping their order, and decodes that array once at the end. Events and actions that lack a part
 * of that path are skipped without a log line.
 */
#include "quillmere/client/events/commands_from_events.hpp"

#include <quillmere/core/json/json_fields.hpp>
#include <quillmere/utils/log.hpp>

namespace quillmere::client {

std::vector<core::WorldCommand> commands_from_events(std::span<const nlohmann::json> events) {
  nlohmann::json forward = nlohmann::json::array();
  for (const auto& event : events) {
    const auto* payload = core::json_fields::member(event, "payload");
    if (payload == nullptr) continue;
    const auto* actions = core::json_fields::array_member(*payload, "actions");
    if (actions == nullptr) continue;
    for (const auto& action : *actions) {
      const auto* commands = core::json_fields::array_member(action, "forward");
      if (commands == nullptr) continue;
      for (const auto& command : *commands) forward.push_back(command);
    }
  }
  // One decode covers the whole batch, so a single failure returns an empty list for all events
  // together.
  auto decoded = core::world_commands_from_json(std::move(forward));
  if (!decoded) {
    utils::logger("quillmere_client").warn("commands_from_events: deserialize failed: {}", decoded.error());
    return {};
  }
  return std::move(*decoded);
}

}  // namespace quillmere::client
