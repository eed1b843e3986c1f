#include "quillmere/client/events/commands_from_events.hpp"

#include <quillmere/utils/log.hpp>

namespace quillmere::client {
namespace {

const nlohmann::json* member_array(const nlohmann::json& value, const char* name) {
  if (!value.is_object()) return nullptr;
  const auto member = value.find(name);
  return member != value.end() && member->is_array() ? &*member : nullptr;
}

}  // namespace

std::vector<core::WorldCommand> commands_from_events(std::span<const nlohmann::json> events) {
  nlohmann::json forward = nlohmann::json::array();
  for (const auto& event : events) {
    if (!event.is_object()) continue;
    const auto payload = event.find("payload");
    if (payload == event.end()) continue;
    const auto* actions = member_array(*payload, "actions");
    if (actions == nullptr) continue;
    for (const auto& action : *actions) {
      const auto* commands = member_array(action, "forward");
      if (commands == nullptr) continue;
      for (const auto& command : *commands) forward.push_back(command);
    }
  }
  auto decoded = core::world_commands_from_json(std::move(forward));
  if (!decoded) {
    utils::logger("quillmere_client").warn("commands_from_events: deserialize failed: {}", decoded.error());
    return {};
  }
  return std::move(*decoded);
}

}  // namespace quillmere::client
